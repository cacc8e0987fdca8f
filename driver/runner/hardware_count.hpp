// Counting a row with the machine's own counters: the program's own
// process, from its exec to its end, at the order and again at n = 0, one
// run at a time.
#pragma once

#include "driver/model/counter_results.hpp"
#include "driver/runner/count_run.hpp"

#include <chrono>
#include <filesystem>

namespace loopwalk {

// The kernel's hardware counts, the run at n = 0 taken off: unlike the
// simulated ones they vary from run to run, so that is an estimate. A run
// that fails, or counters that cannot be opened, fail the row.
CounterRow hardware_row(const CountJob& job, const std::filesystem::path& bin_dir, std::chrono::milliseconds timeout);

} // namespace loopwalk
