// The results of a counters run as JSON, the file compare and the tests read.
#pragma once

#include "driver/model/counter_results.hpp"

#include <string>
#include <string_view>

namespace loopwalk::report {

inline constexpr std::string_view counters_json_name = "counters.json";

// Every row with its counts and their values per step.
std::string counters_json_text(const CounterResults& results);

} // namespace loopwalk::report
