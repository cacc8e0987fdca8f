// Comparing timed runs: the rows of a base run and of one or more others,
// aligned by program and order, each other run's median over the base's,
// whether the difference is real, and the geometric mean of the ratios per
// family and overall.
//
// A row is marked faster or slower when a two-sided Mann-Whitney U test on
// the two rows' kept wall times gives p < 0.05 and the whole 95 % bootstrap
// interval of the ratio of medians lies beyond the threshold. The rank test
// is exact at the few runs a row keeps (5 against 5 can reach p = 0.008),
// assumes no distribution, and one wild run moves it no more than any
// other; it says the difference is real. The interval says it is larger
// than the threshold: on a machine whose speed differs from one invocation
// to the next, the same build run twice differs for real, by a few percent,
// and a ratio just past the threshold is no regression. Rows of a file that
// kept no samples fall back to min-max ranges that do not overlap, and the
// comparison says so.
//
// Files of loopwalk counters compare the same way, one row per (program,
// order, event): the counts are deterministic, so a count is marked more or
// fewer whenever it moved past the threshold, and the geometric means are
// taken per family and event. A count of 0 or below in the base has no
// ratio, nor a scale to take a percentage of: any move from it is marked.
#pragma once

#include "driver/measures/stats.hpp"
#include "driver/model/counter_results.hpp"
#include "driver/model/run_view.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace loopwalk {

struct ComparisonSettings {
  double threshold_percent = 5.0; // a change is marked only beyond this
  double significance = 0.05;     // the rank test's level
  std::uint64_t seed = 1;         // of the bootstrap draws: the same files give the same figures
};

// What the files measured: wall times or counts.
enum class Measure { wall_time, counts };

enum class CellState {
  missing,  // the file has no such row, or did not count that event
  failed,   // the row failed its check in that file
  measured, // timed, or counted
};

enum class Change {
  none,   // no real difference beyond the threshold, or not comparable
  lower,  // faster, or fewer counts
  higher, // slower, or more counts
};

// How a row's change was decided.
enum class Rule {
  rank_test, // Mann-Whitney U on the kept samples
  ranges,    // a file kept no samples: min-max ranges apart
  exact,     // deterministic counts: any move past the threshold
};

// One file's figures for one row.
struct Cell {
  CellState state = CellState::missing;
  double value = 0; // the median wall time in seconds, or the count
  // Judged against the base, which timed or counted the row too (never
  // true of the base itself).
  bool compared = false;
  // Against the base, when compared; none for a count whose base is 0 or below.
  std::optional<double> ratio;
  std::optional<stats::Bounds> ratio_interval; // bootstrap, 95 %
  std::optional<double> p_value;
  Rule rule = Rule::rank_test;
  Change change = Change::none;
};

struct ComparedRow {
  std::string program;
  std::string family;
  std::optional<std::int32_t> order;
  std::string event; // the counted event; empty for wall times
  std::vector<Cell> cells; // one per file, the base first
};

// The geometric mean of one file's ratios over a set of rows.
struct GeomeanCell {
  int rows = 0; // the ratios it is taken over
  double value = 0;
  std::optional<stats::Bounds> interval; // 95 %, none for fewer than two ratios
  Change change = Change::none;
};

struct GeomeanRow {
  std::string family; // empty for the overall figure
  std::string event;  // the counted event; empty for wall times
  std::vector<GeomeanCell> cells; // one per file but the base
};

// A row or geomean slower, or counting more, than the base by more than the
// threshold.
struct Regression {
  std::size_t file = 0; // its index among the files
  std::string what;     // "real-direct 500", "real-direct 500 instructions" or "overall geomean"
  std::optional<double> ratio; // none for a count that rose from the base's 0 or below
  double base_value = 0;       // of a row: the base's count or median, and this file's
  double value = 0;
};

struct ComparedFile {
  std::string source;
  std::string description; // the build, machine and date on one line
  bool has_samples = false; // every timed row kept its samples
};

struct Comparison {
  ComparisonSettings settings;
  Measure measure = Measure::wall_time;
  std::vector<ComparedFile> files; // the base first
  std::vector<ComparedRow> rows;
  std::vector<GeomeanRow> families; // per family, and per event of counts
  GeomeanRow overall;               // of wall times; none for counts, whose events do not mix
  std::vector<std::string> notes; // what a reader must know to read the figures
  std::vector<Regression> regressions;
};

// Requires at least two runs, the base first.
Comparison compare_runs(const std::vector<RunView>& runs, const ComparisonSettings& settings);

// A counters file and where it was read from.
struct CountedRun {
  std::string source;
  CounterResults results;
};

// Requires at least two runs, the base first.
Comparison compare_counts(const std::vector<CountedRun>& runs, const ComparisonSettings& settings);

// The letter a file is shown under: A for the base, then B, C, ...
std::string file_label(std::size_t index);

} // namespace loopwalk
