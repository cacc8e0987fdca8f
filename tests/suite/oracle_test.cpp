// The oracle against the records the programs are known to print.
#include "frame/io.hpp"
#include "suite/catalog.hpp"
#include "suite/oracle.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Known {
  const char* program;
  std::int32_t n;
  std::string record;
};

void PrintTo(const Known& known, std::ostream* out) {
  *out << known.program << " n = " << known.n;
}

std::vector<Known> count_cases(const char* program, std::string (*writer)(std::int32_t),
                               const std::vector<std::pair<std::int32_t, std::int32_t>>& counts) {
  std::vector<Known> cases;
  cases.reserve(counts.size());
  for (const auto& [n, count] : counts) {
    cases.push_back({program, n, writer(count)});
  }
  return cases;
}

std::vector<Known> known_records() {
  std::vector<Known> cases{
      {"real-direct", 0, "  0.00000000D+00"},
      {"real-direct", -4, "  0.00000000D+00"},
      {"real-direct", 1, "  0.25000000D+00"},
      {"real-direct", 2, "  0.34000000D+02"},
      {"real-direct", 3, "  0.56475000D+03"},
      {"real-direct", 4, "  0.41760000D+04"},
      {"real-direct", 5, "  0.19781250D+05"},
      {"real-direct", 9, "  0.12006022D+07"},  // 1,200,602.25: a tie, to even
      {"real-direct", 10, "  0.25082500D+07"},
      {"real-direct", 11, "  0.48851028D+07"}, // 4,885,102.75: a tie, up to even
      {"real-direct", 30, "  0.54695228D+10"}, // 5,469,522,750: a tie, to even
      {"real-direct", 100, "  0.25000833D+14"},
      {"real-direct", 190, "  0.22347000D+16"}, // 2,234,699,981,086,750: a carry
      {"real-direct", 499, "  0.19259473D+19"},
      {"real-direct", 500, "  0.19531276D+19"},

      {"maskreal-flipped", 0, "  0.00000000D+00"},
      {"maskreal-flipped", -4, "  0.00000000D+00"},
      {"maskreal-flipped", 1, "  0.50000000D+00"},
      {"maskreal-flipped", 2, "  0.30000000D+01"},
      {"maskreal-flipped", 3, "  0.10500000D+02"},
      {"maskreal-flipped", 4, "  0.60000000D+02"},
      {"maskreal-flipped", 5, "  0.18750000D+03"},
      {"maskreal-flipped", 7, "  0.83650000D+03"},
      {"maskreal-flipped", 10, "  0.50000000D+04"},
      {"maskreal-flipped", 11, "  0.86515000D+04"},
      {"maskreal-flipped", 16, "  0.53200000D+05"},
      {"maskreal-flipped", 20, "  0.16000000D+06"}, // n^5 / 20 for multiples of 10
      {"maskreal-flipped", 47, "  0.11471548D+08"}, // ties
      {"maskreal-flipped", 82, "  0.18553464D+09"},
      {"maskreal-flipped", 450, "  0.92264062D+12"},
      {"maskreal-flipped", 100, "  0.50000000D+09"},
      {"maskreal-flipped", 499, "  0.15469933D+13"},
      {"maskreal-flipped", 500, "  0.15625000D+13"},

      {"maskreal-direct", 0, "  0.00000000D+00"},
      {"maskreal-direct", -4, "  0.00000000D+00"},
      {"maskreal-direct", 1, "  0.00000000D+00"},
      {"maskreal-direct", 2, "  0.80000000D+01"},
      {"maskreal-direct", 3, "  0.54000000D+02"},
      {"maskreal-direct", 4, "  0.25600000D+03"},
      {"maskreal-direct", 5, "  0.75000000D+03"},
      {"maskreal-direct", 7, "  0.41160000D+04"},
      {"maskreal-direct", 10, "  0.25000000D+05"},
      {"maskreal-direct", 11, "  0.39930000D+05"},
      {"maskreal-direct", 85, "  0.11091098D+10"}, // ties
      {"maskreal-direct", 99, "  0.23772326D+10"},
      {"maskreal-direct", 290, "  0.51277872D+12"},
      {"maskreal-direct", 100, "  0.25000000D+10"},
      {"maskreal-direct", 499, "  0.77346558D+13"},
      {"maskreal-direct", 500, "  0.78125000D+13"},

      {"ratiosum", 0, "result: 702.847938"},
  };
  // The three character programs print the same count for every order.
  for (const char* program : {"charmatch-direct", "charmatch-flipped", "charmatch-sweep"}) {
    const auto counts =
        count_cases(program, frame::integer_field,
                    {{0, 0},   {-4, 0},   {1, 1},   {2, 2},     {3, 3},    {7, 7},
                     {10, 10}, {11, 121}, {12, 14}, {13, 17},   {22, 484}, {23, 49},
                     {33, 1089}, {45, 185}, {100, 910}, {2000, 363638}});
    cases.insert(cases.end(), counts.begin(), counts.end());
  }
  // And the four truth-value programs.
  for (const char* program :
       {"boolprod-direct", "boolprod-flipped", "boolprod-sweep", "boolprod-wide"}) {
    const auto counts = count_cases(
        program, frame::free_form_integer,
        {{0, 0},    {-4, 0},    {1, 0},     {2, 2},     {3, 4},     {4, 6},     {5, 11},
         {6, 36},   {7, 25},    {8, 22},    {9, 41},    {10, 34},   {11, 61},   {12, 144},
         {13, 85},  {14, 66},   {30, 900},  {60, 3600}, {499, 124501}, {500, 83334}});
    cases.insert(cases.end(), counts.begin(), counts.end());
  }
  return cases;
}

class KnownRecord : public ::testing::TestWithParam<Known> {};

TEST_P(KnownRecord, IsTheOraclesRecord) {
  const suite::ProgramInfo* program = suite::find_program(GetParam().program);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->record(GetParam().n), GetParam().record);
  EXPECT_EQ(suite::expected_output(*program, GetParam().n), GetParam().record + "\n");
}

INSTANTIATE_TEST_SUITE_P(Programs, KnownRecord, ::testing::ValuesIn(known_records()));

// Multiples of 6 make every row of x alike and true somewhere: the whole
// product is true.
TEST(TruthValueCount, IsTheSquareForMultiplesOfSix) {
  for (std::int32_t n = 6; n <= 500; n += 6) {
    EXPECT_EQ(suite::oracle::boolprod(n), frame::free_form_integer(n * n)) << "n = " << n;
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
    EXPECT_EQ(suite::oracle::real_record_of_quarters(c.quarters), c.record)
        << c.quarters << " quarters";
  }
}

} // namespace
