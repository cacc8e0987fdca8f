// Comparing timed runs: the rows of a base run and of one or more others,
// aligned by program and order, each other run's median over the base's,
// whether the difference is real, and the geometric mean of the ratios per
// family and overall.
//
// The gate. A row is marked faster or slower only when its change passes
// the threshold with its interval: its 95 % interval lies wholly beyond the
// threshold, and the test of "the change is within the threshold" rejects
// that after Holm's step-down adjustment over all the file's rows. A
// change merely real is no regression: on a machine whose speed drifts, the
// same build run twice differs for real by a few percent. Holm's rule keeps
// the chance that any row of two alike builds is marked at 5 %, however many
// rows a run has and however they depend on each other; a false-discovery
// rule (Benjamini-Hochberg) would let more false rows through beside each
// real change, and one false row fails a gate as surely as many.
//
// Start-up rows (order 0) run no kernel: they are shown, compared and may be
// marked, in a family of their own, as information about the machine; they
// never count as a regression, nor in the geometric means. Between separate
// invocations, nor does a start-up move a kernel row's mark: where the
// program's start-up was compared, a row is marked only when its net time,
// the start-up taken off, moved past the threshold the same way, and a row
// whose start-up is more than half of it in either file is not tested.
//
// Separate files hold no pairs: a row's figure is the ratio of the medians
// of the kept wall times. Its interval is one over invocations: each file's
// median with its interval over the blocks of rounds it ran in (the rule of
// a run's ratios, stats::block_median_interval), their quotient, and the
// test read off that interval. Within one invocation the runs vary less than
// invocations do, so an interval over single runs would be too narrow. Rows
// of a file from before blocks, or of fewer than two blocks, fall back to
// the bootstrap of the single runs, interval and test from the same
// resamples, and those of a file that kept no samples to min-max ranges
// that do not overlap; the comparison says so of either.
//
// Files of loopwalk counters compare the same way, one row per (program,
// order, event): the counts are deterministic, so a count is marked more or
// fewer whenever it moved past the threshold, and the geometric means are
// taken per family and event. A count of 0 or below in the base has no
// ratio, nor a scale to take a percentage of: any move from it is marked.
//
// Timed runs of separate invocations are compared only when the machine ran
// alike in both (compare_runs below): otherwise a file's rows and means are
// left unmarked, since a moved machine alone makes the same build look
// slower or faster.
#pragma once

#include "driver/measures/stats.hpp"
#include "driver/model/counter_results.hpp"
#include "driver/model/paired_builds.hpp"
#include "driver/model/run_view.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace loopwalk {

struct ComparisonSettings {
  double threshold_percent = 5.0; // a change is marked only beyond this
  double significance = 0.05;     // the gate's level, after Holm's adjustment
  std::uint64_t seed = 1;         // of the bootstrap draws: the same files give the same figures
  // Two files' shares of fast-state runs further apart than this say the
  // machine changed between them.
  double state_share_tolerance = 0.2;
};

// What the files measured: wall times, counts, or processor times of two
// builds run in pairs.
enum class Measure { wall_time, counts, paired_time };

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
  blocks,    // the ratio of medians, its interval over each file's blocks of rounds
  bootstrap, // the ratio of medians, resampled from the kept samples
  ranges,    // a file kept no samples: min-max ranges apart
  exact,     // deterministic counts: any move past the threshold
  pairs,     // builds run in pairs: the pairs' ratios' interval past the threshold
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
  std::optional<stats::Bounds> ratio_interval; // 95 %
  // Of the test that the change is within the threshold, as drawn and after
  // Holm's adjustment over the file's rows of its kind (start-ups or not).
  std::optional<double> p_value;
  std::optional<double> adjusted_p_value;
  // The ratio of the net times, the program's start-up taken off: of builds
  // run in pairs, each pair's processor times less each build's start-up
  // median; of separate files, the medians less the start-up medians.
  std::optional<double> net_ratio;
  Rule rule = Rule::bootstrap;
  Change change = Change::none;
};

