// The character match products: charmatch-flipped, charmatch-sweep and
// charmatch-direct form the same product in three orders of work and must
// write the same count for every order.
#include "frame/io.hpp"
#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

const char* const programs[] = {"charmatch-flipped", "charmatch-sweep", "charmatch-direct"};

struct Case {
  int n;
  const char* record;
};

std::ostream& operator<<(std::ostream& out, const Case& order) { return out << "n = " << order.n; }

const Case cases[] = {
    {1, "         1"},  // the single pair a, a
    {3, "         3"},  // up to n = 10 only the diagonal is true
    {10, "        10"},
    {11, "       121"}, // every row is the whole alphabet
    {12, "        14"}, // rows 1 and 12 are equal as well
    {13, "        17"},
    {22, "       484"},
    {23, "        49"},
    {33, "      1089"},
    {45, "       185"},
    {100, "       910"},
};

class CharacterMatchRecord : public ::testing::TestWithParam<std::tuple<const char*, Case>> {};

TEST_P(CharacterMatchRecord, WritesTheCount) {
  const auto& [program, order] = GetParam();
  testing_support::expect_record(program, std::to_string(order.n) + "\n", order.record);
}

INSTANTIATE_TEST_SUITE_P(Orders, CharacterMatchRecord,
                         ::testing::Combine(::testing::ValuesIn(programs),
                                            ::testing::ValuesIn(cases)),
                         [](const auto& instance) {
                           std::string name = std::get<0>(instance.param);
                           std::erase(name, '-');
                           return name + "_n" + std::to_string(std::get<1>(instance.param).n);
                         });

// Rows i and j of x are equal exactly when (i - j) n is a multiple of 11, so
// the count is n^2 when 11 divides n and otherwise the number of pairs whose
// difference is a multiple of 11: with n = 11q + s, s (q + 1)^2 + (11 - s) q^2.
std::int32_t matching_pairs(std::int32_t n) {
  if (n % 11 == 0) {
    return n * n;
  }
  const std::int32_t q = n / 11;
  const std::int32_t s = n % 11;
  return s * (q + 1) * (q + 1) + (11 - s) * q * q;
}

TEST(CharacterMatch, AllThreeWriteTheClosedFormCountOverASweepOfOrders) {
  std::vector<std::int32_t> orders;
  for (std::int32_t n = 1; n <= 120; ++n) {
    orders.push_back(n);
  }
  orders.push_back(2000); // the capacity: four blanks and 363638
  for (const std::int32_t n : orders) {
    const std::string expected = frame::integer_field(matching_pairs(n));
    for (const char* program : programs) {
      testing_support::expect_record(program, std::to_string(n), expected);
    }
  }
}

} // namespace
