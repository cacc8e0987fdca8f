// `loopwalk limits`: measures this machine's limits with the kernels'
// program, or prints those the history keeps for it.
#pragma once

#include "driver/cli/command_options.hpp"

namespace loopwalk {

// Returns the exit status: error when the limits could not be measured,
// written or read, or none are kept for this machine.
int limits_command(const LimitsOptions& options);

} // namespace loopwalk
