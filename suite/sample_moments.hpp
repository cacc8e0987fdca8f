// The mean and the spread of a set of timings, as the formats of other
// benchmark tools report them beside the median.
#pragma once

#include <optional>
#include <vector>

namespace suite {

// The arithmetic mean of a non-empty set.
double mean_of(const std::vector<double>& values);

// The sample standard deviation (divided by count - 1); none for fewer than
// two values, where it is undefined.
std::optional<double> standard_deviation_of(const std::vector<double>& values);

} // namespace suite
