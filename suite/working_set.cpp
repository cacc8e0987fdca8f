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

constexpr std::array position_bytes_table{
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

std::optional<std::int64_t> position_bytes(std::string_view program) {
  const auto* found = std::ranges::find(position_bytes_table, program, &PositionBytes::program);
  return found == position_bytes_table.end() ? std::nullopt : std::optional(found->bytes);
}

std::optional<std::int64_t> matrices_bytes(std::string_view program, std::int32_t n) {
  const auto bytes = position_bytes(program);
  return bytes ? std::optional(*bytes * n * n) : std::nullopt;
}

} // namespace suite
