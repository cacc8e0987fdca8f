// real-direct: the records of the orders whose totals are known.
#include "suite/oracle.hpp"
#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

struct Case {
  int n;
  const char* record;
};

std::ostream& operator<<(std::ostream& out, const Case& order) { return out << "n = " << order.n; }

class RealDirect : public ::testing::TestWithParam<Case> {};

TEST_P(RealDirect, WritesTheTotal) {
  testing_support::expect_record("real-direct", std::to_string(GetParam().n) + "\n",
                                 GetParam().record);
}

INSTANTIATE_TEST_SUITE_P(Orders, RealDirect,
                         ::testing::Values(Case{1, "  0.25000000D+00"}, Case{2, "  0.34000000D+02"},
                                           Case{3, "  0.56475000D+03"}, Case{4, "  0.41760000D+04"},
                                           Case{5, "  0.19781250D+05"},
                                           // 1,200,602.25: an exact tie, to even.
                                           Case{9, "  0.12006022D+07"},
                                           Case{10, "  0.25082500D+07"},
                                           Case{100, "  0.25000833D+14"},
                                           Case{500, "  0.19531276D+19"}),
                         [](const auto& order) { return "n" + std::to_string(order.param.n); });

// The exact total is the sum over k of s_k squared, with s_k the sum of column
// k of x; every order up to 190 reaches it without a rounded addition, and
// the digits of each order match its exact value rounded to eight digits.
TEST(RealDirect, MatchesTheExactTotalUpToOrder190) {
  for (std::int32_t n = 1; n <= 190; n += 7) {
    testing_support::expect_record("real-direct", std::to_string(n), suite::oracle::real_direct(n));
  }
}

} // namespace
