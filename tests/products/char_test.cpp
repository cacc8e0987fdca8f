// The character match products: charmatch-flipped, charmatch-sweep and
// charmatch-direct form the same product in three orders of work and must
// write the same count for every order.
#include "suite/oracle.hpp"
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

TEST(CharacterMatch, AllThreeWriteTheClosedFormCountOverASweepOfOrders) {
  std::vector<std::int32_t> orders;
  for (std::int32_t n = 1; n <= 120; ++n) {
    orders.push_back(n);
  }
  orders.push_back(2000); // the capacity: four blanks and 363638
  for (const std::int32_t n : orders) {
    // Rows i and j of x are equal exactly when (i - j) n is a multiple of 11.
    const std::string expected = suite::oracle::charmatch(n);
    for (const char* program : programs) {
      testing_support::expect_record(program, std::to_string(n), expected);
    }
  }
}

} // namespace
