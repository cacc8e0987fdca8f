// The four truth-value products: the counts of the known orders, and
// agreement of all four with the suite's independent count.
#include "frame/io.hpp"
#include "suite/oracle.hpp"
#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

namespace {

const char* const programs[] = {"boolprod-direct", "boolprod-flipped", "boolprod-sweep",
                                "boolprod-wide"};

std::string test_name(std::string program) {
  std::erase(program, '-');
  return program;
}

struct Case {
  std::int32_t n;
  std::int32_t count;
};

std::ostream& operator<<(std::ostream& out, const Case& order) { return out << "n = " << order.n; }

const Case known_counts[] = {
    {1, 0},    {2, 2},    {3, 4},     {4, 6},       {5, 11},
    {6, 36},   {7, 25},   {8, 22},    {9, 41},      {10, 34},
    {11, 61},  {12, 144}, {13, 85},   {14, 66},     {30, 900},
    {60, 3600}, {499, 124501}, {500, 83334},
    // A multiple of 6: every row of x is alike and holds a true element, so
    // every element of the product is true.
    {498, 498 * 498},
};

class KnownOrder : public ::testing::TestWithParam<std::tuple<const char*, Case>> {};

TEST_P(KnownOrder, WritesTheCount) {
  const auto& [program, order] = GetParam();
  testing_support::expect_record(program, std::to_string(order.n) + "\n",
                                 frame::free_form_integer(order.count));
}

INSTANTIATE_TEST_SUITE_P(Table, KnownOrder,
                         ::testing::Combine(::testing::ValuesIn(programs),
                                            ::testing::ValuesIn(known_counts)),
                         [](const auto& instance) {
                           return test_name(std::get<0>(instance.param)) + "_n" +
                                  std::to_string(std::get<1>(instance.param).n);
                         });

std::vector<std::int32_t> sweep_orders() {
  std::vector<std::int32_t> orders;
  for (std::int32_t n = 1; n <= 120; ++n) {
    orders.push_back(n);
  }
  orders.push_back(500);
  return orders;
}

class EveryProgram : public ::testing::TestWithParam<const char*> {};

// All four programs compute the same product in different orders of work, so
// each must match the independent count at every order of the sweep: the
// pairs of rows of x that share a true column.
TEST_P(EveryProgram, AgreesWithTheCountOfRowsSharingATrueColumn) {
  for (const std::int32_t n : sweep_orders()) {
    SCOPED_TRACE("n = " + std::to_string(n));
    testing_support::expect_record(GetParam(), std::to_string(n), suite::oracle::boolprod(n));
  }
}

INSTANTIATE_TEST_SUITE_P(Sweep, EveryProgram, ::testing::ValuesIn(programs),
                         [](const auto& instance) { return test_name(instance.param); });

} // namespace
