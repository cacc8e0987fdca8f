/*
 * Converts between a program's order and its working set. Both directions start from
 * bytes_per_position, so an unknown program or one without matrices gives nothing either way.
 */
#include "driver/programs/footprint.hpp"

#include "driver/programs/catalog.hpp"

#include <cmath>

namespace loopwalk {

std::optional<std::uint64_t> bytes_per_position(std::string_view program) {
  const ProgramInfo* found = find_program(program);
  return found == nullptr || found->position_bytes == 0 ? std::nullopt : std::optional(found->position_bytes);
}

std::optional<std::uint64_t> working_set_bytes(std::string_view program, std::int32_t order) {
  const std::optional<std::uint64_t> per_position = bytes_per_position(program);
  if (!per_position || order < 1) {
    return std::nullopt;
  }
  // Widened before multiplying: at order 50000, n * n is 2500000000, past a 32-bit int.
  const auto n = static_cast<std::uint64_t>(order);
  return *per_position * n * n;
}

std::optional<double> order_filling(std::string_view program, std::uint64_t bytes) {
  const std::optional<std::uint64_t> per_position = bytes_per_position(program);
  if (!per_position) {
    return std::nullopt;
  }
  // Not rounded to a whole order: at 24 bytes a position, 2400 bytes give sqrt(100) = 10.
  return std::sqrt(static_cast<double>(bytes) / static_cast<double>(*per_position));
}

} // namespace loopwalk
