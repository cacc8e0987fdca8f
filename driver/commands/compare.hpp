// The compare command: a base results file against one or more others, all
// timed runs or all counters files.
#pragma once

#include "driver/cli/options.hpp"

namespace loopwalk {

// Prints the comparison in the format asked for and draws its plot when
// asked; returns the exit status: error when a file cannot be read or the
// plot not drawn, failed when a threshold was given and something is slower,
// or counts more, past it; passed otherwise.
int compare_command(const CompareOptions& options);

} // namespace loopwalk
