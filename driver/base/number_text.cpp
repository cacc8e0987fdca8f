/*
 * Formats numbers through std::to_chars, which ignores the locale and writes no terminator, so
 * each string ends at the returned pointer; byte sizes go through fmt.
 */
#include "driver/base/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <fmt/format.h>

namespace loopwalk {

std::string shortest_text(double value) {
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return {text.data(), result.ptr};
}

std::string fixed_text(double value, int digits) {
  std::array<char, 400> text{}; // room for any double in fixed notation
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                    std::chars_format::fixed, digits);
  return {text.data(), result.ptr};
}

std::string byte_size_text(std::uint64_t bytes) {
  constexpr std::array units{"B", "KiB", "MiB", "GiB", "TiB"};
  auto value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // Stops at the last unit, so 5000 TiB stays "5000 TiB"; 1536 bytes divide once to 1.5, giving
  // "1.5 KiB".
  while (value >= 1024 && unit + 1 < units.size()) {
    value /= 1024;
    ++unit;
  }
  return fmt::format("{:.{}f} {}", value, value == std::floor(value) ? 0 : 1, units[unit]);
}

} // namespace loopwalk
