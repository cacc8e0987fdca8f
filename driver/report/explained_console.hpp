// The console's table of each row's prediction from the machine's limits:
// measured and predicted time per step, the bound and the efficiency.
#pragma once

#include "driver/model/results.hpp"

#include <ostream>

namespace loopwalk::report {

// Nothing for a run without kernel rows; the one line that says why where
// no row is predicted.
void print_explained(std::ostream& out, const Results& results, const Figures& figures);

// A row's bound and efficiency in a few characters, e.g. "core 0.95".
std::string bound_and_efficiency(const RowExplanation& explained);

} // namespace loopwalk::report
