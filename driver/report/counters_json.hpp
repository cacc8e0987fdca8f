// The results of a counters run as JSON, the file compare and the tests read.
#pragma once

#include "driver/model/counter_results.hpp"
#include "driver/report/written_files.hpp"

#include <string>
#include <string_view>

namespace loopwalk::report {

// Every row with its counts and their values per step.
std::string counters_json_text(const CounterResults& results);

} // namespace loopwalk::report
