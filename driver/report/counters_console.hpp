// The results of a counters run on a terminal: what was counted and how,
// the tables and the failures.
#pragma once

#include "driver/model/counter_results.hpp"

#include <ostream>

namespace loopwalk::report {

// The build and machine, the programs counted, the caches simulated (with
// the machine's where they differ), how start-up is taken off and whether
// the hardware counters counted; then a blank line.
void print_counters_header(std::ostream& out, const CounterResults& results);

// One table per source, every count per step, and the working set.
void print_counters_table(std::ostream& out, const CounterResults& results);

// The rows that failed, with their reasons.
void print_counter_failures(std::ostream& out, const CounterResults& results);

} // namespace loopwalk::report
