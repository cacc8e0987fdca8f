// The timed run, end to end: the output folder made ready before the first
// run, the results saved whole after every round, then the table, the family
// ratios and the plot.
#pragma once

#include "driver/cli/command_options.hpp"

namespace loopwalk {

// Returns the exit status: passed, failed (some row), error, or the status
// for the termination signal that stopped the run.
int timed_run(const RunOptions& options);

} // namespace loopwalk
