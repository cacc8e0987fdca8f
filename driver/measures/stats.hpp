// Statistics of timing samples: pure functions on numbers. They know nothing
// of processes, rows or tables; samples are seconds by convention, but no
// function depends on the unit.
#pragma once

#include "driver/measures/estimate.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace loopwalk::stats {

// The middle value, or the mean of the middle two for an even count.
// Requires at least one value.
double median(std::vector<double> values);

// The p-quantile, 0 <= p <= 1, by linear interpolation between the order
// statistics at position p * (n - 1) of the sorted values: the default method
// of R and NumPy, so that figures can be checked with either. Requires at
// least one value.
double quantile(std::vector<double> values, double p);

struct Quartiles {
  double lower = 0; // the 0.25-quantile
  double median = 0;
  double upper = 0; // the 0.75-quantile
};

Quartiles quartiles(std::vector<double> values);

// An interval of two sample values that holds the median of the sampled
// distribution with probability `coverage`, whatever that distribution is:
// [x(j), x(n+1-j)] of the sorted values x(1..n), which misses the median
// only when fewer than j samples fall on one side of it, a binomial(n, 1/2)
// event. j is the largest index that still gives the level asked for.
struct MedianInterval {
  double low = 0;
  double high = 0;
  double coverage = 0; // the probability this interval achieves
  bool reached = false; // coverage >= the level asked for
};

// With too few samples for the level (fewer than 6 for 95 %), the widest
// interval, [min, max], with its lower coverage 1 - 2^(1-n) and `reached`
// false: 0.9375 for 5 samples, 0 for a single one.
MedianInterval median_interval(std::vector<double> values, double level = 0.95);

// Samples beyond Tukey's fences, below Q1 - 1.5 IQR or above Q3 + 1.5 IQR,
// from the quartiles above. The rule uses the same quartiles a reader sees in
// the table, so a count can be checked by eye, and it stays put when up to a
// quarter of the samples are wild; median +- k MAD collapses to the median
// itself whenever more than half the samples are equal, as tick-rounded
// times often are.
struct Outliers {
  int low = 0;  // faster than the lower fence
  int high = 0; // slower than the upper fence: interruptions, migrations
  int total() const { return low + high; }
};

Outliers tukey_outliers(const std::vector<double>& values);

// The arithmetic mean of a non-empty set.
double mean(const std::vector<double>& values);

// The sample standard deviation (divisor n - 1); nothing for fewer than two
// values, where it is undefined.
std::optional<double> standard_deviation(const std::vector<double>& values);

// The sample standard deviation over the mean; nothing for fewer than two
// values or a zero mean.
std::optional<double> coefficient_of_variation(const std::vector<double>& values);

// (max - min) / median of values that should agree, such as one row's
// medians of separate rounds; 0 for a single value. Requires a non-zero
// median.
double relative_spread(std::vector<double> values);

// How fast each round ran compared with the others. samples_by_row[r][k] is
// row r's sample of round k; a row that stopped early has fewer samples. A
// round's factor is the median, over the rows run in it, of the row's sample
// divided by the row's median: 1.05 is a round that ran 5 % slower than
// usual. A machine that drifts or switches between two speeds shows as a
// spread of these factors, which no single row's figures can tell from noise.
std::vector<double> round_factors(const std::vector<std::vector<double>>& samples_by_row);

// Two speed modes in one set of times, such as a row's processor times on a
// machine whose processors switch between a fast and a slow state. The
// times are split in two where the squared deviations of their logarithms
// from each group's mean add up to the least (the best two-group split of
// the log times). The groups count as two modes when there are at least
// `fewest_for_modes` times, each group holds at least 3 of them and 5 %,
// the fastest slow time is at least 10 % above the slowest fast one (an
// empty gap between the groups) and the groups' medians are at least 20 %
// apart. A spread-out single mode has no such gap; one or two slow
// outliers are not a group.
struct Mode {
  double low = 0;
  double high = 0;
  int count = 0;
};

struct Modes {
  Mode fast;
  Mode slow;

  // Whether a time outside the set belongs with the fast ones: below the
  // middle of the gap (in ratio).
  bool is_fast(double value) const { return value < std::sqrt(fast.high * slow.low); }
};

inline constexpr std::size_t fewest_for_modes = 10;

