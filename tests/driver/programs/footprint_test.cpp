// Working sets: every matrix program is known, and the order that fills a
// size is the inverse of the working set at an order.
#include "driver/programs/catalog.hpp"
#include "driver/programs/footprint.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Footprint, KnowsEveryMatrixProgram) {
  for (const loopwalk::ProgramInfo& program : loopwalk::all_programs()) {
    EXPECT_EQ(loopwalk::bytes_per_position(program.name).has_value(), program.reads_order()) << program.name;
  }
}

TEST(Footprint, WorkingSetGrowsWithTheSquareOfTheOrder) {
  EXPECT_EQ(loopwalk::working_set_bytes("real-direct", 500), 24U * 500 * 500);
  EXPECT_EQ(loopwalk::working_set_bytes("boolprod-wide", 100), 12U * 100 * 100);
  EXPECT_EQ(loopwalk::working_set_bytes("charmatch-flipped", 2000), 7U * 2000 * 2000);
  EXPECT_FALSE(loopwalk::working_set_bytes("real-direct", 0));
  EXPECT_FALSE(loopwalk::working_set_bytes("ratiosum", 10));
  EXPECT_DOUBLE_EQ(*loopwalk::order_filling("real-direct", std::uint64_t{24} * 37 * 37), 37);
  EXPECT_NEAR(*loopwalk::order_filling("boolprod-direct", std::uint64_t{32} * 1024), 104.5, 0.1);
  EXPECT_FALSE(loopwalk::order_filling("nothing", 1024));
}

} // namespace
