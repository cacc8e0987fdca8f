// The results of a counters run: the build and machine, the cache geometry
// simulated, and for every (program, order) the kernel's counts with their
// source, its check and its stated-work check. Written as JSON and CSV like
// a timed run's results; counts per step are worked out from the counts.
#pragma once

#include "driver/measures/counts.hpp"
#include "driver/model/results.hpp"

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk {

// The layout version of the counter files this build writes.
inline constexpr int counters_format = 1;

// How start-up is kept out of the counts, stated in every file.
inline constexpr std::string_view start_up_method =
    "subtracted: each count is the run at the order less the program's run at n = 0, which starts up, "
    "reads and writes the same way but runs no kernel; cachegrind's simulation is deterministic, so the "
    "difference is exact";

// Every event either source counts, in the order the files list them; the
// hardware events share the names of the simulated events they match.
inline constexpr std::array<std::string_view, 10> event_names{
    "instructions",    "data_reads", "data_writes",           "l1d_read_misses",       "l1d_write_misses",
    "ll_misses",       "cycles",     "conditional_branches",  "mispredicted_branches", "branch_misses"};

// Where a row's counts come from: cachegrind's simulation, or the
// machine's own counters through perf_event_open.
inline constexpr std::string_view simulated_source = "simulated";
inline constexpr std::string_view hardware_source = "hardware";

struct EventCount {
  std::string event; // e.g. "instructions", "l1d_read_misses"
  std::int64_t count = 0;
};

struct CounterRow {
  std::string program;
  std::string family;
  std::int32_t order = 0;
  std::string source;                     // simulated_source or hardware_source
  Verdict verdict = Verdict::ok;          // failed: a run, its record or its stated work
  std::string reason;                     // why it failed; empty when it passed
  std::string work_check;                 // the stated-work check applied, empty for none
  std::optional<std::uint64_t> working_set_bytes; // the bytes of its matrices at this order
  std::vector<EventCount> counts;         // the kernel's; empty when no run was counted

  bool passed() const { return verdict == Verdict::ok; }
  // The kernel's count of the event, when its source counts it.
  std::optional<std::int64_t> count_of(std::string_view event) const;
};

struct CounterResults {
  Completion completion = Completion::incomplete;
  BuildFacts build;
  Machine machine;
  std::string date;                       // when the run started, ISO 8601, UTC
  std::string orders;                     // the size class, or "list"
  double timeout_seconds = 0;
  std::string bin_dir;
  unsigned workers = 1;
  SimulatedCaches machine_caches;         // level 1 instruction and data, and the last level
  SimulatedCaches simulated_caches;       // the nearest geometries cachegrind simulates
  int last_level = 0;
  std::string hardware;                   // "counted", or the line that says why not
  std::vector<CounterRow> rows;
};

// The simulated counts by event name, in a fixed order.
std::vector<EventCount> event_counts(const SimulatedCounts& counts);

// A count per step of the n^3 inner-loop steps.
double per_step(std::int64_t count, std::int32_t n);

std::size_t failed_rows(const CounterResults& results);

// The layout of a counters file: the results with every count also per
// step, written and read back the same way. The reader throws ResultsError
// for a file of another kind or format, or with a missing or mistyped field.
void to_json(nlohmann::ordered_json& json, const CounterResults& results);
void from_json(const nlohmann::ordered_json& json, CounterResults& results);

// Whether a file's JSON says it holds the counts of a counters run; false
// for anything else, such as a timed run's results.
bool holds_counts(const nlohmann::ordered_json& json);

} // namespace loopwalk