std::optional<Modes> two_modes(std::vector<double> values);

// Everything the results keep about one row's samples.
struct Summary {
  int count = 0;
  double median = 0;
  MedianInterval interval;
  Quartiles quartiles;
  double min = 0;
  double max = 0;
  Outliers outliers;
  std::optional<double> cv;
};

// Requires at least one value.
Summary summarize(const std::vector<double>& values);

// One figure of every sample, in their order: what the statistics take.
template <typename Sample, typename Figure>
std::vector<double> values_of(const std::vector<Sample>& samples, Figure figure) {
  std::vector<double> values;
  values.reserve(samples.size());
  for (const Sample& sample : samples) {
    values.push_back(std::invoke(figure, sample));
  }
  return values;
}

// A row's median and its interval as an estimate.
Estimate median_estimate(const Summary& summary);

// whole - part, e.g. a row's time less its program's start-up. The two are
// measured independently, so each side of the result combines the distances
// of the two intervals on the opposite sides in quadrature: the low end from
// whole's low distance and part's high one.
Estimate difference(const Estimate& whole, const Estimate& part);

// The estimate times a positive factor, e.g. seconds to nanoseconds per step.
Estimate scaled(const Estimate& estimate, double factor);

// numerator / denominator of two independent positive estimates, e.g. two
// files' medians: their logarithms' difference as above, taken back by exp.
Estimate quotient(const Estimate& numerator, const Estimate& denominator);

// Values taken in rounds, in lists by block: value k's round is rounds[k],
// and a block holds rounds_per_block rounds. One list per block that has
// any, in order. Requires as many rounds as values, none below 0, and
// rounds_per_block >= 1.
std::vector<std::vector<double>> in_blocks(const std::vector<double>& values, const std::vector<int>& rounds,
                                           int rounds_per_block);

// A median over invocations, from samples taken in blocks: each block drew
// afresh what stays fixed within one invocation of the programs but differs
// between invocations (their files' copy, their environment's size, the
// time), so that its samples' median varies as another invocation's would.
// The interval is centred on the median of all samples, its half-width on
// the log scale Student's t (95 %, blocks - 1 degrees of freedom) times the
// standard error of the mean of the blocks' log medians; it is never
// narrower than the distribution-free interval of all samples together.
// Needs two blocks or more; with one, that interval alone, `reached` false.
// Requires every block non-empty and every sample positive.
MedianInterval block_median_interval(const std::vector<std::vector<double>>& blocks);

// When to stop timing a row: after at least min_runs, once the median's
// interval reaches the level and its half-width is within `precision` of the
// median; never beyond max_runs; and no further run when the next one would
// end past the time budget. A row with a ratio to its family's baseline aims
// at the ratio instead: the same rule on its pairs' ratios, with
// `ratio_precision` as the target.
struct StoppingRule {
  int min_runs = 6;                         // the fewest whose interval reaches 95 %
  // Quick rows may need many runs: on a shared machine a ratio's pairs
  // scatter by 4-11 %, so its interval reaches 2.5 % after 20-110 pairs.
  int max_runs = 100;
  double precision = 0.02;                  // target half-width over the median
  double ratio_precision = 0.025;           // the same for a ratio's interval
  // Seconds; none: no limit. What keeps slow rows, and the whole run, short.
  std::optional<double> time_budget = 8.0;
  double level = 0.95;
  // Rounds go in blocks of rounds_per_block, each drawing afresh what moves
  // the figures between invocations; rows stop only at a block's end, and
  // not before min_blocks blocks, since a ratio's interval is formed over
  // blocks and Student's t falls steeply up to about eight of them.
  int rounds_per_block = 2;
  int min_blocks = 8;

  // The rule a row with a ratio stops by, on its pairs' ratios.
  StoppingRule aimed_at_ratios() const;
  // The counted runs every row gets at least: min_runs, in min_blocks blocks.
  int fewest_runs() const { return std::max(min_runs, min_blocks * rounds_per_block); }
};

// Whether an interval reached the level and its half-width is within
// `precision` of the median: the target every stopping rule aims at, and
// what the results mark a row or ratio by when it missed it.
bool within_target(const MedianInterval& interval, double median, double precision);

