// The statistics on fixed samples with answers worked out independently (by
// hand, from binomial tables, or by enumerating every arrangement).
#include "driver/measures/stats.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <cmath>
#include <numeric>
#include <optional>
#include <random>
#include <vector>

namespace {

using loopwalk::stats::StopReason;

// In the values 1..n the k-th order statistic is k itself, so the interval ends expected below can
// be read directly as ranks.
std::vector<double> one_to(int n) {
  std::vector<double> values(static_cast<std::size_t>(n));
  std::iota(values.begin(), values.end(), 1.0);
  return values;
}

TEST(Quantiles, InterpolateBetweenOrderStatistics) {
  struct Case {
    std::vector<double> values;
    double lower, median, upper;
  };
  // A quantile p sits at position p * (n - 1) of the sorted values, counted from 0, and is
  // interpolated between its neighbours. For 1, 2, 3, 4 the lower quartile is at 0.75, which gives
  // 1.75, and the upper at 2.25, which gives 3.25. The unsorted inputs check that the caller need
  // not sort first.
  const Case cases[] = {
      {{7.0}, 7.0, 7.0, 7.0},
      {{4.0, 1.0, 3.0, 2.0}, 1.75, 2.5, 3.25},
      {{5.0, 1.0, 3.0}, 2.0, 3.0, 4.0},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 100}, 3.25, 5.5, 7.75},
  };
  for (const Case& c : cases) {
    const loopwalk::stats::Quartiles q = loopwalk::stats::quartiles(c.values);
    EXPECT_DOUBLE_EQ(q.lower, c.lower);
    EXPECT_DOUBLE_EQ(q.median, c.median);
    EXPECT_DOUBLE_EQ(q.upper, c.upper);
    EXPECT_DOUBLE_EQ(loopwalk::stats::median(c.values), c.median);
  }
  EXPECT_DOUBLE_EQ(loopwalk::stats::quantile({10, 20, 30}, 0.0), 10);
  EXPECT_DOUBLE_EQ(loopwalk::stats::quantile({10, 20, 30}, 1.0), 30);
  // Position 0.9 * 2 = 1.8 lies between 20 and 30, hence 20 + 0.8 * 10 = 28.
  EXPECT_DOUBLE_EQ(loopwalk::stats::quantile({10, 20, 30}, 0.9), 28);
}

TEST(MedianInterval, TakesTheOrderStatisticsABinomialTableGives) {
  // From the binomial(n, 1/2) distribution: the interval [x(j), x(n+1-j)]
  // of the values 1..n and its coverage.
  struct Case {
    double low, high, coverage;
    int n;
    bool reached;
  };
  // The coverage is 1 - 2 * P(B <= j - 1) for B binomial(n, 1/2). With n = 6 and j = 1 that is 1 -
  // 2/64 = 0.96875; with n = 10 and j = 2 it is 1 - 2 * 11/1024 = 0.978515625. When even the
  // smallest and largest value together fall short of the level, they are returned all the same,
  // with reached false.
  const Case cases[] = {
      {1, 1, 0.0, 1, false},
      {1, 2, 0.5, 2, false},
      {1, 5, 0.9375, 5, false}, // the most 5 samples can give
      {1, 6, 0.96875, 6, true}, // the fewest that reach 95 %
      {2, 9, 0.978515625, 10, true},
      {6, 15, 0.9586105346679688, 20, true},
      {40, 61, 0.9647997997822952, 100, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    std::vector<double> values = one_to(c.n);
    std::reverse(values.begin(), values.end()); // the order of the samples does not matter
    const loopwalk::stats::MedianInterval interval = loopwalk::stats::median_interval(values);
    EXPECT_DOUBLE_EQ(interval.low, c.low);
    EXPECT_DOUBLE_EQ(interval.high, c.high);
    EXPECT_NEAR(interval.coverage, c.coverage, 1e-12);
    EXPECT_EQ(interval.reached, c.reached);
  }
}

TEST(MedianInterval, NarrowsForALowerLevel) {
  // Binomial(20, 1/2): [x(7), x(14)] covers 0.8847, [x(6), x(15)] 0.9586.
  const auto at_85 = loopwalk::stats::median_interval(one_to(20), 0.85);
  EXPECT_DOUBLE_EQ(at_85.low, 7);
  EXPECT_DOUBLE_EQ(at_85.high, 14);
  // P(B <= 6) for n = 20 is 60460 / 2^20, and 1 minus twice that is the expected coverage. It
  // passes 0.85 but not 0.95, so the lower level can move in by one rank on each side.
  EXPECT_NEAR(at_85.coverage, 0.8846817016601562, 1e-12);
  EXPECT_TRUE(at_85.reached);
}

TEST(TukeyOutliers, CountsEachSideBeyondTheFences) {
  struct Case {
    std::vector<double> values;
    int low, high;
  };
  // The fences lie 1.5 interquartile ranges outside the quartiles. For 1..10 these are 3.25 and
  // 7.75, the range is 4.5, and the fences are 3.25 - 6.75 = -3.5 and 7.75 + 6.75 = 14.5.
  // Replacing the end values by extreme ones moves neither quartile, so the fences hold still
  // while the outliers are counted.
  const Case cases[] = {
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 0, 0},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9, 100}, 0, 1},   // fences -3.5 and 14.5
      {{-50, 2, 3, 4, 5, 6, 7, 8, 9, 100}, 1, 1}, // the quartiles stay put
      {{3, 3, 3, 3, 3}, 0, 0},
      {{3, 3, 3, 3, 4}, 0, 1}, // equal quartiles: any other value is beyond them
  };
  for (const Case& c : cases) {
    const loopwalk::stats::Outliers outliers = loopwalk::stats::tukey_outliers(c.values);
    EXPECT_EQ(outliers.low, c.low);
    EXPECT_EQ(outliers.high, c.high);
    EXPECT_EQ(outliers.total(), c.low + c.high);
  }
}

