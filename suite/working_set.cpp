#include "suite/working_set.hpp"

#include <algorithm>
#include <array>
#include <numeric>

namespace suite {

namespace {

// The element widths of each program's matrices, as its source declares
// them: reals 8 bytes, narrow truth values and characters 1, wide truth
// values 4.
struct MatrixWidths {
  std::string_view program;
  std::array<std::int64_t, 4> widths; // 0 past the program's last matrix
};

constexpr std::array matrix_widths{
    MatrixWidths{"real-direct", {8, 8, 8, 0}},       // x, y, result
    MatrixWidths{"maskreal-flipped", {1, 8, 8, 0}},  // mask x, y, result
    MatrixWidths{"maskreal-direct", {1, 8, 8, 0}},   // mask x, y, result
    MatrixWidths{"charmatch-direct", {1, 1, 4, 0}},  // x, y, result
    MatrixWidths{"charmatch-flipped", {1, 1, 1, 4}}, // x, y, xt, result
    MatrixWidths{"charmatch-sweep", {1, 1, 4, 0}},   // x, y, result
    MatrixWidths{"boolprod-direct", {1, 1, 1, 0}},   // x, y, result
    MatrixWidths{"boolprod-flipped", {1, 1, 1, 1}},  // x, y, xt, result
    MatrixWidths{"boolprod-sweep", {1, 1, 1, 0}},    // x, y, result
    MatrixWidths{"boolprod-wide", {4, 4, 4, 0}},     // x, y, result
};

} // namespace

double per_step(std::int64_t count, std::int32_t n) {
  const double order = n;
  return static_cast<double>(count) / (order * order * order);
}

std::optional<std::int64_t> working_set_bytes(std::string_view program, std::int32_t n) {
  const auto* found = std::ranges::find(matrix_widths, program, &MatrixWidths::program);
  if (found == matrix_widths.end()) {
    return std::nullopt;
  }
  const std::int64_t bytes_per_position = std::accumulate(found->widths.begin(), found->widths.end(), std::int64_t{0});
  return bytes_per_position * n * n;
}

} // namespace suite
