// builds: the programs made with each compiler, level and flag set asked
// for, their folders printed for compare --run.
#pragma once

#include "driver/cli/command_options.hpp"

namespace loopwalk {

// Prints each build's folder of programs, a line each; returns the exit
// status: error when a build could not be made.
int builds_command(const BuildsOptions& options);

} // namespace loopwalk
