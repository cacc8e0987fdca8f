// maskreal-flipped and maskreal-direct: the records of the orders whose totals
// are known, and the closed forms of the totals over a sweep of orders.
#include "suite/oracle.hpp"
#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

// The two programs are different computations, so an order has one record
// for each of them.
struct Case {
  int n;
  const char* flipped;
  const char* direct;
};

std::ostream& operator<<(std::ostream& out, const Case& order) { return out << "n = " << order.n; }

const Case cases[] = {
    {1, "  0.50000000D+00", "  0.00000000D+00"},
    {2, "  0.30000000D+01", "  0.80000000D+01"},
    {3, "  0.10500000D+02", "  0.54000000D+02"},
    {4, "  0.60000000D+02", "  0.25600000D+03"},
    {5, "  0.18750000D+03", "  0.75000000D+03"},
    {7, "  0.83650000D+03", "  0.41160000D+04"},
    // A mask read along the rows instead of down the columns gives 4550.
    {10, "  0.50000000D+04", "  0.25000000D+05"},
    {11, "  0.86515000D+04", "  0.39930000D+05"},
    {16, "  0.53200000D+05", "  0.26214400D+06"},
    // Exact ties at the eighth digit, rounded to even: 11,471,548.5 and
    // 185,534,635 for maskreal-flipped; 1,109,109,750, 2,377,232,550 and
    // 512,778,725,000 for maskreal-direct.
    {47, "  0.11471548D+08", "  0.57310296D+08"},
    {82, "  0.18553464D+09", "  0.92684961D+09"},
    {85, "  0.22200619D+09", "  0.11091098D+10"},
    {99, "  0.47593166D+09", "  0.23772326D+10"},
    {100, "  0.50000000D+09", "  0.25000000D+10"},
    {290, "  0.10255574D+12", "  0.51277872D+12"},
    {450, "  0.92264062D+12", "  0.46132031D+13"},
    {499, "  0.15469933D+13", "  0.77346558D+13"},
    {500, "  0.15625000D+13", "  0.78125000D+13"},
};

struct Program {
  const char* name;
  const char* Case::*record;
  std::string (*closed_form)(std::int32_t n); // the record of the total's closed form
};

std::ostream& operator<<(std::ostream& out, const Program& program) {
  return out << program.name;
}

const Program programs[] = {
    {"maskreal-flipped", &Case::flipped, suite::oracle::maskreal_flipped},
    {"maskreal-direct", &Case::direct, suite::oracle::maskreal_direct},
};

std::string test_name(const char* program) {
  std::string name = program;
  std::erase(name, '-');
  return name;
}

class MaskedRealRecord : public ::testing::TestWithParam<std::tuple<Program, Case>> {};

TEST_P(MaskedRealRecord, WritesTheTotal) {
  const auto& [program, order] = GetParam();
  testing_support::expect_record(program.name, std::to_string(order.n) + "\n",
                                 order.*program.record);
}

INSTANTIATE_TEST_SUITE_P(Orders, MaskedRealRecord,
                         ::testing::Combine(::testing::ValuesIn(programs),
                                            ::testing::ValuesIn(cases)),
                         [](const auto& instance) {
                           return test_name(std::get<0>(instance.param).name) + "_n" +
                                  std::to_string(std::get<1>(instance.param).n);
                         });

// No addition of either program rounds below order 501, so every total
// equals its closed form exactly.
class MaskedRealClosedForm : public ::testing::TestWithParam<Program> {};

TEST_P(MaskedRealClosedForm, MatchesTheClosedFormOverASweepOfOrders) {
  std::vector<std::int32_t> orders;
  for (std::int32_t n = 1; n <= 64; ++n) {
    orders.push_back(n);
  }
  for (std::int32_t n = 71; n <= 500; n += 13) {
    orders.push_back(n);
  }
  for (const std::int32_t n : orders) {
    testing_support::expect_record(GetParam().name, std::to_string(n), GetParam().closed_form(n));
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, MaskedRealClosedForm, ::testing::ValuesIn(programs),
                         [](const auto& instance) { return test_name(instance.param.name); });

} // namespace
