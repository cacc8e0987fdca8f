/*
 * Turns engine outputs into indices and shuffles, and makes new seeds.
 */
#include "driver/measures/seeded.hpp"

#include <utility>

namespace loopwalk {

std::size_t SeededDraws::below(std::size_t bound) {
  return static_cast<std::size_t>(engine_() % bound);
}

void SeededDraws::shuffle(std::vector<std::size_t>& items) {
  for (std::size_t i = items.size(); i > 1; --i) {
    std::swap(items[i - 1], items[below(i)]);
  }
}

std::uint64_t fresh_seed() {
  std::random_device entropy;
  // Two 32-bit draws fill 64 bits, and the shift clears the top one.
  return ((static_cast<std::uint64_t>(entropy()) << 32U) ^ entropy()) >> 1U;
}

} // namespace loopwalk
