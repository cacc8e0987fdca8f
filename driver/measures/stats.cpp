/*
 * Computes medians, intervals, tests and stopping decisions from plain lists of numbers, keeping
 * no state between calls. Most order statistics sort a private copy and read it through the two
 * `_of_sorted` helpers. Intervals for a median come from binomial counts, from Student's t over
 * block medians, or from bootstrap resamples, and the stopping rules compare their half-width with
 * a target. Ratios are mostly handled as logarithms, so that division becomes subtraction and
 * errors are symmetric as factors. Empty input is largely a precondition checked by assert, which
 * a build with NDEBUG drops.
 */
#include "driver/measures/stats.hpp"

#include "driver/measures/seeded.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <numeric>

namespace loopwalk::stats {

namespace {

// Takes its argument by value, so the caller's samples keep their order; callers that own their
// copy move it in.
std::vector<double> sorted(std::vector<double> values) {
  std::ranges::sort(values);
  return values;
}

double median_of_sorted(const std::vector<double>& values) {
  assert(!values.empty());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double quantile_of_sorted(const std::vector<double>& values, double p) {
  assert(!values.empty() && p >= 0 && p <= 1);
  const double position = p * static_cast<double>(values.size() - 1);
  const auto below = static_cast<std::size_t>(std::floor(position));
  // At p = 1 the position is the last index, so the upper neighbour is clamped to stay inside the
  // list.
  const std::size_t above = std::min(below + 1, values.size() - 1);
  const double fraction = position - static_cast<double>(below);
  return values[below] + fraction * (values[above] - values[below]);
}

// P(B <= k) for B ~ binomial(n, 1/2), through logarithms so that large n
// does not underflow 2^-n.
double binomial_half_cdf(std::size_t n, std::size_t k) {
  const auto count = static_cast<double>(n);
  double total = 0;
  for (std::size_t i = 0; i <= k; ++i) {
    const auto index = static_cast<double>(i);
    // Each term is the binomial coefficient times 2^-n, with lgamma(x + 1) standing for log(x!).
    // Only the finished term leaves the log scale.
    total += std::exp(std::lgamma(count + 1) - std::lgamma(index + 1) -
                      std::lgamma(count - index + 1) - count * std::log(2.0));
  }
  // Rounding in the sum can carry it slightly past 1, which no probability may be.
  return std::min(total, 1.0);
}

// The 0.975-quantile of the standard normal distribution.
constexpr double normal_975 = 1.959964;

// The 0.975-quantile of Student's t with `freedom` degrees of freedom: a
// table up to 30, then the Cornish-Fisher expansion around the normal
// quantile, within 1e-4 beyond.
double student_t_975(std::size_t freedom) {
  constexpr std::array<double, 30> table{
      12.706, 4.303, 3.182, 2.776, 2.571, 2.447, 2.365, 2.306, 2.262, 2.228,
      2.201,  2.179, 2.160, 2.145, 2.131, 2.120, 2.110, 2.101, 2.093, 2.086,
      2.080,  2.074, 2.069, 2.064, 2.060, 2.056, 2.052, 2.048, 2.045, 2.042};
  assert(freedom >= 1);
  if (freedom <= table.size()) {
    // Entry 0 holds one degree of freedom, hence the shift by one.
    return table[freedom - 1];
  }
  const double z = normal_975;
  const auto df = static_cast<double>(freedom);
  // Two correction terms in 1/df and 1/df^2 widen the normal quantile: 40 degrees of freedom give
  // about 2.021 against 1.96.
  return z + (z * z * z + z) / (4 * df) +
         (5 * std::pow(z, 5) + 16 * z * z * z + 3 * z) / (96 * df * df);
}

std::vector<double> resampled(const std::vector<double>& values, SeededDraws& draws) {
  std::vector<double> drawn(values.size());
  for (double& value : drawn) {
    // Draws with replacement: a value may come up several times or not at all, and the resample
    // keeps the size of the original.
    value = values[draws.below(values.size())];
  }
  return drawn;
}

// The squared deviations from their mean of the values [first, last), from
// the running sums of the values and of their squares.
double squared_deviations(const std::vector<double>& prefix_sums, const std::vector<double>& prefix_squares,
                          std::size_t first, std::size_t last) {
  const auto values = static_cast<double>(last - first);
  const double sum = prefix_sums[last] - prefix_sums[first];
  // Uses sum of squares minus (sum)^2 / n, so any range costs constant time once the running sums
  // exist. The range must not be empty, since its length is the divisor.
  return prefix_squares[last] - prefix_squares[first] - sum * sum / values;
}

} // namespace

std::optional<Modes> two_modes(std::vector<double> values) {
  // Zero and negative times have no logarithm, so a single one rules the split out.
  if (values.size() < fewest_for_modes || std::ranges::any_of(values, [](double value) { return value <= 0; })) {
    return std::nullopt;
  }
  // In sorted order a split into two groups is just one cut position, so trying each cut covers
  // the candidates.
  std::ranges::sort(values);
  // Running sums from 0, one entry more than the values.
  std::vector<double> sums(1, 0.0);
  std::vector<double> squares(1, 0.0);
  for (const double value : values) {
    const double log_value = std::log(value);
    sums.push_back(sums.back() + log_value);
    squares.push_back(squares.back() + log_value * log_value);
  }
  const std::size_t count = values.size();
  // The larger of 3 and 5 % of the count rounded up: 60 values give 3, 61 give 4. With at least 10
  // values the loop below therefore has a cut to try.
  const auto fewest = std::max<std::size_t>(3, (count * 5 + 99) / 100);
  std::size_t split = 0;
  double least = 0;
  // first_slow is the index of the first slow value; both bounds leave at least `fewest` values on
  // either side.
  for (std::size_t first_slow = fewest; first_slow + fewest <= count; ++first_slow) {
    const double within = squared_deviations(sums, squares, 0, first_slow) +
                          squared_deviations(sums, squares, first_slow, count);
    // A split of 0 means none has been tried yet, as real cuts start at `fewest`. The strict
    // comparison keeps the earliest of equally good cuts.
    if (split == 0 || within < least) {
      split = first_slow;
      least = within;
    }
  }
  const std::vector<double> fast(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(split));
  const std::vector<double> slow(values.begin() + static_cast<std::ptrdiff_t>(split), values.end());
  // A best cut exists even for a single mode, so it counts only if the gap and the medians are
  // wide enough apart. Groups ending at 10 and starting at 10.5 fail, because 10.5 is below 11.
  if (slow.front() < 1.1 * fast.back() || median_of_sorted(slow) < 1.2 * median_of_sorted(fast)) {
    return std::nullopt;
  }
  return Modes{{fast.front(), fast.back(), static_cast<int>(fast.size())},
               {slow.front(), slow.back(), static_cast<int>(slow.size())}};
}

double median(std::vector<double> values) { return median_of_sorted(sorted(std::move(values))); }

double quantile(std::vector<double> values, double p) {
  return quantile_of_sorted(sorted(std::move(values)), p);
}

Quartiles quartiles(std::vector<double> values) {
  const std::vector<double> in_order = sorted(std::move(values));
  return {quantile_of_sorted(in_order, 0.25), median_of_sorted(in_order),
          quantile_of_sorted(in_order, 0.75)};
}

// Starts from [min, max] and moves both ends inward one order statistic at a time while the
// coverage still meets the level. For 9 values at 0.95, j = 2 covers 0.961 and j = 3 only 0.820,
// so the result is the 2nd to the 8th value.
MedianInterval median_interval(std::vector<double> values, double level) {
  const std::vector<double> in_order = sorted(std::move(values));
  assert(!in_order.empty());
  const std::size_t n = in_order.size();
  // coverage(j) = 1 - 2 P(B <= j - 1), falling as j grows; the widest
  // interval, j = 1, is [min, max].
  const auto coverage = [n](std::size_t j) { return 1 - 2 * binomial_half_cdf(n, j - 1); };
  std::size_t j = 1;
  // The bound (n + 1) / 2 keeps the lower end from crossing the upper one.
  while (j + 1 <= (n + 1) / 2 && coverage(j + 1) >= level) {
    ++j;
  }
  // A single value has coverage 0, and rounding must not turn that negative.
  const double achieved = std::max(0.0, coverage(j));
  return {in_order[j - 1], in_order[n - j], achieved, achieved >= level};
}

// Quartiles of 10 and 14 put the fences at 4 and 20. A value exactly on a fence is not counted.
Outliers tukey_outliers(const std::vector<double>& values) {
  const Quartiles q = quartiles(values);
  const double reach = 1.5 * (q.upper - q.lower);
  Outliers outliers;
  for (const double value : values) {
    outliers.low += value < q.lower - reach ? 1 : 0;
    outliers.high += value > q.upper + reach ? 1 : 0;
  }
  return outliers;
}

double mean(const std::vector<double>& values) {
  assert(!values.empty());
  return std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
}

std::optional<double> standard_deviation(const std::vector<double>& values) {
  if (values.size() < 2) {
    return std::nullopt;
  }
  const double centre = mean(values);
  double squares = 0;
  for (const double value : values) {
    squares += (value - centre) * (value - centre);
  }
  return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

std::optional<double> coefficient_of_variation(const std::vector<double>& values) {
  const std::optional<double> deviation = standard_deviation(values);
  if (!deviation || mean(values) == 0) {
    return std::nullopt;
  }
  // The absolute value keeps the result non-negative when the mean is below zero.
  return *deviation / std::abs(mean(values));
}

double relative_spread(std::vector<double> values) {
  const std::vector<double> in_order = sorted(std::move(values));
  assert(!in_order.empty());
  return (in_order.back() - in_order.front()) / median_of_sorted(in_order);
}

// Dividing by each row's own median makes fast and slow rows comparable before they are pooled by
// round. A row of 10, 10, 12 contributes 1, 1 and 1.2 to its three rounds.
std::vector<double> round_factors(const std::vector<std::vector<double>>& samples_by_row) {
  std::vector<std::vector<double>> by_round;
  for (const std::vector<double>& row : samples_by_row) {
    if (row.empty()) {
      continue;
    }
    const double typical = median(row);
    // The list grows to the longest row; a shorter row adds nothing to the rounds it did not run
    // in.
    if (by_round.size() < row.size()) {
      by_round.resize(row.size());
    }
    for (std::size_t round = 0; round < row.size(); ++round) {
      by_round[round].push_back(row[round] / typical);
    }
  }
  std::vector<double> factors;
  factors.reserve(by_round.size());
  for (std::vector<double>& relative : by_round) {
    factors.push_back(median(std::move(relative)));
  }
  return factors;
}

Summary summarize(const std::vector<double>& values) {
  assert(!values.empty());
  const Quartiles q = quartiles(values);
  const auto [min, max] = std::ranges::minmax(values);
  // The values are positional and must follow the order of Summary's fields.
  return {static_cast<int>(values.size()),
          q.median,
          median_interval(values),
          q,
          min,
          max,
          tukey_outliers(values),
          coefficient_of_variation(values)};
}

Estimate median_estimate(const Summary& summary) {
  return {summary.median, summary.interval.low, summary.interval.high};
}

// Errors combine as the root of summed squares. A whole of 10 in [7, 13] less a part of 5 in [1,
// 9] gives 5, with hypot(3, 4) = 5 on each side, so [0, 10].
Estimate difference(const Estimate& whole, const Estimate& part) {
  const double value = whole.value - part.value;
  const double below = std::hypot(whole.value - whole.low, part.high - part.value);
  const double above = std::hypot(whole.high - whole.value, part.value - part.low);
  return {value, value - below, value + above};
}

Estimate scaled(const Estimate& estimate, double factor) {
  return {estimate.value * factor, estimate.low * factor, estimate.high * factor};
}

// On the log scale a quotient is a difference, so `difference` supplies the interval. All six
// figures must be positive for their logarithms to exist.
Estimate quotient(const Estimate& numerator, const Estimate& denominator) {
  const auto logs = [](const Estimate& estimate) {
    return Estimate{std::log(estimate.value), std::log(estimate.low), std::log(estimate.high)};
  };
  const Estimate log_ratio = difference(logs(numerator), logs(denominator));
  return {std::exp(log_ratio.value), std::exp(log_ratio.low), std::exp(log_ratio.high)};
}

std::vector<std::vector<double>> in_blocks(const std::vector<double>& values, const std::vector<int>& rounds,
                                           int rounds_per_block) {
  assert(values.size() == rounds.size() && rounds_per_block >= 1);
  std::vector<std::vector<double>> blocks;
  for (std::size_t index = 0; index < values.size(); ++index) {
    // Integer division maps rounds to blocks: with 2 rounds per block, rounds 4 and 5 both land in
    // block 2.
    const auto block = static_cast<std::size_t>(rounds[index] / rounds_per_block);
    if (blocks.size() <= block) {
      blocks.resize(block + 1);
    }
    blocks[block].push_back(values[index]);
  }
  // Blocks without values are dropped, so a list's index afterwards need not be its block number.
  // Block medians rely on none being empty.
  std::erase_if(blocks, [](const std::vector<double>& block) { return block.empty(); });
  return blocks;
}

// Treats each block's log median as one observation, so the spread between blocks sets the width.
// The pooled interval serves as a floor under it.
MedianInterval block_median_interval(const std::vector<std::vector<double>>& blocks) {
  assert(!blocks.empty());
  std::vector<double> pooled;
  std::vector<double> log_medians;
  for (const std::vector<double>& block : blocks) {
    assert(!block.empty());
    pooled.insert(pooled.end(), block.begin(), block.end());
    log_medians.push_back(std::log(median(block)));
  }
  MedianInterval interval = median_interval(pooled);
  const std::optional<double> deviation = standard_deviation(log_medians);
  // One block shows no spread between blocks; `reached` is cleared even if the pooled interval met
  // its level, so this interval cannot satisfy a precision target.
  if (!deviation) {
    interval.reached = false;
    return interval;
  }
  const double half_width =
      student_t_975(log_medians.size() - 1) * *deviation / std::sqrt(static_cast<double>(log_medians.size()));
  const double centre = median(std::move(pooled));
  // Taking the outer of both ends keeps the result at least as wide as the pooled interval. The
  // half-width acts as a factor, so the t interval is symmetric in ratio, not in distance.
  interval.low = std::min(interval.low, centre * std::exp(-half_width));
  interval.high = std::max(interval.high, centre * std::exp(half_width));
  interval.coverage = 0.95;
  interval.reached = true;
  return interval;
}

namespace {

double half_width_over_median(const MedianInterval& interval, double median) {
  return (interval.high - interval.low) / 2 / median;
}

} // namespace

// Works on a copy, so the run limits, time budget and block sizes carry over and the original rule
// is unchanged.
StoppingRule StoppingRule::aimed_at_ratios() const {
  StoppingRule rule = *this;
  rule.precision = ratio_precision;
  return rule;
}

// For a median of 100, the interval [98, 102] has a relative half-width of 0.02 and just meets a
// precision of 0.02. The median is checked before it serves as divisor.
bool within_target(const MedianInterval& interval, double median, double precision) {
  return interval.reached && median > 0 && half_width_over_median(interval, median) <= precision;
}

// The order of the checks is the rule: the run limit wins over the minimum, and the minimum over
// precision and time. Without samples the default decision stands, which is to go on.
StopDecision decide_stop(const std::vector<double>& samples, const StoppingRule& rule, double elapsed,
                         double next_run) {
  StopDecision decision;
  const auto runs = static_cast<int>(samples.size());
  if (!samples.empty()) {
    const Summary summary = summarize(samples);
    if (summary.interval.reached && summary.median > 0) {
      decision.relative_half_width = half_width_over_median(summary.interval, summary.median);
    }
    const auto stop_for = [&](StopReason reason) {
      decision.stop = true;
      decision.reason = reason;
    };
    if (runs >= rule.max_runs) {
      stop_for(StopReason::max_runs);
    } else if (runs < rule.min_runs) {
      // never fewer than the minimum, whatever the precision or the time
    } else if (within_target(summary.interval, summary.median, rule.precision)) {
      stop_for(StopReason::precise);
    } else if (rule.time_budget && elapsed + next_run > *rule.time_budget) {
      stop_for(StopReason::time_budget);
    }
  }
  return decision;
}

StopDecision decide_stop_in_blocks(const std::vector<std::vector<double>>& blocks, const StoppingRule& rule,
                                   double elapsed, double next_run) {
  StopDecision decision;
  std::vector<double> pooled;
  for (const std::vector<double>& block : blocks) {
    pooled.insert(pooled.end(), block.begin(), block.end());
  }
  // Leaves before block_median_interval, which requires at least one block.
  if (pooled.empty()) {
    return decision;
  }
  const MedianInterval interval = block_median_interval(blocks);
  const double centre = median(pooled);
  if (interval.reached && centre > 0) {
    decision.relative_half_width = half_width_over_median(interval, centre);
  }
  const auto stop_for = [&](StopReason reason) {
    decision.stop = true;
    decision.reason = reason;
  };
  const auto runs = static_cast<int>(pooled.size());
  // The run limit counts pooled samples, not blocks, and stops the row even when fewer than
  // min_blocks blocks exist.
  if (runs >= rule.max_runs) {
    stop_for(StopReason::max_runs);
  } else if (runs < rule.min_runs || static_cast<int>(blocks.size()) < rule.min_blocks) {
    // never fewer than the minimum, whatever the precision or the time
  } else if (within_target(interval, centre, rule.precision)) {
    // Charges a whole block, since rows stop only at block ends. With 7 s elapsed, 0.6 s per run
    // and 2 rounds per block, 8.2 s exceeds a budget of 8 s.
    stop_for(StopReason::precise);
  } else if (rule.time_budget && elapsed + rule.rounds_per_block * next_run > *rule.time_budget) {
    stop_for(StopReason::time_budget);
  }
  return decision;
}

std::string_view describe(StopReason reason) {
  switch (reason) {
  case StopReason::none:
    return "more runs needed";
  case StopReason::precise:
    return "interval within the target";
  case StopReason::max_runs:
    return "run limit reached";
  case StopReason::time_budget:
    return "time budget spent";
  }
  // Reached only by a value that is none of the enumerators.
  return "unknown";
}

namespace {

// The ratio of the medians of each resample of both samples, in order.
std::vector<double> resampled_ratios(const std::vector<double>& base, const std::vector<double>& other,
                                     std::uint64_t seed, int resamples) {
  assert(!base.empty() && !other.empty() && resamples > 0);
  SeededDraws draws(seed);
  std::vector<double> ratios;
  ratios.reserve(static_cast<std::size_t>(resamples));
  for (int i = 0; i < resamples; ++i) {
    // The base is drawn in a statement of its own, which fixes the order in which the two
    // resamples use up the shared draws. Within one division that order would be unspecified, and
    // a seed might not reproduce the result.
    const double base_median = median(resampled(base, draws));
    ratios.push_back(median(resampled(other, draws)) / base_median);
  }
  return sorted(std::move(ratios));
}

// The value comes from the original samples; only the ends come from the resamples, which must
// already be sorted. A level of 0.95 reads the 0.025 and 0.975 quantiles.
Estimate percentile_estimate(const std::vector<double>& base, const std::vector<double>& other,
                             const std::vector<double>& in_order, double level) {
  const double tail = (1 - level) / 2;
  return {median(other) / median(base), quantile_of_sorted(in_order, tail),
          quantile_of_sorted(in_order, 1 - tail)};
}

double two_sided(double below_tail, double above_tail) { return std::min(1.0, 2 * std::min(below_tail, above_tail)); }

} // namespace

Estimate bootstrap_median_ratio(const std::vector<double>& base, const std::vector<double>& other,
                                std::uint64_t seed, int resamples, double level) {
  return percentile_estimate(base, other, resampled_ratios(base, other, seed, resamples), level);
}

RatioTest bootstrap_ratio_test(const std::vector<double>& base, const std::vector<double>& other, Band band,
                               std::uint64_t seed, int resamples, double level) {
  const std::vector<double> in_order = resampled_ratios(base, other, seed, resamples);
  // Resamples that do not lie past an edge speak for the ratio being within it.
  const auto not_above = static_cast<double>(std::ranges::upper_bound(in_order, band.high) - in_order.begin());
  // The two bounds count ratios equal to an edge as within the band. Adding 1 to count and total
  // keeps a tail above 0: with 10000 resamples the smallest p-value is 2 / 10001.
  const auto not_below = static_cast<double>(in_order.end() - std::ranges::lower_bound(in_order, band.low));
  const double draws = static_cast<double>(in_order.size()) + 1;
  return {percentile_estimate(base, other, in_order, level),
          two_sided((1 + not_above) / draws, (1 + not_below) / draws)};
}

double sign_test_beyond(const std::vector<double>& ratios, Band band) {
  assert(!ratios.empty());
  const std::size_t n = ratios.size();
  const auto above = static_cast<std::size_t>(std::ranges::count_if(ratios, [&](double r) { return r > band.high; }));
  const auto below = static_cast<std::size_t>(std::ranges::count_if(ratios, [&](double r) { return r < band.low; }));
  // P(B >= k) = 1 - P(B <= k - 1), and P(B >= 0) = 1.
  const auto at_least = [n](std::size_t k) { return k == 0 ? 1.0 : 1 - binomial_half_cdf(n, k - 1); };
  // With 9 of 10 ratios above the band, the upper tail is 11 / 1024 and the p-value about 0.021.
  return two_sided(at_least(above), at_least(below));
}

double interval_test_beyond(const Estimate& ratio, Band band) {
  assert(ratio.low > 0 && ratio.value > 0);
  // The chance of a log ratio at least `distance` past the edge it faces,
  // were the ratio on that edge; on the edge, or with no spread, it counts
  // as within.
  const auto tail = [](double distance, double toward_edge) {
    // The distance from the value to the interval's end is 1.96 standard errors, so dividing by
    // that gives one.
    const double error = toward_edge / normal_975;
    if (error <= 0) {
      return distance > 0 ? 0.0 : 1.0;
    }
    // The upper tail of the normal distribution at distance / error, written with erfc to stay
    // accurate when it is tiny.
    return 0.5 * std::erfc(distance / (error * std::numbers::sqrt2));
  };
  const double log_ratio = std::log(ratio.value);
  // The upper edge is faced by the interval's low end and the lower edge by its high end. If the
  // low end sits exactly on band.high, the tail is 0.025 and the p-value 0.05.
  return two_sided(tail(log_ratio - std::log(band.high), log_ratio - std::log(ratio.low)),
                   tail(std::log(band.low) - log_ratio, std::log(ratio.high) - log_ratio));
}

// Counts up until the p-value falls below the bar. For one test at 0.05, 8 pairs give 18 / 256 =
// 0.070 and 9 give 20 / 512 = 0.039, so the answer is 9. Zero tests are treated as one.
int fewest_pairs_for(std::size_t tests, double level) {
  const double bar = level / static_cast<double>(std::max<std::size_t>(tests, 1));
  int pairs = 2;
  while (2.0 * (pairs + 1) / std::ldexp(1.0, pairs) >= bar) {
    ++pairs;
  }
  return pairs;
}

std::vector<double> holm_adjusted(const std::vector<double>& p_values) {
  const std::size_t m = p_values.size();
  std::vector<std::size_t> by_p(m);
  std::iota(by_p.begin(), by_p.end(), std::size_t{0});
  // Sorts indices rather than p-values, so that each result can be written back to its original
  // place.
  std::ranges::stable_sort(by_p, {}, [&](std::size_t index) { return p_values[index]; });
  std::vector<double> adjusted(m);
  double largest = 0;
  for (std::size_t rank = 0; rank < m; ++rank) {
    // The running maximum keeps adjusted values in the order of the raw ones. For 0.01, 0.04, 0.03
    // the products by rank are 0.03, 0.06 and 0.04, and the last is raised to 0.06.
    largest = std::max(largest, std::min(1.0, static_cast<double>(m - rank) * p_values[by_p[rank]]));
    adjusted[by_p[rank]] = largest;
  }
  return adjusted;
}

// Averages logarithms, so opposite changes cancel: ratios of 2 and 0.5 give 1, where their
// arithmetic mean is 1.25.
GeometricMean geometric_mean(const std::vector<double>& ratios) {
  assert(!ratios.empty());
  std::vector<double> logs;
  logs.reserve(ratios.size());
  for (const double ratio : ratios) {
    logs.push_back(std::log(ratio));
  }
  const double centre = mean(logs);
  GeometricMean result{std::exp(centre), std::nullopt};
  if (const std::optional<double> deviation = standard_deviation(logs)) {
    const double half_width =
        student_t_975(logs.size() - 1) * *deviation / std::sqrt(static_cast<double>(logs.size()));
    // The ends are taken back by exp separately, so they lie at equal factors from the mean rather
    // than equal distances.
    result.interval = Bounds{std::exp(centre - half_width), std::exp(centre + half_width)};
  }
  return result;
}

} // namespace loopwalk::stats
