// The counters run, end to end: the rows planned like a timed run's, each
// kernel counted under cachegrind on this machine's cache geometry and, where
// the machine has them, with its hardware counters; the files written, then
// the table, the failures and the plot.
#pragma once

#include "driver/cli/command_options.hpp"

namespace loopwalk {

// Returns the exit status: passed, failed (some row, its record or its
// stated work), or error.
int counters_command(const CountersOptions& options);

} // namespace loopwalk