struct ComparedRow {
  std::string program;
  std::string family;
  std::optional<std::int32_t> order;
  std::string event; // the counted event; empty for wall times
  std::vector<Cell> cells; // one per file, the base first
  // Of builds run in pairs: the file whose ratio to A is the lowest, A's
  // own being 1, when every build has a ratio for the row. The lowest
  // point, not a verdict: its cell's change says whether it is surely
  // faster than A.
  std::optional<std::size_t> fastest;

  // A start-up row only informs: see above.
  bool is_startup() const { return order == 0; }
};

// The geometric mean of one file's ratios over a set of rows.
struct GeomeanCell {
  int rows = 0; // the ratios it is taken over
  double value = 0;
  std::optional<stats::Bounds> interval; // 95 %, none for fewer than two ratios
  // Of separate files, where a row of the set has a net ratio: the mean
  // over each row's net ratio where it has one, its ratio elsewhere, which
  // must move the same way for the mean to be marked.
  std::optional<double> net_value;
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

// The witness of a moved machine between separate files: the median of the
// kernel rows' ratios to A, each its net ratio where it has one, and the
// distribution-free 95 % interval of that median.
struct KernelMedian {
  double value = 0;
  stats::Bounds interval;
  int rows = 0;
};

struct ComparedFile {
  std::string source;
  std::string description; // the build, machine and date on one line
  bool has_samples = false; // every timed row kept its samples
  bool machine_changed = false; // since the base's run: its rows and means are not marked
  std::optional<KernelMedian> kernels; // of separate timed files but the base, with a kernel row compared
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

// The machine changed between the base's run and another's when
// - the median of the kernel rows' ratios (all rows but the start-ups;
//   each its net ratio where it has one, so that a process start that moved
//   alone is no witness) is not surely within the threshold: its distribution-free 95 % interval
//   (stats::median_interval: the lowest and highest ratio up to 8 rows)
//   reaches past it. A machine that ran slower or faster moves every kernel together,
//   while a build change that moves some programs leaves the median where
//   the others are; a change to every program alike looks the same, and is
//   left unmarked for that reason (builds compared in one run tell them
//   apart). Start-ups are no witness: a process start moves by more than 5 %
//   between invocations of one build on its own. Or when
// - the files' shares of fast-state runs differ by more than the tolerance.
//   A file's share is taken over the rows both files timed whose processor
//   times fall in two speed modes (stats::two_modes, each file's rows split on
//   their own, so that a build slower throughout shows no states): the runs in
//   the fast mode over all runs of those rows. A file with no such row ran in
//   one state, which of the two cannot be told, so against it the other's
//   share counts by its distance to the nearer of 0 and 1.
// Such a file is marked machine_changed, says so in a note, and none of its
// rows or means is marked.
// Requires at least two runs, the base first.
Comparison compare_runs(const std::vector<RunView>& runs, const ComparisonSettings& settings);

// A counters file and where it was read from.
struct CountedRun {
  std::string source;
  CounterResults results;
};

// Requires at least two runs, the base first.
Comparison compare_counts(const std::vector<CountedRun>& runs, const ComparisonSettings& settings);

// Builds timed in one run, A the base. A row's ratio is the median of its
// pairs' processor-time ratios (the build's run over A's), with the
// distribution-free 95 % interval of that median, and the net ratio beside
// it; it is marked by the gate above, the interval reaching 95 % and the
// test a sign test on the pairs' ratios. The run is one experiment, so
// Holm's adjustment goes over its rows and builds together: however many
// builds are alike, the chance that any of their rows is marked stays at
// 5 %. The geometric means are marked as those of separate runs. The machine
// ran every build alike, so none of its changes is checked.
Comparison compare_pairs(const PairedBuilds& builds, const ComparisonSettings& settings);

} // namespace loopwalk
