/*
 * Lays out a set of measured limits as text: a heading from the provenance, then an aligned table
 * for each speed state. limits_table writes the heading and calls state_table for each state,
 * which collects its lines through figure_row. The number of decimals is chosen line by line from
 * the size of the value.
 */
#include "driver/report/limits_table.hpp"

#include "driver/base/number_text.hpp"
#include "driver/base/text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>

namespace loopwalk::report {

namespace {

// Three significant digits of the value, and its interval to the same
// place: the intervals are a few per cent wide, so more digits say nothing.
int digits_for(double value) {
  // Written as a negation so that NaN is caught along with zero and negative values; log10 gives
  // no usable digit count for these or for infinity.
  if (!(value > 0) || !std::isfinite(value)) {
    return 3;
  }
  // For 0.25 the floor of log10 is -1, which gives 3 decimals: 0.250. For 42.7 it is 1, which
  // gives 1 decimal. From 1000 up the count would turn negative and is held at 0, so whole numbers
  // keep all their digits.
  return std::clamp(2 - static_cast<int>(std::floor(std::log10(value))), 0, 6);
}

std::vector<std::string> figure_row(std::string name, const stats::Estimate& estimate, std::string unit) {
  const int digits = digits_for(estimate.value);
  return {std::move(name), fixed_text(estimate.value, digits),
          fixed_text(estimate.low, digits) + " - " + fixed_text(estimate.high, digits), std::move(unit)};
}

std::string state_table(const MachineLimits& limits) {
  std::vector<std::vector<std::string>> rows{
      figure_row("dependent double add", limits.add_latency_ns, "ns"),
      figure_row("independent integer add", limits.scalar_op_ns, "ns"),
      figure_row("byte compare and its use", limits.compare_ns, "ns"),
      figure_row("scalar store to L1", limits.store_ns, "ns"),
      figure_row("taken branch", limits.taken_branch_ns, "ns"),
      figure_row("not-taken branch", limits.not_taken_branch_ns, "ns"),
      figure_row("mispredicted branch, extra", limits.mispredicted_branch_ns, "ns"),
      figure_row("first touch of a 4 KiB page", limits.page_first_touch_ns, "ns"),
  };
  for (const LevelBandwidth& level : limits.levels) {
    const std::string where = fmt::format("{} ({})", level_name(level.level), byte_size_text(level.stream_bytes));
    // A byte per nanosecond is 10^9 bytes per second, so the figures stand as GB/s without
    // conversion.
    rows.push_back(figure_row(where + " load", level.load_bytes_per_ns, "GB/s"));
    rows.push_back(figure_row(where + " store", level.store_bytes_per_ns, "GB/s"));
    rows.push_back(figure_row(where + " copy, read + written", level.copy_bytes_per_ns, "GB/s"));
  }
  // The columns are in the order in which figure_row fills its four cells; change both together.
  constexpr std::array<TextColumn, 4> columns{{{"limit"}, {"value", true}, {"95 % interval", true}, {"unit"}}};
  return aligned_table(columns, rows);
}

} // namespace

std::string limits_table(const MachineLimitsSet& limits) {
  const LimitsProvenance& provenance = limits.provenance;
  // A negative processor number stands for a run that was not pinned.
  const std::string where =
      provenance.processor >= 0 ? fmt::format("on processor {}", provenance.processor) : std::string("unpinned");
  std::string text = fmt::format("Limits of one core of {} ({}), measured {} at {}\n", escaped(provenance.cpu_model),
                                 escaped(provenance.host), where, escaped(provenance.date));
  for (const MachineLimits& state : limits.states) {
    text += fmt::format("\nspeed state: {}\n", escaped(state.speed_state));
    text += state_table(state);
  }
  return text;
}

} // namespace loopwalk::report
