// The export command: a results file in another tool's layout, on
// standard output.
#pragma once

#include "driver/cli/command_options.hpp"

namespace loopwalk {

// Returns the exit status: error when the file cannot be read.
int export_command(const ExportOptions& options);

} // namespace loopwalk
