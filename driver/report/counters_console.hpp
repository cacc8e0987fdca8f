// The results of a counters run on a terminal: the tables and the failures.
#pragma once

#include "driver/model/counter_results.hpp"

#include <ostream>

namespace loopwalk::report {

// One table per source, every count per step, and the working set.
void print_counters_table(std::ostream& out, const CounterResults& results);

// The rows that failed, with their reasons.
void print_counter_failures(std::ostream& out, const CounterResults& results);

} // namespace loopwalk::report
