/*
 * Checks how an order is read from a stream of characters and how results are written as
 * fixed-width text. The reader pulls characters through a callable and gives either a 32-bit
 * integer or an OrderError. The number writers only return text, and write_record puts such a text
 * into a C stream and reports whether that worked. Most checks are tables of inputs with the exact
 * result expected, so a change of a single blank or digit shows. Separate tests cover what the
 * reader leaves in the stream and how a failed write is reported.
 */
#include "frame/io.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <variant>

namespace {

using frame::OrderError;

struct ReadCase {
  const char* input;
  std::variant<std::int32_t, OrderError> expected;
};

class ReadOrder : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadOrder, ReadsTheFirstFreeFormInteger) {
  std::istringstream in(GetParam().input);
  // in.get() returns an int, so the end of the input arrives as a value distinct from every
  // character.
  EXPECT_EQ(frame::read_order([&in] { return in.get(); }), GetParam().expected)
      << '"' << GetParam().input << '"';
}

// A comma or a slash ends the integer just as a blank does, so "12,5" gives 12, while other
// trailing characters make the item no integer. This outranks the range: the long row of nines is
// out_of_range alone but not_an_integer with an x behind it, so the digits must be followed to
// their end even after the value has overflowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOrder,
    ::testing::Values(
        ReadCase{"3\n", 3}, ReadCase{"   3   9", 3}, ReadCase{"3", 3}, ReadCase{"\t\n\r\n 42\n", 42},
        ReadCase{"+7", 7}, ReadCase{"-5\n", -5}, ReadCase{"0", 0}, ReadCase{"-0", 0},
        ReadCase{"0007", 7}, ReadCase{"12,5", 12}, ReadCase{"12/", 12}, ReadCase{"12\t1", 12},
        ReadCase{"500\r\n", 500}, ReadCase{"2147483647", 2147483647},
        ReadCase{"-2147483648", std::numeric_limits<std::int32_t>::min()},
        ReadCase{"5 junk that is never read", 5},
        // Errors.
        ReadCase{"", OrderError::empty_input}, ReadCase{"  \n\t\n", OrderError::empty_input},
        ReadCase{"abc", OrderError::not_an_integer}, ReadCase{"3x", OrderError::not_an_integer},
        ReadCase{"3.5", OrderError::not_an_integer}, ReadCase{"1e3", OrderError::not_an_integer},
        ReadCase{"+", OrderError::not_an_integer}, ReadCase{"-\n", OrderError::not_an_integer},
        ReadCase{"- 3", OrderError::not_an_integer}, ReadCase{",3", OrderError::not_an_integer},
        ReadCase{"/", OrderError::not_an_integer}, ReadCase{"0x10", OrderError::not_an_integer},
        ReadCase{"2147483648", OrderError::out_of_range},
        ReadCase{"-2147483649", OrderError::out_of_range},
        ReadCase{"99999999999999999999999", OrderError::out_of_range},
        ReadCase{"99999999999999999999999x", OrderError::not_an_integer}));

TEST(ReadOrder, LeavesEverythingAfterTheTerminatorUnread) {
  std::istringstream in("  12 rest");
  ASSERT_EQ(frame::read_order([&in] { return in.get(); }),
            (std::variant<std::int32_t, OrderError>{12}));
  std::string rest;
  std::getline(in, rest);
  // The blank after 12 is gone: the terminator itself is consumed, and nothing beyond it.
  EXPECT_EQ(rest, "rest");
}

struct RealCase {
  double value;
  const char* record;
};

class RealForm : public ::testing::TestWithParam<RealCase> {};

TEST_P(RealForm, WritesSixteenCharacters) {
  EXPECT_EQ(frame::real_form(GetParam().value), GetParam().record) << GetParam().value;
}

