// The verify command: every job checked against the oracle, on every core.
#pragma once

#include "driver/cli/command_options.hpp"

namespace loopwalk {

// The verify command: returns the exit status.
int verify_command(const VerifyOptions& options);

} // namespace loopwalk
