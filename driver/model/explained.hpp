// Every row of a timed run explained: its predicted time per step from the
// machine's kept limits, the bound named, and its measured net time over
// the predicted; the writers show these beside the times.
#pragma once

#include "driver/measures/machine_limits.hpp"
#include "driver/model/counter_results.hpp"
#include "driver/model/prediction.hpp"
#include "driver/model/results.hpp"

#include <optional>
#include <string>
#include <vector>

namespace loopwalk {

// The line that says how to get limits where none are kept.
inline constexpr std::string_view no_limits_line =
    "no measured limits are kept for this machine, so no row is predicted: `loopwalk limits` measures "
    "them once (about half a minute) and keeps them in the history";

struct RowExplanation {
  RowPrediction prediction;
  std::optional<double> efficiency; // where the row has a net time per step
};

struct RunExplanation {
  std::optional<std::string> missing; // why no row is predicted, one line
  std::string limits_from;            // where the limits come from, e.g. "measured on processor 13 at ..."
  std::string counts_from;            // whose instructions and branches the products use
  std::vector<std::optional<RowExplanation>> rows; // one per row of the results
};

// The widest vectors the timed programs use: their level's, or the
// machine's for a native build; 0 when the target is not known.
int timed_vector_bits(const BuildFacts& build, const Machine& machine);

// The rows explained with `limits` (their first speed state) and, where
// given and of the same compiler and walk, a counters run's simulated
// counts at each row's order.
RunExplanation explain_run(const Results& results, const std::vector<std::optional<NetTime>>& net_times,
                           const std::optional<MachineLimitsSet>& limits, const CounterResults* counts);

} // namespace loopwalk
