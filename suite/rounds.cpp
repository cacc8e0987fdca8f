/*
 * Returns for each round a list of the row indices 0 to rows - 1, shuffled by one generator that
 * outlives the loop, since seeding it anew per round would repeat the same order.
 */
#include "suite/rounds.hpp"

#include "suite/seeded.hpp"

#include <numeric>

namespace suite {

std::vector<std::vector<std::size_t>> interleaved_rounds(std::size_t rows, int rounds,
                                                         std::uint64_t seed) {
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

} // namespace suite
