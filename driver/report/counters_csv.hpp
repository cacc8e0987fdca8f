// The results of a counters run as CSV, one line per row like a timed run's.
#pragma once

#include "driver/model/counter_results.hpp"
#include "driver/report/written_files.hpp"

#include <string>
#include <string_view>

namespace loopwalk::report {

// A header and one line per row: a column pair (count, per step) for every
// event of either source, empty where the row's source has no such event.
std::string counters_csv_text(const CounterResults& results);

} // namespace loopwalk::report
