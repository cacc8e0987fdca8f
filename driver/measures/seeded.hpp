// The driver's one source of random draws, reproducible from a recorded seed.
//
// The engine is std::mt19937_64 seeded with the seed: the C++ standard fixes
// its output sequence. The rule that turns an output into an index is written
// here rather than taken from std::uniform_int_distribution or std::shuffle,
// whose algorithms differ between standard libraries, so that a seed gives
// the same draws whichever compiler and library built the driver.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace loopwalk {

class SeededDraws {
public:
  explicit SeededDraws(std::uint64_t seed) : engine_(seed) {}

  // An index in [0, bound): the engine's next output modulo bound. The bias
  // towards small indices is below bound / 2^64, far below anything measured.
  // Requires bound > 0.
  std::size_t below(std::size_t bound);

  // Fisher-Yates from the last element down: element i swaps with element
  // below(i + 1), for i = size - 1 down to 1.
  void shuffle(std::vector<std::size_t>& items);

private:
  std::mt19937_64 engine_;
};

// A seed for a run that was given none, from the system's entropy source:
// 63 bits, so that it fits the signed 64-bit integers the results reader takes.
std::uint64_t fresh_seed();

} // namespace loopwalk
