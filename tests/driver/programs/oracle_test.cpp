// The oracle's own rules: a closed form and the rounding of the real records.
// The records the programs are known to print are one table, checked against
// both the oracle and the programs, in tests/products/records_test.cpp.
#include "driver/programs/oracle.hpp"
#include "frame/io.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Multiples of 6 make every row of x alike and true somewhere: the whole
// product is true.
TEST(TruthValueCount, IsTheSquareForMultiplesOfSix) {
  for (std::int32_t n = 6; n <= 500; n += 6) {
    EXPECT_EQ(loopwalk::oracle::boolprod(n), frame::free_form_integer(n * n)) << "n = " << n;
  }
}

// Rounding to eight digits happens on the exact value, also where the
// nearest double would have turned a value just off a tie into a tie.
TEST(RealRecord, RoundsTheExactValue) {
  struct Case {
    std::uint64_t quarters;
    const char* record;
  };
  const Case cases[] = {
      {0, "  0.00000000D+00"},
      {1, "  0.25000000D+00"},
      {2, "  0.50000000D+00"},
      {40, "  0.10000000D+02"},
      {399'999'998, "  0.10000000D+09"}, // 99,999,999.5 carries into a new digit
      {4 * 123'456'785ULL, "  0.12345678D+09"},     // tie, to even
      {4 * 123'456'775ULL, "  0.12345678D+09"},     // tie, up to even
      {4 * 123'456'785ULL + 1, "  0.12345679D+09"}, // a quarter past the tie
      // 1,234,567,850,000,000,000.25 lies just above a tie; the nearest
      // double is the tie itself.
      {4 * 1'234'567'850'000'000'000ULL + 1, "  0.12345679D+19"},
      {4 * 1'234'567'850'000'000'000ULL, "  0.12345678D+19"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(loopwalk::oracle::real_record_of_quarters(c.quarters), c.record)
        << c.quarters << " quarters";
  }
}

} // namespace
