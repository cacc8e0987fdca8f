/*
 * Turns doubles into text with std::to_chars, which writes no terminator, so each string ends at
 * the pointer it returns.
 */
#include "driver/base/number_text.hpp"

#include <array>
#include <charconv>

namespace loopwalk {

std::string shortest_text(double value) {
  std::array<char, 32> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
  return {text.data(), result.ptr};
}

std::string fixed_text(double value, int digits) {
  // The largest doubles have 309 digits before the point, which leaves 89 for `digits` beside sign
  // and point.
  std::array<char, 400> text{}; // room for any double in fixed notation
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value,
                                    std::chars_format::fixed, digits);
  return {text.data(), result.ptr};
}

} // namespace loopwalk
