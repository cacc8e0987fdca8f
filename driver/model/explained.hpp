// Every row of a timed run explained (RunExplanation, prediction.hpp) from
// the machine's kept limits and, where there are some, a counters run's
// simulated counts.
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
std::string no_limits_line();

// The widest vectors the timed programs use: their level's, or the
// machine's for a native build; 0 when the target is not known.
int timed_vector_bits(const BuildFacts& build, const Machine& machine);

// The rows explained with `limits` (their first speed state) and, where
// given and of the same compiler and walk, a counters run's simulated
// counts at each row's order.
RunExplanation explain_run(const Results& results, const std::vector<std::optional<NetTime>>& net_times,
                           const std::optional<MachineLimitsSet>& limits, const CounterResults* counts);

} // namespace loopwalk
