// Counting the kernels of many (program, order) rows under cachegrind, in
// parallel: each program once at n = 0, then every row, each row's counts
// less its program's start-up and checked against its stated work.
#pragma once

#include "driver/model/counter_results.hpp"
#include "driver/programs/catalog.hpp"
#include "driver/runner/simulate.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace loopwalk {

struct CountJob {
  const ProgramInfo* program = nullptr;
  std::int32_t order = 0;
};

struct CountedRow {
  CountJob job;
  std::optional<SimulatedCounts> kernel; // nothing when a run failed
  std::string fault;                     // why, when it failed: the run or its record
  std::optional<std::string> broken_work; // what the counts show against the stated work
  // Set when the run failed because the simulator could not decode the
  // program (simulate.hpp), which says nothing of the program itself.
  std::optional<std::string> undecodable;
};

// Told after each row, from the worker that counted it, one call at a time.
using CountObserver = std::function<void(const CountedRow& row, std::size_t done, std::size_t total)>;

// The rows in the order of the jobs, each checked by the stated-work check
// its program's registry entry names, if any.
std::vector<CountedRow> count_jobs(std::span<const CountJob> jobs, const SimulationSetup& setup,
                                   const std::filesystem::path& bin_dir, unsigned workers,
                                   const CountObserver& observe);

// The row as the counters' results hold it: its simulated counts, its
// working set, and why it failed, if it did.
CounterRow counter_row(const CountedRow& counted);

} // namespace loopwalk
