// Reading the order n and writing the one result record of a matrix program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace frame {

enum class OrderError {
  empty_input,    // nothing but blanks and line ends before the end of input
  not_an_integer, // the first item is not an optionally signed run of digits
  out_of_range,   // the first item does not fit a signed 32-bit integer
};

// A one-line, human-readable account of the error.
std::string_view describe(OrderError error);

namespace detail {

constexpr bool is_blank(int c) { return c == ' ' || c == '\t'; }
constexpr bool is_line_end(int c) { return c == '\n' || c == '\r'; }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }
constexpr bool ends_value(int c) {
  return c == EOF || is_blank(c) || is_line_end(c) || c == ',' || c == '/';
}

} // namespace detail

// Reads one integer in free form: blanks, tabs and line ends before it are
// skipped, an optional sign and decimal digits follow, and the value ends at
// the first blank, tab, comma, slash, line end or end of input after the
// digits. Nothing after that terminator is read.
//
// next_character() hands out the input one character at a time, as getc
// does: an unsigned char value, or EOF at the end. Taking it as a callable
// lets a program read its standard input through stdio alone, without the
// start-up cost of the iostreams.
template <typename NextCharacter>
  requires std::is_invocable_r_v<int, NextCharacter&>
std::variant<std::int32_t, OrderError> read_order(NextCharacter next_character) {
  using namespace detail;
  int c = next_character();
  while (is_blank(c) || is_line_end(c)) {
    c = next_character();
  }
  if (c == EOF) {
    return OrderError::empty_input;
  }

  bool negative = false;
  if (c == '+' || c == '-') {
    negative = c == '-';
    c = next_character();
  }
  if (!is_digit(c)) {
    return OrderError::not_an_integer;
  }

  // The magnitude is kept below 2^31 + 1 so that it cannot overflow however
  // many digits follow; the digits are still all read up to the terminator.
  constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t magnitude = 0;
  bool too_large = false;
  while (is_digit(c)) {
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > limit) {
      too_large = true;
      magnitude = limit + 1;
    }
    c = next_character();
  }
  if (!ends_value(c)) {
    return OrderError::not_an_integer;
  }

  const std::int64_t value = negative ? -magnitude : magnitude;
  if (too_large || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return OrderError::out_of_range;
  }
  return static_cast<std::int32_t>(value);
}

// Record texts, without the line end that write_record adds.

// The real form "(D16.8)" (the same layout as "(d16.8)"): sign, "0.", eight
// significant digits, "D", the exponent sign and two digits, right-justified
// in 16 characters, e.g. 1234.5 -> "  0.12345000D+04". Beyond +/-99 the
// letter gives way to a three-digit exponent ("  0.10000000+100").
//
// Rounding is done on the exact decimal value of the double, and an exact tie
// at the eighth digit goes to the even digit, as the platform's own decimal
// conversion does: 1200602.25 -> "  0.12006022D+07". The zero before the point
// is always written. Zero (either sign) is "  0.00000000D+00"; infinities and
// NaN, which no kernel of the suite yields, are written as the words
// "Infinity", "-Infinity" and "NaN", right-justified.
std::string real_form(double value);

// The integer field "(i10)": the count right-justified in 10 characters. A
// value too wide for the field fills it with asterisks.
std::string integer_field(std::int32_t count);

// The free-form integer: a blank, then the count right-justified in 11
// characters (12 in all, room for any signed 32-bit value).
std::string free_form_integer(std::int32_t count);

// Writes the record and its line end, and flushes it. Returns false when the
// record could not be written in full.
bool write_record(std::FILE* out, std::string_view text);

} // namespace frame