TEST(StandardDeviation, DividesByOneLessThanTheCount) {
  EXPECT_DOUBLE_EQ(loopwalk::stats::mean({2, 4, 4, 4, 5, 5, 7, 9}), 5.0);
  // The squared deviations from the mean 5 are 9, 1, 1, 1, 0, 0, 4 and 16, together 32, divided by
  // 8 - 1 = 7.
  EXPECT_DOUBLE_EQ(*loopwalk::stats::standard_deviation({2, 4, 4, 4, 5, 5, 7, 9}), std::sqrt(32.0 / 7.0));
  EXPECT_FALSE(loopwalk::stats::standard_deviation({3})) << "undefined for one value";
}

TEST(CoefficientOfVariation, IsTheSampleDeviationOverTheMean) {
  const auto cv = loopwalk::stats::coefficient_of_variation({2, 4, 4, 4, 5, 5, 7, 9});
  ASSERT_TRUE(cv);
  EXPECT_NEAR(*cv, std::sqrt(32.0 / 7) / 5, 1e-12);
  EXPECT_FALSE(loopwalk::stats::coefficient_of_variation({3}));
  // The mean is 0 here, so there is nothing to divide the deviation by and the result is empty.
  EXPECT_FALSE(loopwalk::stats::coefficient_of_variation({-1, 1}));
  // An empty optional never equals 0.0, so this also checks that equal values yield a figure of
  // zero and not a missing one.
  EXPECT_EQ(loopwalk::stats::coefficient_of_variation({4, 4, 4}), 0.0);
}

TEST(RelativeSpread, IsTheRangeOverTheMedian) {
  EXPECT_DOUBLE_EQ(loopwalk::stats::relative_spread({1.0}), 0);
  // The range is 1.1 - 0.9 = 0.2 and the median 1.0; the values are given out of order on purpose.
  EXPECT_DOUBLE_EQ(loopwalk::stats::relative_spread({1.1, 0.9, 1.0}), 0.2);
}

TEST(RoundFactors, ShowARoundThatRanSlowForEveryRow) {
  // Three rows of different speeds; round 2 is 10 % slow for the two rows
  // that ran in it, the third row stopped after two rounds.
  const std::vector<std::vector<double>> samples{{1.0, 1.0, 1.1}, {2.0, 2.0, 2.2}, {4.0, 4.4}};
  // The third row rises by 10 % between its two rounds, yet both of these must come out as 1.0. A
  // median across the rows gives that, since the two steady rows outvote the third; a mean would
  // let its step through. The last round has only the two rows that reached it, both at 1.1.
  const std::vector<double> factors = loopwalk::stats::round_factors(samples);
  // A fatal check, because the lines below index three elements.
  ASSERT_EQ(factors.size(), 3U);
  EXPECT_DOUBLE_EQ(factors[0], 1.0);
  EXPECT_DOUBLE_EQ(factors[1], 1.0);
  EXPECT_DOUBLE_EQ(factors[2], 1.1);
  EXPECT_TRUE(loopwalk::stats::round_factors({}).empty());
}

