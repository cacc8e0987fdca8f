/*
 * Relates the order of a program's square matrices to the memory they take. A fixed table gives
 * the bytes that all matrices together need for one position, and the two calculations are each
 * other's inverse over it. A program that is not in the table gives no value rather than zero.
 */
#include "suite/footprint.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace suite {

namespace {

// x, y, xt where kept, and result; reals 8 bytes, characters and narrow
// truth values 1, wide truth values 4.
constexpr std::array<std::pair<std::string_view, std::uint64_t>, 10> matrix_bytes{{
    {"real-direct", 8 + 8 + 8},
    {"maskreal-flipped", 1 + 8 + 8},
    {"maskreal-direct", 1 + 8 + 8},
    {"charmatch-flipped", 1 + 1 + 1 + 4},
    {"charmatch-sweep", 1 + 1 + 4},
    {"charmatch-direct", 1 + 1 + 4},
    {"boolprod-direct", 1 + 1 + 1},
    {"boolprod-flipped", 1 + 1 + 1 + 1},
    {"boolprod-sweep", 1 + 1 + 1},
    {"boolprod-wide", 4 + 4 + 4},
}};

} // namespace

std::optional<std::uint64_t> bytes_per_position(std::string_view program) {
  const auto* found = std::ranges::find(matrix_bytes, program, &std::pair<std::string_view, std::uint64_t>::first);
  return found == matrix_bytes.end() ? std::nullopt : std::optional(found->second);
}

std::optional<std::uint64_t> working_set_bytes(std::string_view program, std::int32_t order) {
  const std::optional<std::uint64_t> per_position = bytes_per_position(program);
  if (!per_position || order < 1) {
    return std::nullopt;
  }
  // Widened before multiplying, as the square of 50000 no longer fits 32 bits. For real-direct at
  // order 100 this gives 24 * 100 * 100 = 240000 bytes.
  const auto n = static_cast<std::uint64_t>(order);
  return *per_position * n * n;
}

std::optional<double> order_filling(std::string_view program, std::uint64_t bytes) {
  const std::optional<std::uint64_t> per_position = bytes_per_position(program);
  if (!per_position) {
    return std::nullopt;
  }
  // The result is not rounded: 240000 bytes at 24 per position give exactly 100, but most sizes
  // give a fraction.
  return std::sqrt(static_cast<double>(bytes) / static_cast<double>(*per_position));
}

} // namespace suite
