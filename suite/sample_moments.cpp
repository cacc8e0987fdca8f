/*
 * Computes the mean, and from it the standard deviation in a second pass over the values.
 */
#include "suite/sample_moments.hpp"

#include <cmath>
#include <numeric>

namespace suite {

double mean_of(const std::vector<double>& values) {
  // The start value must be 0.0: an integer 0 would truncate the sum at each step.
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

std::optional<double> standard_deviation_of(const std::vector<double>& values) {
  if (values.size() < 2) {
    return std::nullopt;
  }
  const double mean = mean_of(values);
  double squares = 0;
  for (const double value : values) {
    squares += (value - mean) * (value - mean);
  }
  return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

} // namespace suite
