// The order of interleaved rounds: a permutation per round, reproduced by
// its seed. The expected orders were computed outside the driver with an
// independent implementation of the 64-bit Mersenne Twister and the
// Fisher-Yates rule that driver/measures/seeded.hpp documents.
#include "driver/measures/rounds.hpp"
#include "driver/measures/seeded.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <set>

namespace {

using Order = std::vector<std::vector<std::size_t>>;

TEST(InterleavedRounds, ASeedGivesTheDocumentedOrder) {
  EXPECT_EQ(loopwalk::interleaved_rounds(6, 3, 20261218),
            (Order{{5, 3, 4, 0, 1, 2}, {3, 2, 4, 5, 0, 1}, {3, 4, 5, 0, 2, 1}}));
  EXPECT_EQ(loopwalk::interleaved_rounds(4, 2, 0), (Order{{0, 1, 3, 2}, {3, 0, 1, 2}}));
}

TEST(InterleavedRounds, RunsEveryRowOncePerRound) {
  const Order order = loopwalk::interleaved_rounds(40, 25, 7);
  ASSERT_EQ(order.size(), 25U);
  std::vector<std::size_t> every_row(40);
  std::iota(every_row.begin(), every_row.end(), std::size_t{0});
  std::set<std::vector<std::size_t>> distinct;
  for (std::vector<std::size_t> round : order) {
    // The round goes in before it is sorted: afterwards each one would equal every_row and the set
    // would hold a single entry. The loop takes a copy, so sorting leaves order untouched.
    distinct.insert(round);
    std::ranges::sort(round);
    EXPECT_EQ(round, every_row);
  }
  EXPECT_GT(distinct.size(), 20U) << "rounds should be shuffled afresh, not repeated";
}

TEST(InterleavedRounds, EarlyRoundsDoNotDependOnHowManyFollow) {
  const Order long_run = loopwalk::interleaved_rounds(9, 10, 99);
  const Order short_run = loopwalk::interleaved_rounds(9, 4, 99);
  // This form of std::equal reads as many rounds from long_run as short_run has, so long_run must
  // be the longer of the two.
  EXPECT_TRUE(std::equal(short_run.begin(), short_run.end(), long_run.begin()));
  EXPECT_NE(loopwalk::interleaved_rounds(9, 4, 100), short_run);
}

TEST(InterleavedRounds, HandlesNoRowsAndNoRounds) {
  EXPECT_TRUE(loopwalk::interleaved_rounds(5, 0, 1).empty());
  // Without rows there is still one empty order per round: the size of the result follows the
  // rounds, not the rows.
  EXPECT_EQ(loopwalk::interleaved_rounds(0, 2, 1), (Order{{}, {}}));
  EXPECT_EQ(loopwalk::interleaved_rounds(1, 2, 1), (Order{{0}, {0}}));
}

TEST(DriftWarning, NamesTheRoundsThatDisagree) {
  EXPECT_FALSE(loopwalk::drift_warning({}));
  EXPECT_FALSE(loopwalk::drift_warning({1.2}));
  EXPECT_FALSE(loopwalk::drift_warning({1.0, 1.02, 0.995}));
  const std::optional<std::string> warning = loopwalk::drift_warning({1.0, 0.98, 1.10, 1.01});
  ASSERT_TRUE(warning);
  // Rounds are numbered from 1: the extremes 0.98 and 1.10 sit at indices 1 and 2, and 1.10 / 0.98
  // = 1.122 gives the 12 %.
  EXPECT_NE(warning->find("round 3 ran 12 % slower than round 2"), std::string::npos) << *warning;
  EXPECT_FALSE(loopwalk::drift_warning({1.0, 1.10}, 0.15));
}

TEST(SeededDraws, StayBelowTheirBound) {
  loopwalk::SeededDraws draws(3);
  std::set<std::size_t> seen;
  for (int i = 0; i < 200; ++i) {
    const std::size_t index = draws.below(5);
    EXPECT_LT(index, 5U);
    seen.insert(index);
  }
  // With 200 draws the chance of missing one of five values is about 5 * 0.8^200, or 2e-19, so a
  // missing value points at the range of the draws, not at bad luck.
  EXPECT_EQ(seen.size(), 5U);
}

} // namespace