enum class StopReason {
  none,        // keep going
  precise,     // the interval is as narrow as asked
  max_runs,    // the run limit is reached
  time_budget, // the next run would not fit in the time left
};

struct StopDecision {
  bool stop = false;
  StopReason reason = StopReason::none;
  std::optional<double> relative_half_width; // of the interval, once it reaches the level
};

// `elapsed` is the time the row's runs have taken so far and `next_run` how
// long its next one will take (the median of its runs so far), in the units
// of the time budget; the samples may be of another figure, such as ratios.
StopDecision decide_stop(const std::vector<double>& samples, const StoppingRule& rule, double elapsed,
                         double next_run);

// The same rule judged at a block's end on the samples of each block so far:
// the interval is block_median_interval's, there are at least min_blocks
// blocks before the interval or the budget stop a row, and the budget asks
// whether a whole next block (rounds_per_block runs of `next_run`) fits.
StopDecision decide_stop_in_blocks(const std::vector<std::vector<double>>& blocks, const StoppingRule& rule,
                                   double elapsed, double next_run);

// A few words for the reason, e.g. "interval within the target".
std::string_view describe(StopReason reason);

// The edges of a band of ratios around 1 that count as no change, e.g.
// [0.95, 1.05] for a 5 % threshold.
struct Band {
  double low = 1;
  double high = 1;
};

// The two-sided p-value of "the ratio lies within the band": twice the
// smaller of its two one-sided tails, at most 1. Small, the ratio surely
// lies beyond one of the band's edges.
//
// sign_test_beyond takes the ratios of pairs and tests their median: under
// the hypothesis that it sits on an edge, each ratio falls past that edge
// with probability one half, so the count past it is binomial (n, 1/2); a
// ratio on an edge counts as within. Exact, and free of any distribution.
// Requires at least one ratio.
double sign_test_beyond(const std::vector<double>& ratios, Band band);

// The same p-value read off a ratio's 95 % interval, taken as a normal one
// on the log scale: the side of the interval that faces an edge, over 1.96,
// is the standard error toward it. So the interval lies wholly past an edge
// exactly when p < 0.05, and the test says no more than the interval does.
// Requires a positive ratio and interval.
double interval_test_beyond(const Estimate& ratio, Band band);

// median(other) / median(base) with a percentile bootstrap interval at
// `level`, and from the same resamples the p-value that the ratio lies
// within the band: a tail is (1 + the resampled ratios on the band's side of
// its edge) / (resamples + 1), so it is never 0 and its resolution is set by
// the resamples.
struct RatioTest {
  Estimate ratio;
  double p_beyond = 1;
};

RatioTest bootstrap_ratio_test(const std::vector<double>& base, const std::vector<double>& other, Band band,
                               std::uint64_t seed, int resamples = 10000, double level = 0.95);

// The fewest pairs at which the sign test can pass Holm's strictest bar,
// level / tests, with every ratio but one past the edge: that p-value is
// 2 (n + 1) / 2^n for n pairs. Fewer, a real change of the row whose test
// is adjusted first could never be marked.
int fewest_pairs_for(std::size_t tests, double level);

// Holm's step-down adjustment of m p-values, returned in the order given:
// the k-th smallest times (m - k + 1), raised to the largest adjusted before
// it, at most 1. Rejecting each hypothesis whose adjusted p-value is below
// alpha keeps the chance of rejecting any true one at most alpha, whatever
// the others are and however they depend on each other.
std::vector<double> holm_adjusted(const std::vector<double>& p_values);

// median(other) / median(base) with a percentile bootstrap interval at
// `level`: each resample draws both samples again with replacement, using
// the seeded draws of driver/measures/seeded.hpp, so a seed reproduces the interval.
// Requires both samples non-empty and a positive base median.
Estimate bootstrap_median_ratio(const std::vector<double>& base, const std::vector<double>& other,
                                std::uint64_t seed, int resamples = 2000, double level = 0.95);

// The geometric mean of positive ratios with a 95 % Student-t interval of the
// mean of their logarithms, taken back by exp: how consistently the rows move
// together. No interval for fewer than two ratios.
struct Bounds {
  double low = 0;
  double high = 0;
};

struct GeometricMean {
  double value = 0;
  std::optional<Bounds> interval;
};

GeometricMean geometric_mean(const std::vector<double>& ratios);

} // namespace loopwalk::stats