// Processor times in ms recorded on a shared virtual machine whose
// processors switch between a fast and a slow state, 40 runs of each row of
// one timed run on one pinned processor.
TEST(TwoModes, FindsTheMachinesStatesInRecordedTimesAndNoneInOneState) {
  struct Case {
    const char* what;
    std::vector<double> times;
    std::optional<std::pair<int, int>> counts; // fast and slow, when two modes
  };
  // The short cases at the end bracket the conditions for two modes. Two slow runs out of twelve
  // do not form a mode, three do. Nine runs give none even with times of 50 and 90, and five runs
  // each at 10 and 11.5 give none because the medians are only 15 % apart.
  const std::vector<Case> cases{
      {"boolprod-direct 500, mostly slow",
       {49.7, 49.8, 60.7, 62.2, 74.8, 74.9, 78.2, 81.1, 81.3, 81.6, 82.3, 82.4, 82.6, 82.7,
        83.1, 83.1, 83.7, 84.1, 84.5, 84.7, 84.8, 85.5, 85.9, 86.4, 87.4, 87.7, 87.8, 88.0,
        88.0, 88.2, 88.7, 89.5, 90.4, 90.4, 90.4, 90.6, 90.7, 91.0, 92.0, 102.2},
       std::pair{4, 36}},
      // A floating-point latency chain, which the states barely move.
      {"real-direct 500",
       {111.7, 116.2, 116.3, 116.8, 117.2, 118.8, 119.1, 119.4, 119.6, 120.0, 120.1, 120.8, 121.0, 121.0,
        121.2, 121.3, 122.2, 122.3, 122.3, 122.3, 122.3, 122.7, 123.0, 123.3, 123.4, 124.6, 124.9, 125.2,
        125.3, 126.2, 126.7, 127.4, 129.1, 129.4, 130.8, 130.9, 131.2, 131.7, 135.1, 140.7},
       std::nullopt},
      // Spread out and skewed, but with no gap.
      {"boolprod-wide 500",
       {5.5, 5.7, 5.8, 6.0, 6.7, 6.7, 6.9, 7.0, 7.1, 7.2, 7.2, 7.2, 7.3, 7.4, 7.4, 7.5, 7.5, 7.5, 7.5, 7.6,
        7.6, 7.6, 7.6, 7.6, 7.7, 7.7, 7.8, 7.8, 7.8, 7.9, 7.9, 7.9, 7.9, 8.1, 8.1, 8.2, 8.2, 8.3, 8.4, 9.0},
       std::nullopt},
      {"boolprod-direct 0, a start-up",
       {0.572, 0.495, 0.554, 0.428, 0.555, 0.592, 0.516, 0.594, 0.540, 0.486, 0.580, 0.494, 0.560, 0.406,
        0.500, 0.531, 0.525, 0.525, 0.495, 0.577, 0.627, 0.531, 0.475, 0.547, 0.557, 0.594, 0.583, 0.487,
        0.578, 0.586, 0.509, 0.541, 0.522, 0.518, 0.558, 0.471, 0.502, 0.546, 0.556, 0.568},
       std::nullopt},
      {"two slow outliers are no state", {10, 10.1, 10.2, 10.1, 10, 10.3, 10.2, 10.1, 10, 10.2, 14, 15},
       std::nullopt},
      {"three are", {10, 10.1, 10.2, 10.1, 10, 10.3, 10.2, 10.1, 10, 14, 14.5, 15}, std::pair{9, 3}},
      {"too few runs to tell", {50, 50, 50, 90, 90, 90, 90, 90, 90}, std::nullopt},
      {"a gap, but medians close", {10, 10, 10, 10, 10, 11.5, 11.5, 11.5, 11.5, 11.5}, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto modes = loopwalk::stats::two_modes(c.times);
    // This must be fatal: the branch below dereferences c.counts after testing only modes, which
    // is valid only once both are known to agree.
    ASSERT_EQ(modes.has_value(), c.counts.has_value()) << c.what;
    if (modes) {
      EXPECT_EQ(modes->fast.count, c.counts->first) << c.what;
      EXPECT_EQ(modes->slow.count, c.counts->second) << c.what;
    }
  }
  // The loop has already established that this case has two modes, as a failed ASSERT would have
  // left the test, so the result can be dereferenced.
  const auto modes = loopwalk::stats::two_modes(cases[0].times);
  // The ends of a mode are recorded times themselves, not computed figures, so they are compared
  // exactly. The gap runs from 62.2 to 74.8, and the two times tried below, 66 and 70, both lie
  // inside it on either side of its middle, 68.5.
  EXPECT_EQ(modes->fast.low, 49.7);
  EXPECT_EQ(modes->fast.high, 62.2);
  EXPECT_EQ(modes->slow.low, 74.8);
  EXPECT_EQ(modes->slow.high, 102.2);
  // A time outside the set goes with the mode on its side of the gap.
  EXPECT_TRUE(modes->is_fast(66));
  EXPECT_FALSE(modes->is_fast(70));
}

TEST(Summary, GathersEveryFigureOfARow) {
  // Sorted, these are 1, 2, 3, 4, 5, 6, 9. The quartiles sit at positions 1.5 and 4.5, giving 2.5
  // and 5.5, so the upper fence is 5.5 + 1.5 * 3 = 10.
  const std::vector<double> values{5, 1, 4, 2, 3, 9, 6};
  const loopwalk::stats::Summary summary = loopwalk::stats::summarize(values);
  EXPECT_EQ(summary.count, 7);
  EXPECT_DOUBLE_EQ(summary.median, 4);
  EXPECT_DOUBLE_EQ(summary.min, 1);
  EXPECT_DOUBLE_EQ(summary.max, 9);
  EXPECT_DOUBLE_EQ(summary.quartiles.lower, 2.5);
  EXPECT_DOUBLE_EQ(summary.quartiles.upper, 5.5);
  // With seven values only the full range reaches 95 %: it covers 1 - 2/128 = 0.984, while going
  // in by one rank leaves 1 - 16/128 = 0.875.
  EXPECT_DOUBLE_EQ(summary.interval.low, 1);
  EXPECT_DOUBLE_EQ(summary.interval.high, 9);
  EXPECT_EQ(summary.outliers.high, 0); // 9 is inside the fence 10
  EXPECT_TRUE(summary.cv);
  const loopwalk::stats::Estimate estimate = loopwalk::stats::median_estimate(summary);
  EXPECT_DOUBLE_EQ(estimate.value, 4);
  EXPECT_DOUBLE_EQ(estimate.low, 1);
  EXPECT_DOUBLE_EQ(estimate.high, 9);
}

TEST(Difference, CombinesTheOppositeSidesOfTheTwoIntervals) {
  // An Estimate is written as value, low, high. The difference is lowest when the first figure is
  // low and the second high, so its lower side combines those two distances, as the root of the
  // sum of their squares.
  const loopwalk::stats::Estimate net = loopwalk::stats::difference({10, 9, 12}, {2, 1, 5});
  EXPECT_DOUBLE_EQ(net.value, 8);
  EXPECT_DOUBLE_EQ(net.low, 8 - std::sqrt(10.0)); // hypot(10 - 9, 5 - 2)
  EXPECT_DOUBLE_EQ(net.high, 8 + std::sqrt(5.0)); // hypot(12 - 10, 2 - 1)
  // Intervals of zero width must stay at zero width, with no margin added.
  const loopwalk::stats::Estimate exact = loopwalk::stats::difference({10, 10, 10}, {2, 2, 2});
  EXPECT_DOUBLE_EQ(exact.low, 8);
  EXPECT_DOUBLE_EQ(exact.high, 8);
  const loopwalk::stats::Estimate ns = loopwalk::stats::scaled(net, 1e9);
  EXPECT_DOUBLE_EQ(ns.value, 8e9);
  // Scaling applies to the ends as well as to the value, so an estimate changes its unit as a
  // whole.
  EXPECT_DOUBLE_EQ(ns.high, net.high * 1e9);
}

TEST(Quotient, CombinesTheTwoIntervalsOnTheLogScale) {
  // Log distances 0.03 and 0.04 on the sides that meet: 0.05 each way.
  const loopwalk::stats::Estimate ratio = loopwalk::stats::quotient(
      {2.2, 2.2 * std::exp(-0.03), 2.2 * std::exp(0.04)}, {2.0, 2.0 * std::exp(-0.03), 2.0 * std::exp(0.04)});
  EXPECT_DOUBLE_EQ(ratio.value, 1.1);
  EXPECT_NEAR(ratio.low, 1.1 * std::exp(-0.05), 1e-12);
  EXPECT_NEAR(ratio.high, 1.1 * std::exp(0.05), 1e-12);
}

TEST(InBlocks, ListsTheValuesByTheirRoundsBlockAndSkipsEmptyBlocks) {
  EXPECT_EQ(loopwalk::stats::in_blocks({1, 2, 3, 4, 5}, {0, 1, 2, 3, 4}, 2),
            (std::vector<std::vector<double>>{{1, 2}, {3, 4}, {5}}));
  EXPECT_EQ(loopwalk::stats::in_blocks({1, 2, 3}, {0, 5, 4}, 2), (std::vector<std::vector<double>>{{1}, {2, 3}}));
  EXPECT_TRUE(loopwalk::stats::in_blocks({}, {}, 2).empty());
}

// The test read off an interval says what the interval says: p < 0.05
// exactly when the 95 % interval lies wholly past an edge of the band.
TEST(IntervalTestBeyond, RejectsTheBandExactlyWhenTheIntervalLeavesIt) {
  const loopwalk::stats::Band band{0.95, 1.05};
  struct Case {
    const char* what = "";
    loopwalk::stats::Estimate ratio;
    bool below_five_percent = false;
  };
  const Case cases[] = {
      {"wholly past the upper edge", {1.10, 1.06, 1.15}, true},
      {"reaching back to 1.04", {1.10, 1.04, 1.15}, false},
      {"wholly past the lower edge", {0.90, 0.85, 0.94}, true},
      {"reaching up to 0.96", {0.90, 0.85, 0.96}, false},
      {"around 1", {1.00, 0.99, 1.01}, false},
      {"no spread, past the edge", {1.10, 1.10, 1.10}, true},
      {"no spread, on the edge", {1.05, 1.05, 1.05}, false},
  };
  for (const Case& c : cases) {
    const double p = loopwalk::stats::interval_test_beyond(c.ratio, band);
    EXPECT_EQ(p < 0.05, c.below_five_percent) << c.what << ": p " << p;
    EXPECT_GE(p, 0.0) << c.what;
    EXPECT_LE(p, 1.0) << c.what;
  }
  // The interval's lower end on the edge itself: p at the level.
  EXPECT_NEAR(loopwalk::stats::interval_test_beyond({1.10, 1.05, 1.15}, band), 0.05, 1e-6);
  EXPECT_DOUBLE_EQ(loopwalk::stats::interval_test_beyond({1.00, 1.00, 1.00}, band), 1.0);
}

TEST(DecideStop, StopsForTheFirstReasonThatHolds) {
  const std::vector<double> tight(10, 1.0);      // interval of zero width
  const std::vector<double> loose = one_to(10);  // interval [2, 9] around 5.5
  loopwalk::stats::StoppingRule rule;
  rule.min_runs = 5;
  rule.max_runs = 12;
  rule.precision = 0.02;
  rule.time_budget = 100.0;
  // Each run of the samples below takes 5.5 s, as long as loose's median.
  struct Case {
    const char* what;
    std::vector<double> samples;
    double elapsed;
    StopReason reason;
    // The default spares the cases that do not depend on it from naming it; it matches the median
    // of loose. Only the cases with ratios for samples set their own.
    double next_run = 5.5;
  };
  // The expectations fix the order of the checks. Below min_runs nothing stops, not even 500 s
  // against a budget of 100. Twelve equal samples would also be precise, but the run limit is
  // reported, so it comes first. Five equal samples meet min_runs but cover only 93.75 %, so they
  // are not yet precise. The budget counts the coming run: 95 + 5.5 passes 100. In the ratio cases
  // 97 + 2 fits, although 97 plus the median 8 would not.
  const Case cases[] = {
      {"nothing run yet", {}, 0, StopReason::none},
      {"below the minimum, however tight", {1.0, 1.0, 1.0}, 0, StopReason::none},
      {"below the minimum, past the budget", {1.0, 1.0, 1.0}, 500, StopReason::none},
      {"tight enough", tight, 10, StopReason::precise},
      {"too loose, time left", loose, 10, StopReason::none},
      {"too loose, the next run would end past the budget", loose, 95, StopReason::time_budget},
      {"at the run limit", std::vector<double>(12, 1.0) , 0, StopReason::max_runs},
      {"too few for the level yet", {1.0, 1.0, 1.0, 1.0, 1.0}, 0, StopReason::none},
      // Samples of another figure than the time, such as a pair's ratios:
      // the next run's time decides, not their median.
      {"ratios too loose, a short next run fits", {8, 6, 10, 7, 9, 8}, 97, StopReason::none, 2.0},
      {"ratios too loose, the next run would end past it", {8, 6, 10, 7, 9, 8}, 99, StopReason::time_budget, 2.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const loopwalk::stats::StopDecision decision =
        loopwalk::stats::decide_stop(c.samples, rule, c.elapsed, c.next_run);
    EXPECT_EQ(decision.reason, c.reason);
    // The flag and the reason must agree, so a caller may test either one.
    EXPECT_EQ(decision.stop, c.reason != StopReason::none);
  }
  const auto loose_decision = loopwalk::stats::decide_stop(loose, rule, 0, 5.5);
  ASSERT_TRUE(loose_decision.relative_half_width);
  // The interval [2, 9] has a half width of 3.5, taken relative to the median 5.5.
  EXPECT_DOUBLE_EQ(*loose_decision.relative_half_width, 3.5 / 5.5);
  rule.time_budget.reset();
  // Without a budget no elapsed time can stop the runs, and loose has ten of the twelve runs
  // allowed.
  EXPECT_FALSE(loopwalk::stats::decide_stop(loose, rule, 1e9, 5.5).stop);
  EXPECT_EQ(loopwalk::stats::describe(StopReason::time_budget), "time budget spent");
}

// In blocks, a row stops at the earliest after min_blocks blocks, and the
// budget asks whether a whole block more fits.
TEST(DecideStopInBlocks, WaitsForTheFewestBlocksAndBudgetsAWholeBlock) {
  loopwalk::stats::StoppingRule rule;
  rule.min_runs = 4;
  rule.max_runs = 40;
  rule.rounds_per_block = 2;
  rule.min_blocks = 4;
  rule.time_budget = 100.0;
  const auto blocks_of = [](const std::vector<double>& medians) {
    std::vector<std::vector<double>> blocks;
    blocks.reserve(medians.size());
    for (const double median : medians) {
      blocks.push_back({median, median});
    }
    return blocks;
  };
  struct Case {
    const char* what;
    std::vector<std::vector<double>> blocks;
    double elapsed;
    StopReason reason;
  };
  const Case cases[] = {
      {"nothing run yet", {}, 0, StopReason::none},
      {"agreeing, but fewer blocks than the fewest", blocks_of({1, 1, 1}), 0, StopReason::none},
      {"agreeing blocks", blocks_of({1, 1, 1, 1}), 0, StopReason::precise},
      {"blocks apart, time left", blocks_of({1, 1.2, 0.8, 1.1}), 0, StopReason::none},
      // One run takes 5 s: the next block, two runs, no longer fits at 91 s.
      {"blocks apart, one run fits but no whole block", blocks_of({1, 1.2, 0.8, 1.1}), 91, StopReason::time_budget},
      {"at the run limit", blocks_of(std::vector<double>(20, 1.0)), 0, StopReason::max_runs},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto decision = loopwalk::stats::decide_stop_in_blocks(c.blocks, rule, c.elapsed, 5.0);
    EXPECT_EQ(decision.reason, c.reason);
    EXPECT_EQ(decision.stop, c.reason != StopReason::none);
  }
}

TEST(BootstrapMedianRatio, IsReproducibleFromItsSeed) {
  const std::vector<double> base{1.00, 1.02, 0.98, 1.01, 0.99, 1.03, 1.00, 0.97};
  const std::vector<double> slower{1.20, 1.23, 1.18, 1.22, 1.19, 1.25, 1.21, 1.17};
  const auto first = loopwalk::stats::bootstrap_median_ratio(base, slower, 42);
  const auto again = loopwalk::stats::bootstrap_median_ratio(base, slower, 42);
  const auto other_seed = loopwalk::stats::bootstrap_median_ratio(base, slower, 43, 2000);
  // The value is the ratio of the medians of the samples as given; resampling only provides the
  // interval around it.
  EXPECT_DOUBLE_EQ(first.value, loopwalk::stats::median(slower) / loopwalk::stats::median(base));
  // Exact equality is meant: the same seed must repeat the same draws, so not even the last bit
  // may differ.
  EXPECT_EQ(first.low, again.low);
  EXPECT_EQ(first.high, again.high);
  EXPECT_LE(first.low, first.value);
  EXPECT_GE(first.high, first.value);
  // These limits do not depend on the seed. The smallest ratio a resample can give is 1.17 / 1.03
  // = 1.136 and the largest 1.25 / 0.97 = 1.289.
  EXPECT_GT(first.low, 1.1); // clearly slower
  EXPECT_LT(first.high, 1.3);
  EXPECT_NE(std::pair(first.low, first.high), std::pair(other_seed.low, other_seed.high));

  // Constant samples: every resample gives the same ratio.
  const auto constant = loopwalk::stats::bootstrap_median_ratio({2, 2, 2}, {3, 3}, 7);
  // The two samples differ in length, which is allowed since they are not paired.
  EXPECT_DOUBLE_EQ(constant.low, 1.5);
  EXPECT_DOUBLE_EQ(constant.high, 1.5);
}

TEST(BootstrapMedianRatio, OverlappingSamplesKeepOneInside) {
  const std::vector<double> base{1.00, 1.05, 0.95, 1.10, 0.90, 1.02, 0.98};
  const std::vector<double> same{1.01, 0.96, 1.04, 0.92, 1.08, 0.99, 1.00};
  // Both medians are 1.00, so the ratio is 1 and the interval has to reach to both sides of it.
  const auto ratio = loopwalk::stats::bootstrap_median_ratio(base, same, 1);
  EXPECT_LT(ratio.low, 1.0);
  EXPECT_GT(ratio.high, 1.0);
}

// The false-alarm control over a run's rows, on fixed p-values worked by hand.
TEST(HolmAdjusted, MultipliesEachPByTheHypothesesLeftAndNeverFallsBack) {
  struct Case {
    const char* what;
    std::vector<double> p_values;
    std::vector<double> adjusted;
  };
  const Case cases[] = {
      // Sorted 0.005, 0.01, 0.03, 0.04 times 4, 3, 2, 1: 0.02, 0.03, 0.06, then 0.04 raised to 0.06.
      {"four, out of order", {0.01, 0.04, 0.03, 0.005}, {0.03, 0.06, 0.06, 0.02}},
      {"one is its own", {0.003}, {0.003}},
      {"capped at 1", {0.5, 0.6}, {1.0, 1.0}},
      {"ties keep their places", {0.01, 0.01, 0.2}, {0.03, 0.03, 0.2}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    const std::vector<double> adjusted = loopwalk::stats::holm_adjusted(c.p_values);
    ASSERT_EQ(adjusted.size(), c.adjusted.size()) << c.what;
    for (std::size_t index = 0; index < adjusted.size(); ++index) {
      EXPECT_NEAR(adjusted[index], c.adjusted[index], 1e-15) << c.what << ", p-value " << index;
    }
  }
  // 40 rows at p = 0.002 each: marked one by one at 5 %, every one would be;
  // over the run, none is.
  const std::vector<double> many = loopwalk::stats::holm_adjusted(std::vector<double>(40, 0.002));
  EXPECT_TRUE(std::ranges::all_of(many, [](double p) { return p >= 0.05; }));
}

// Each count checked against the sign test itself: at that many pairs, all
// but one past the edge pass Holm's first bar; one pair fewer, they do not.
TEST(FewestPairsFor, LetsAllButOnePairPassTheStrictestBarOfTheTests) {
  const loopwalk::stats::Band band{0.95, 1.05};
  const auto all_but_one_past = [&](int pairs) {
    std::vector<double> ratios(static_cast<std::size_t>(pairs), 1.10);
    ratios.front() = 1.0;
    return loopwalk::stats::sign_test_beyond(ratios, band);
  };
  const struct {
    std::size_t tests;
    int pairs;
  } cases[] = {{0, 9}, {1, 9}, {30, 15}, {120, 17}, {600, 19}};
  for (const auto& c : cases) {
    const int pairs = loopwalk::stats::fewest_pairs_for(c.tests, 0.05);
    EXPECT_EQ(pairs, c.pairs) << c.tests << " tests";
    const double bar = 0.05 / static_cast<double>(std::max<std::size_t>(c.tests, 1));
    EXPECT_LT(all_but_one_past(pairs), bar) << c.tests << " tests";
    EXPECT_GE(all_but_one_past(pairs - 1), bar) << c.tests << " tests";
  }
}

TEST(SignTestBeyond, CountsThePairsPastEachEdgeAgainstOneHalf) {
  const loopwalk::stats::Band band{0.95, 1.05};
  const auto at = [](double ratio, int count) { return std::vector<double>(static_cast<std::size_t>(count), ratio); };
  const auto joined = [](std::vector<double> first, const std::vector<double>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
  };
  struct Case {
    const char* what;
    std::vector<double> ratios;
    double p_value;
  };
  const Case cases[] = {
      {"12 of 12 past the upper edge", at(1.10, 12), 2.0 / 4096},
      {"11 of 12 past it", joined(at(1.10, 11), at(1.0, 1)), 2.0 * 13 / 4096},
      {"12 of 12 past the lower edge", at(0.90, 12), 2.0 / 4096},
      {"on the edge is within", at(1.05, 12), 1.0},
      {"all within", at(1.01, 12), 1.0},
      {"6 of 12 past: as likely as not", joined(at(1.10, 6), at(1.0, 6)), 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(loopwalk::stats::sign_test_beyond(c.ratios, band), c.p_value, 1e-12) << c.what;
  }
}

TEST(BootstrapRatioTest, TestsTheBandFromTheIntervalsOwnResamples) {
  const std::vector<double> base{1.00, 1.02, 0.98, 1.01, 0.99, 1.03, 1.00, 0.97};
  const std::vector<double> slower{1.20, 1.23, 1.18, 1.22, 1.19, 1.25, 1.21, 1.17};
  const loopwalk::stats::Band band{0.95, 1.05};
  const auto test = loopwalk::stats::bootstrap_ratio_test(base, slower, band, 42, 2000);
  const auto interval = loopwalk::stats::bootstrap_median_ratio(base, slower, 42, 2000);
  EXPECT_EQ(test.ratio.low, interval.low) << "the same resamples as the interval";
  EXPECT_EQ(test.ratio.high, interval.high);
  // No resample reaches back within 5 %: the smallest p-value 2000 resamples can give.
  EXPECT_DOUBLE_EQ(test.p_beyond, 2.0 / 2001);
  EXPECT_DOUBLE_EQ(loopwalk::stats::bootstrap_ratio_test(base, base, band, 42).p_beyond, 1.0);
  // 20 % slower is past a 5 % band, not past a 30 % one.
  EXPECT_DOUBLE_EQ(loopwalk::stats::bootstrap_ratio_test(base, slower, {0.7, 1.3}, 42, 2000).p_beyond, 1.0);
}

TEST(GeometricMean, TakesTheMeanOfTheLogarithms) {
  const loopwalk::stats::GeometricMean two = loopwalk::stats::geometric_mean({2, 8});
  EXPECT_DOUBLE_EQ(two.value, 4);
  ASSERT_TRUE(two.interval);
  // One degree of freedom: t = 12.706, standard error ln 4 / 2.
  EXPECT_NEAR(two.interval->low, 0.0005986498340103301, 1e-15);
  EXPECT_NEAR(two.interval->high, 26726.809381732674, 1e-8);

  const loopwalk::stats::GeometricMean same = loopwalk::stats::geometric_mean({1.1, 1.1, 1.1});
  EXPECT_DOUBLE_EQ(same.value, 1.1);
  EXPECT_DOUBLE_EQ(same.interval->low, 1.1);
  EXPECT_DOUBLE_EQ(same.interval->high, 1.1);

  const loopwalk::stats::GeometricMean one = loopwalk::stats::geometric_mean({0.8});
  EXPECT_DOUBLE_EQ(one.value, 0.8);
  // One ratio shows no spread, so the mean stands without an interval; callers must check before
  // reading one.
  EXPECT_FALSE(one.interval);
}

TEST(GeometricMean, NarrowsWithManyRatios) {
  // 40 ratios alternating 0.9 and 1.1: beyond the table of t-quantiles.
  std::vector<double> ratios;
  ratios.reserve(40);
  for (int i = 0; i < 40; ++i) {
    ratios.push_back(i % 2 == 0 ? 0.9 : 1.1);
  }
  const loopwalk::stats::GeometricMean mean = loopwalk::stats::geometric_mean(ratios);
  // The logarithms of 0.9 and 1.1 add up to ln 0.99, so the mean logarithm is half of that. All 40
  // lie at the same distance from it, which makes the spread that distance times sqrt(40 / 39).
  const double centre = std::log(0.99) / 2;
  const double spread = std::abs(std::log(1.1) - centre) * std::sqrt(40.0 / 39);
  const double half_width = 2.0227 * spread / std::sqrt(40.0); // t(39) = 2.0227
  EXPECT_NEAR(mean.value, std::sqrt(0.99), 1e-12);
  // The tolerance is wider than for the mean because the t-quantile is rounded: an error of 0.001
  // in it moves an end by about 0.000016.
  EXPECT_NEAR(mean.interval->low, std::exp(centre - half_width), 1e-4);
  EXPECT_NEAR(mean.interval->high, std::exp(centre + half_width), 1e-4);
}



TEST(BlockMedianInterval, SpansTheBlocksSpreadByStudentsT) {
  // Log medians 0, 0.1 and -0.1: standard deviation 0.1, t(2) = 4.303.
  const double half_width = 4.303 * 0.1 / std::sqrt(3.0);
  const auto spread = loopwalk::stats::block_median_interval({{1.0}, {std::exp(0.1)}, {std::exp(-0.1)}});
  EXPECT_TRUE(spread.reached);
  EXPECT_NEAR(spread.low, std::exp(-half_width), 1e-12);
  EXPECT_NEAR(spread.high, std::exp(half_width), 1e-12);
  EXPECT_DOUBLE_EQ(spread.coverage, 0.95);
  // Blocks that agree leave the interval of all the samples together:
  // [x(2), x(8)] of nine.
  const auto agreeing = loopwalk::stats::block_median_interval({{1, 2, 3}, {3, 1, 2}, {2, 3, 1}});
  EXPECT_TRUE(agreeing.reached);
  EXPECT_DOUBLE_EQ(agreeing.low, 1);
  EXPECT_DOUBLE_EQ(agreeing.high, 3);
  // One block says nothing of the spread between blocks.
  const auto alone = loopwalk::stats::block_median_interval({one_to(10)});
  EXPECT_FALSE(alone.reached);
  EXPECT_DOUBLE_EQ(alone.low, 2);
  EXPECT_DOUBLE_EQ(alone.high, 9);
}

// Synthetic invocations with a known invocation effect: the set-up moves
// all ratios of a block by a factor exp(N(0, between)), and every pair
// scatters by exp(N(0, within)) around its block. A run that draws its
// set-up afresh in every block draws the effect anew in each; one that
// does not keeps a single draw for all its blocks.
struct Invocation {
  std::vector<std::vector<double>> blocks;
  std::vector<double> pooled;
  double median = 0;
};

struct Model {
  double between = 0;
  double within = 0;
  int blocks = 0;
  int per_block = 0;
};

Invocation invocation(std::mt19937_64& engine, const Model& model, bool redrawn) {
  std::normal_distribution<double> normal;
  Invocation drawn;
  double set_up = model.between * normal(engine);
  for (int block = 0; block < model.blocks; ++block) {
    set_up = redrawn ? model.between * normal(engine) : set_up;
    std::vector<double>& ratios = drawn.blocks.emplace_back();
    for (int pair = 0; pair < model.per_block; ++pair) {
      ratios.push_back(std::exp(set_up + model.within * normal(engine)));
    }
    drawn.pooled.insert(drawn.pooled.end(), ratios.begin(), ratios.end());
  }
  drawn.median = loopwalk::stats::median(drawn.pooled);
  return drawn;
}

// How often the first of five invocations' intervals holds the median of
// the five medians, and how often the second invocation's median.
struct Coverage {
  double of_median_of_five = 0;
  double of_next = 0;
};

template <typename IntervalOf>
Coverage coverage(const Model& model, bool redrawn, IntervalOf interval_of) {
  std::mt19937_64 engine(2013); // NOLINT(cert-msc32-c,cert-msc51-cpp): the same synthetic runs every time
  constexpr int trials = 400;
  int of_five = 0;
  int of_next = 0;
  for (int trial = 0; trial < trials; ++trial) {
    std::vector<Invocation> five;
    std::vector<double> medians;
    for (int run = 0; run < 5; ++run) {
      five.push_back(invocation(engine, model, redrawn));
      medians.push_back(five.back().median);
    }
    const loopwalk::stats::MedianInterval interval = interval_of(five[0]);
    const auto holds = [&](double value) { return interval.low <= value && value <= interval.high; };
    of_five += holds(loopwalk::stats::median(medians)) ? 1 : 0;
    of_next += holds(five[1].median) ? 1 : 0;
  }
  return {of_five / double{trials}, of_next / double{trials}};
}

// The runner's blocks against the fault they mend: an invocation effect
// that stays fixed through a run escapes the interval of its pooled pairs,
// while blocks that each draw it afresh give an interval that holds the
// median of five invocations as the done-criterion of a shared machine asks
// (90 %), and the very next invocation's median in most cases; as a 95 %
// interval of the median over invocations, not a prediction of one
// invocation, it holds that in about 85-90 %.
TEST(BlockMedianInterval, HoldsWhatOtherInvocationsSeeWhereThePairsAloneDoNot) {
  const auto over_blocks = [](const Invocation& run) { return loopwalk::stats::block_median_interval(run.blocks); };
  const auto over_pairs = [](const Invocation& run) { return loopwalk::stats::median_interval(run.pooled); };
  const Model models[] = {{0.01, 0.02, 8, 2}, {0.01, 0.05, 8, 2}, {0.02, 0.01, 8, 2},
                          {0.01, 0.02, 8, 6}, {0.01, 0.02, 5, 2}, {0.0, 0.03, 8, 2},
                          {0.015, 0.015, 8, 4}};
  for (const Model& model : models) {
    SCOPED_TRACE(testing::Message() << "between " << model.between << ", within " << model.within << ", "
                                    << model.blocks << " blocks of " << model.per_block);
    const Coverage blocks = coverage(model, true, over_blocks);
    EXPECT_GE(blocks.of_median_of_five, 0.93);
    EXPECT_GE(blocks.of_next, 0.8);
    if (model.between >= model.within) {
      EXPECT_LT(coverage(model, false, over_pairs).of_median_of_five, 0.8);
    }
  }
}

} // namespace
