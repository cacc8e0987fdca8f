// Reading the order n and writing the one result record of a matrix program.
#pragma once

#include <cstdint>
#include <cstdio>
#include <istream>
#include <string>
#include <string_view>
#include <variant>

namespace frame {

enum class OrderError {
  empty_input,    // nothing but blanks and line ends before the end of input
  not_an_integer, // the first item is not an optionally signed run of digits
  out_of_range,   // the first item does not fit a signed 32-bit integer
};

// A one-line, human-readable account of the error.
std::string_view describe(OrderError error);

// Reads one integer in free form: blanks, tabs and line ends before it are
// skipped, an optional sign and decimal digits follow, and the value ends at
// the first blank, tab, comma, slash, line end or end of input after the
// digits. Nothing after that terminator is read.
std::variant<std::int32_t, OrderError> read_order(std::istream& in);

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
