#include "suite/working_set.hpp"

#include <algorithm>
#include <array>

namespace suite {

namespace {

// The bytes one position (i, j) takes over all of a program's matrices, as
// its source declares them: reals 8 bytes, narrow truth values and
// characters 1, wide truth values 4.
struct PositionBytes {
  std::string_view program;
  std::int64_t bytes;
};

constexpr std::array position_bytes{
    PositionBytes{"real-direct", 8 + 8 + 8},           // x, y, result
    PositionBytes{"maskreal-flipped", 1 + 8 + 8},      // mask x, y, result
    PositionBytes{"maskreal-direct", 1 + 8 + 8},       // mask x, y, result
    PositionBytes{"charmatch-direct", 1 + 1 + 4},      // x, y, result
    PositionBytes{"charmatch-flipped", 1 + 1 + 1 + 4}, // x, y, xt, result
    PositionBytes{"charmatch-sweep", 1 + 1 + 4},       // x, y, result
    PositionBytes{"boolprod-direct", 1 + 1 + 1},       // x, y, result
    PositionBytes{"boolprod-flipped", 1 + 1 + 1 + 1},  // x, y, xt, result
    PositionBytes{"boolprod-sweep", 1 + 1 + 1},        // x, y, result
    PositionBytes{"boolprod-wide", 4 + 4 + 4},         // x, y, result
};

} // namespace

double per_step(std::int64_t count, std::int32_t n) {
  const double order = n;
  return static_cast<double>(count) / (order * order * order);
}

std::optional<std::int64_t> working_set_bytes(std::string_view program, std::int32_t n) {
  const auto* found = std::ranges::find(position_bytes, program, &PositionBytes::program);
  if (found == position_bytes.end()) {
    return std::nullopt;
  }
  return found->bytes * n * n;
}

} // namespace suite
