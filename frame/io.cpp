/*
 * Turns results into fixed-width record texts, words the errors of reading the order, and writes a
 * finished text to a stream. The formatters build the digits first and pad on the left last.
 */
#include "frame/io.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace frame {

namespace {

// A text wider than the field comes back whole; the test also keeps the unsigned subtraction from
// wrapping.
std::string right_justified(std::string_view text, std::size_t width) {
  std::string field(text.size() < width ? width - text.size() : 0, ' ');
  field += text;
  return field;
}

} // namespace

std::string_view describe(OrderError error) {
  switch (error) {
  case OrderError::empty_input:
    return "standard input holds no order";
  case OrderError::not_an_integer:
    return "the order on standard input is not an integer";
  case OrderError::out_of_range:
    return "the order on standard input does not fit a signed 32-bit integer";
  }
  return "unreadable order";
}

std::string real_form(double value) {
  constexpr std::size_t width = 16;
  if (std::isnan(value)) {
    return right_justified("NaN", width);
  }
  if (std::isinf(value)) {
    return right_justified(value < 0 ? "-Infinity" : "Infinity", width);
  }

  // Minus zero gets no sign, though signbit is set for it.
  std::string text = std::signbit(value) && value != 0.0 ? "-0." : "0.";
  int exponent = 0;
  if (value == 0.0) {
    text += "00000000";
  } else {
    // Scientific form with seven digits after the point, d.ddddddde+XX: the
    // same eight significant digits, correctly rounded from the exact value
    // with ties to even. 0.d1...d8 x 10^e needs the exponent one higher.
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                            std::abs(value), std::chars_format::scientific, 7);
    const std::string_view scientific(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    // For 1234.5 the text is 1.2345000e+03: the 1, then 2345000 from past the point, and the
    // exponent 3 + 1 = 4, giving 0.12345000D+04.
    text += scientific[0];
    text += scientific.substr(2, 7);
    const std::string_view exponent_digits = scientific.substr(scientific.find('e') + 1);
    // from_chars takes a minus sign but no plus, so a plus is stepped over.
    std::from_chars(exponent_digits.data() + (exponent_digits[0] == '+' ? 1 : 0),
                    exponent_digits.data() + exponent_digits.size(), exponent);
    exponent += 1;
  }

  const int magnitude = std::abs(exponent);
  // Leaving out the D makes room for the third digit: D+04 and +100 both take four characters. A
  // double's exponent has at most three digits, so the zero padding below cannot go negative.
  if (magnitude <= 99) {
    text += 'D';
  }
  text += exponent < 0 ? '-' : '+';
  const std::string digits = std::to_string(magnitude);
  text.append((magnitude <= 99 ? 2 : 3) - digits.size(), '0');
  text += digits;
  return right_justified(text, width);
}

std::string integer_field(std::int32_t count) {
  constexpr std::size_t width = 10;
  const std::string digits = std::to_string(count);
  // A count of -1000000000 needs eleven characters and becomes asterisks; 2147483647 just fits.
  if (digits.size() > width) {
    return std::string(width, '*');
  }
  return right_justified(digits, width);
}

std::string free_form_integer(std::int32_t count) {
  // Eleven characters hold any signed 32-bit value, so the field of twelve
  // always begins with a blank.
  return right_justified(std::to_string(count), 12);
}

bool write_record(std::FILE* out, std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
                       std::fputc('\n', out) != EOF;
  // The flush stands first so that it runs even after a failed write, and so that an error in
  // delivering buffered bytes is seen here.
  return std::fflush(out) == 0 && written && std::ferror(out) == 0;
}

} // namespace frame