// The fraction lies between 0.1 and 1 and has eight digits: 1234.5 is 0.12345 times ten to the
// 4th, hence D+04. By the same rule 1e99 is 0.1 times ten to the 100th and already needs a
// three-digit exponent. In the ties, 1200602.25 has the digits 12006022|5 and stays at the even 2,
// while 1200602.75 has 12006027|5 and goes up to 8. Negative zero is written without its sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, RealForm,
    ::testing::Values(
        // The layout examples.
        RealCase{0.0, "  0.00000000D+00"}, RealCase{0.5, "  0.50000000D+00"},
        RealCase{1234.5, "  0.12345000D+04"}, RealCase{0.001, "  0.10000000D-02"},
        RealCase{2.5e11, "  0.25000000D+12"}, RealCase{10.0, "  0.10000000D+02"},
        RealCase{1.0, "  0.10000000D+01"}, RealCase{-0.0, "  0.00000000D+00"},
        RealCase{-1234.5, " -0.12345000D+04"}, RealCase{0.25, "  0.25000000D+00"},
        // Exact ties at the eighth digit go to the even digit.
        RealCase{1200602.25, "  0.12006022D+07"}, RealCase{1200602.75, "  0.12006028D+07"},
        RealCase{12345678.5, "  0.12345678D+08"}, RealCase{12345677.5, "  0.12345678D+08"},
        RealCase{-12345678.5, " -0.12345678D+08"},
        // Just above a tie rounds up: the exact decimal value decides.
        RealCase{std::nextafter(12345678.5, 1e9), "  0.12345679D+08"},
        RealCase{std::nextafter(12345678.5, 0.0), "  0.12345678D+08"},
        // A carry that reaches the first digit raises the exponent.
        RealCase{99999999.5, "  0.10000000D+09"}, RealCase{0.999999996, "  0.10000000D+01"},
        // 0.1 is slightly above one tenth; 8 digits hide it.
        RealCase{0.1, "  0.10000000D+00"},
        RealCase{1.9531276e18, "  0.19531276D+19"},
        // Exponents beyond 99 drop the letter and take three digits.
        RealCase{1e99, "  0.10000000+100"}, RealCase{1e-100, "  0.10000000D-99"}, RealCase{1e-101, "  0.10000000-100"},
        RealCase{1e-99, "  0.10000000D-98"}, RealCase{9.99e98, "  0.99900000D+99"},
        RealCase{-1e200, " -0.10000000+201"},
        RealCase{std::numeric_limits<double>::max(), "  0.17976931+309"},
        RealCase{std::numeric_limits<double>::denorm_min(), "  0.49406565-323"},
        // Values no kernel yields still get a right-justified word.
        RealCase{std::numeric_limits<double>::infinity(), "        Infinity"},
        RealCase{-std::numeric_limits<double>::infinity(), "       -Infinity"},
        RealCase{std::numeric_limits<double>::quiet_NaN(), "             NaN"}));

struct CountCase {
  std::int32_t count;
  const char* integer_field;
  const char* free_form;
};

class CountWriters : public ::testing::TestWithParam<CountCase> {};

TEST_P(CountWriters, RightJustifyTheCount) {
  EXPECT_EQ(frame::integer_field(GetParam().count), GetParam().integer_field);
  EXPECT_EQ(frame::free_form_integer(GetParam().count), GetParam().free_form);
}

// integer_field is 10 characters wide and free_form_integer 12. The smallest 32-bit integer takes
// 11 with its sign, so the first fills its field with asterisks instead of cutting digits, and the
// second still has room for one blank.
INSTANTIATE_TEST_SUITE_P(
    Cases, CountWriters,
    ::testing::Values(CountCase{0, "         0", "           0"},
                      CountCase{7, "         7", "           7"},
                      CountCase{363638, "    363638", "      363638"},
                      CountCase{-12, "       -12", "         -12"},
                      CountCase{2147483647, "2147483647", "  2147483647"},
                      CountCase{std::numeric_limits<std::int32_t>::min(), "**********",
                                " -2147483648"}));

TEST(WriteRecord, AppendsALineEnd) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(frame::write_record(file, "         7"));
  // C requires a flush or a repositioning between writing to a stream and reading from it; this
  // also goes back to the start of the record.
  std::rewind(file);
  char buffer[32] = {};
  const std::size_t size = std::fread(buffer, 1, sizeof buffer, file);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, size), "         7\n");
}

TEST(WriteRecord, ReportsAFullDevice) {
  // On Linux, writes to /dev/full fail as if the disk had no space left, though opening it
  // succeeds.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  // So short a record fits the stream's buffer, and the device's error appears only when the
  // buffer is flushed. The false result therefore needs a flush before write_record answers.
  EXPECT_FALSE(frame::write_record(full, "  0.25000000D+00"));
  std::fclose(full);
}

} // namespace
