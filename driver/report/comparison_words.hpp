// The words and cells that every writer of a comparison shares: the change,
// the rule and the state of a cell in words, its value and interval as text,
// and the sentences that say how the rows were judged.
#pragma once

#include "driver/model/comparison.hpp"

#include <optional>
#include <string>

namespace loopwalk::report::comparison_words {

// "-" for a program that reads no order.
std::string order_of(const ComparedRow& row);
std::string event_of(const ComparedRow& row);

bool counts(const Comparison& comparison);
// Timed rows show their net ratio beside the ratio; exact counts have no
// start-up to take off.
bool has_net_column(Measure measure);

const char* change_word(Change change, Measure measure);
const char* state_word(CellState state, Measure measure);
const char* rule_word(Rule rule);

// A median in milliseconds, or a count as the whole number it is.
std::string value_text(const Cell& cell, Measure measure);
std::string interval_text(const std::optional<stats::Bounds>& interval);

// The measure as the JSON names it: "wall_time", "counts", "paired_time".
const char* measure_name(Measure measure);

// How rows and geometric means were judged, in a sentence or two.
std::string method_text(const Comparison& comparison);

// What a cell of a file other than the base shows: its median, the ratio,
// the interval, the net ratio, and the change; a
// start-up row's change is said to be one, for it informs and never gates.
struct OtherColumns {
  std::string median;
  std::string ratio;
  std::string interval;
  std::string net_ratio;
  std::string change;
};

OtherColumns columns_of(const ComparedRow& row, std::size_t file, Measure measure);
std::string base_column(const Cell& cell, Measure measure);
std::string geomean_text(const GeomeanCell& cell, Measure measure);
// "1.012 [0.998, 1.020] over 37 rows", the witness of a moved machine.
std::string kernel_median_text(const KernelMedian& kernels);
inline constexpr const char* kernel_median_name = "kernels' median";
std::string regression_text(const Regression& regression);

// What the rows above a threshold are called, the unit of a value ("ms",
// "cpu ms" or "count"), and the name of the ratio column's figure ("", or
// " cpu" for processor times).
std::string regressions_heading(const Comparison& comparison);
std::string unit_of(const Comparison& comparison);
std::string ratio_suffix(const Comparison& comparison);

// "real" or "real instructions": whose rows a geometric mean is taken over.
std::string geomean_name(const GeomeanRow& row);

} // namespace loopwalk::report::comparison_words
