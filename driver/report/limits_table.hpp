// The machine's measured limits as the terminal shows them: a line of where
// and when they were measured, then per speed state one line per limit with
// its value, 95 % interval and unit.
#pragma once

#include "driver/measures/machine_limits.hpp"

#include <string>

namespace loopwalk::report {

std::string limits_table(const MachineLimitsSet& limits);

} // namespace loopwalk::report
