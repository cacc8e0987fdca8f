#include "driver/programs/oracle.hpp"

#include "frame/io.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace loopwalk::oracle {

namespace {

constexpr int significant_digits = 8;

// The powers of ten up to 10^22 are exact doubles.
double power_of_ten(int exponent) {
  double power = 1.0;
  for (int i = 0; i < exponent; ++i) {
    power *= 10.0;
  }
  return power;
}

// A whole number rounded to eight significant digits: mantissa * 10^shift.
struct Rounded {
  std::uint64_t mantissa; // 10^7 <= mantissa < 10^8
  int shift;
};

// Rounds the whole number written as `digits` (no leading zeros) to eight
// significant digits, an exact tie to the even digit.
Rounded round_digits(const std::string& digits) {
  const auto length = static_cast<int>(digits.size());
  if (length <= significant_digits) {
    std::uint64_t mantissa = std::stoull(digits);
    int shift = 0;
    for (int i = length; i < significant_digits; ++i) {
      mantissa *= 10;
      --shift;
    }
    return {mantissa, shift};
  }
  const auto kept = static_cast<std::size_t>(significant_digits);
  std::uint64_t mantissa = std::stoull(digits.substr(0, kept));
  const std::string_view rest = std::string_view(digits).substr(kept);
  const bool nothing_after_five = rest.find_first_not_of('0', 1) == std::string_view::npos;
  const bool above_half = rest[0] > '5' || (rest[0] == '5' && !nothing_after_five);
  const bool tie = rest[0] == '5' && nothing_after_five;
  if (above_half || (tie && mantissa % 2 == 1)) {
    ++mantissa;
  }
  int shift = length - significant_digits;
  if (mantissa == 100'000'000) {
    mantissa /= 10;
    ++shift;
  }
  return {mantissa, shift};
}

} // namespace

std::string real_record_of_quarters(std::uint64_t quarters) {
  if (quarters == 0) {
    return frame::real_form(0.0);
  }
  // quarters / 4 = whole part and a fraction of .00, .25, .50 or .75: the
  // exact value in hundredths, as decimal digits.
  constexpr std::array<std::string_view, 4> hundredths{"00", "25", "50", "75"};
  std::string digits = std::to_string(quarters / 4);
  digits += hundredths[quarters % 4];
  digits.erase(0, digits.find_first_not_of('0'));
  const Rounded rounded = round_digits(digits);
  // value = mantissa * 10^(shift - 2); the mantissa has eight digits and the
  // totals stay below 10^19, so the product below is exact and the frame's
  // writer has no digit left to round.
  const int exponent = rounded.shift - 2;
  const auto mantissa = static_cast<double>(rounded.mantissa);
  const double value = exponent >= 0 ? mantissa * power_of_ten(exponent)
                                     : mantissa / power_of_ten(-exponent);
  return frame::real_form(value);
}

std::string real_direct(std::int32_t n) {
  if (n < 1) {
    return real_record_of_quarters(0);
  }
  // 2 s_k = n^2 (n - 1) + n (2k - 1) is whole, and s_k^2 = (2 s_k)^2 / 4.
  const auto order = static_cast<std::uint64_t>(n);
  std::uint64_t quarters = 0;
  for (std::uint64_t k = 1; k <= order; ++k) {
    const std::uint64_t twice_column_sum = order * order * (order - 1) + order * (2 * k - 1);
    quarters += twice_column_sum * twice_column_sum;
  }
  return real_record_of_quarters(quarters);
}

std::string maskreal_flipped(std::int32_t n) {
  if (n < 1) {
    return real_record_of_quarters(0);
  }
  const auto order = static_cast<std::uint64_t>(n);
  std::uint64_t quarters = 0;
  for (std::uint64_t k = 1; k <= order; ++k) {
    // Four times the row sum of row k of y.
    const std::uint64_t row_sum_quarters = 2 * (order * order * (order - 1) + order * (2 * k - 1));
    for (std::uint64_t i = 1; i <= order; ++i) {
      if (((k - 1) * order + (i - 1)) % 10 == 0) {
        quarters += row_sum_quarters;
      }
    }
  }
  return real_record_of_quarters(quarters);
}

std::string maskreal_direct(std::int32_t n) {
  if (n < 1) {
    return real_record_of_quarters(0);
  }
  const auto order = static_cast<std::uint64_t>(n);
  const std::uint64_t cube = order * order * order;
  return real_record_of_quarters(order % 2 == 0 ? cube * order * order : cube * (order * order - 1));
}

std::int32_t charmatch_count(std::int32_t n) {
  if (n < 1) {
    return 0;
  }
  const std::int32_t q = n / 11;
  const std::int32_t s = n % 11;
  return s == 0 ? n * n : s * (q + 1) * (q + 1) + (11 - s) * q * q;
}

std::string charmatch(std::int32_t n) { return frame::integer_field(charmatch_count(n)); }

namespace {

// A row of x as a set of columns, one bit per column.
using ColumnSet = std::vector<std::uint64_t>;

bool share_a_column(const ColumnSet& a, const ColumnSet& b) {
  for (std::size_t word = 0; word < a.size(); ++word) {
    if ((a[word] & b[word]) != 0) {
      return true;
    }
  }
  return false;
}

} // namespace

std::string boolprod(std::int32_t n) {
  if (n < 1) {
    return frame::free_form_integer(0);
  }
  // x(i, j) is true when ((i - 1) n + (j - 1)) mod 6 is 1 or 2, so row i
  // depends only on r = (i - 1) n mod 6: there are at most six kinds of row.
  // Element (i, j) of the product is true when rows i and j share a true
  // column, so the count is the sum, over pairs of kinds that share one, of
  // the number of rows of the first kind times that of the second.
  constexpr int kinds = 6;
  const auto order = static_cast<std::size_t>(n);
  std::array<ColumnSet, kinds> rows;
  std::array<std::int64_t, kinds> rows_of_kind{};
  for (int r = 0; r < kinds; ++r) {
    rows[static_cast<std::size_t>(r)].assign((order + 63) / 64, 0);
    for (std::size_t column = 0; column < order; ++column) {
      const std::size_t position = static_cast<std::size_t>(r) + column;
      if (position % 6 == 1 || position % 6 == 2) {
        rows[static_cast<std::size_t>(r)][column / 64] |= std::uint64_t{1} << (column % 64);
      }
    }
  }
  for (std::int64_t i = 0; i < n; ++i) {
    ++rows_of_kind[static_cast<std::size_t>((i * n) % kinds)];
  }
  std::int64_t count = 0;
  for (std::size_t a = 0; a < kinds; ++a) {
    for (std::size_t b = 0; b < kinds; ++b) {
      if (share_a_column(rows[a], rows[b])) {
        count += rows_of_kind[a] * rows_of_kind[b];
      }
    }
  }
  return frame::free_form_integer(static_cast<std::int32_t>(count));
}

std::string ratiosum() { return "result: 702.847938"; }

} // namespace loopwalk::oracle
