/*
 * Plans the order of timed runs from a seed and, once the rounds are measured, words a warning
 * when their speeds drifted apart.
 */
#include "driver/measures/rounds.hpp"

#include "driver/measures/seeded.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace loopwalk {

std::vector<std::vector<std::size_t>> interleaved_rounds(std::size_t rows, int rounds,
                                                         std::uint64_t seed) {
  // One generator serves all rounds, so each shuffle continues the sequence where the last one
  // stopped.
  SeededDraws draws(seed);
  std::vector<std::vector<std::size_t>> order;
  for (int round = 0; round < rounds; ++round) {
    std::vector<std::size_t> shuffled(rows);
    std::iota(shuffled.begin(), shuffled.end(), std::size_t{0});
    draws.shuffle(shuffled);
    order.push_back(std::move(shuffled));
  }
  return order;
}

std::optional<std::string> drift_warning(const std::vector<double>& round_factors,
                                         double tolerance) {
  if (round_factors.size() < 2) {
    return std::nullopt;
  }
  const auto [fastest, slowest] = std::ranges::minmax_element(round_factors);
  // Measured against the fastest round: factors 1.00, 0.98 and 1.05 give 1.05 / 0.98 - 1 = 0.07,
  // reported as round 3 running 7 % slower than round 2. The factors have to be positive.
  const double drift = *slowest / *fastest - 1;
  if (drift <= tolerance) {
    return std::nullopt;
  }
  const auto round_number = [&](auto at) { return std::to_string(at - round_factors.begin() + 1); };
  return "the machine changed speed during the run: round " + round_number(slowest) + " ran " +
         std::to_string(std::lround(drift * 100)) + " % slower than round " + round_number(fastest) +
         " for the same rows, so medians may not match another run's intervals, and a ratio between "
         "rows holds only as far as both ran at the same speed; time again on a quieter machine, or "
         "with more rounds so that the slow ones weigh less";
}

} // namespace loopwalk
