// The results of a timed run, as one set of types: how the programs were
// built, where and how they ran, and every row with every counted run. The
// same JSON layout is written and read back through to_json and from_json;
// derived figures (medians, family ratios) are worked out from it, never
// stored in it as facts.
#pragma once

#include "driver/measures/machine.hpp"
#include "driver/measures/stats.hpp"
#include "driver/model/json_fields.hpp"
#include "driver/model/row_prediction.hpp"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk {

// The layout version of the results files this build writes and reads; it
// also reads the one before, whose rows kept no pairs and so give no family
// ratios.
inline constexpr int results_format = 4;
inline constexpr int unpaired_results_format = 3;
// The layout of a run of two builds, the next version: see paired_builds.hpp.
inline constexpr int two_builds_format = 5;

// Fixed when the driver was built.
struct BuildFacts {
  std::string compiler;         // the compiler's CMake id, e.g. "GNU", "Clang"
  std::string compiler_version;
  std::string build_type;
  std::string walk;             // "faithful" or "unconstrained": see cmake/Flags.cmake
  std::string target;           // the instruction set the programs were compiled for
  std::string flags;            // every flag the programs were compiled with
  std::string revision;         // git revision of the sources built, "-dirty" when changed
};

// How the figures were taken. The counted runs go in rounds, every row once
// per round in the order interleaved_rounds gives for `seed`, the rounds in
// blocks that each draw their set-up afresh, until each row stops by the
// stopping rule of driver/measures/stats.hpp.
struct Settings {
  std::string orders;           // the size class, or "list" for explicit orders
  int min_runs = 0;             // counted runs per row, at least
  int max_runs = 0;             // and at most
  double precision = 0;         // target half-width of the median's interval, over the median
  std::optional<double> ratio_precision; // the same of a ratio's; none in files from before it was set
  std::optional<double> max_time_seconds; // counted time per row after which it stops
  double timeout_seconds = 0;
  std::string bin_dir;
  std::uint64_t seed = 0;
  std::optional<int> pinned_cpu; // the processor every run was bound to; none with --no-pin
  // Rounds per block and the fewest blocks a row runs in; none in files from
  // before blocks, whose ratio intervals are formed over their pairs.
  std::optional<int> rounds_per_block;
  std::optional<int> min_blocks;
};

// One counted run. The kernel charges CPU time to user or system in whole
// scheduler ticks, so for short runs the split is a sample, not a
// measurement; their sum is exact.
struct Sample {
  double wall_seconds = 0;
  double user_seconds = 0;
  double system_seconds = 0;
  long peak_rss_kib = 0;

  double cpu_seconds() const { return user_seconds + system_seconds; }
};

// A counted run of a row next to a run of its family's direct-order program
// at the same order, one right after the other in one round. Which ran first
// alternates from round to round (baseline, program, then program, baseline),
// so that a machine speeding up or slowing down within a pair favours
// neither side.
struct Pair {
  int round = 0;              // the round both ran in, from 0
  bool baseline_first = false;
  Sample baseline;
  Sample program;

  // The program's processor time over the baseline's: what the steal of a
  // shared host, which lands in wall time only, leaves alone.
  double cpu_ratio() const { return program.cpu_seconds() / baseline.cpu_seconds(); }
  double wall_ratio() const { return program.wall_seconds / baseline.wall_seconds; }
  // The share of the pair's wall time spent off the processor.
  double off_processor_share() const;
};

enum class Verdict {
  ok,          // every run printed the expected record
  failed,      // a run did not; the reason says how
  interrupted, // the driver was stopped before the row was done
};

struct Row {
  std::string program;
  std::string family;
  std::optional<std::int32_t> order; // none for a program that reads no order
  Verdict verdict = Verdict::ok;
  std::string reason;                // why the row failed; empty when it passed
  std::string output;                // what the last run printed, escaped and bounded
  std::string expected;              // the record it must print, escaped
  std::vector<Sample> samples;       // every counted run; sample k ran in round k
  std::string stopped;               // why its runs ended, e.g. "interval within the target"
  std::vector<Pair> pairs;           // with its family's baseline; none for a baseline or a start-up

  bool passed() const { return verdict == Verdict::ok; }
  // A program's start-up: its run at order 0, which runs no kernel.
  bool is_startup() const { return order == 0; }
};

// Whether the file holds a whole run.
enum class Completion {
  complete,    // every planned row ran
  incomplete,  // the run is still going, or ended before its last row
  interrupted, // a signal stopped the run
};

struct Results {
  Completion completion = Completion::incomplete;
  BuildFacts build;
  Machine machine;                        // as the run started
  std::optional<LoadAverage> final_load;  // as it ended
  std::string date;             // when the run started, ISO 8601, UTC
  Settings settings;
  std::vector<Row> rows;
};

void to_json(nlohmann::ordered_json& json, const BuildFacts& build);
void from_json(const nlohmann::ordered_json& json, BuildFacts& build);
void to_json(nlohmann::ordered_json& json, const Settings& settings);
void from_json(const nlohmann::ordered_json& json, Settings& settings);
void to_json(nlohmann::ordered_json& json, const Row& row);
// A row of the current layout, with its pairs.
void from_json(const nlohmann::ordered_json& json, Row& row);
void to_json(nlohmann::ordered_json& json, const Results& results);
// Throws ResultsError for a file of another format or with a missing or
// mistyped field.
void from_json(const nlohmann::ordered_json& json, Results& results);

std::string_view name_of(Verdict verdict);
std::string_view name_of(Completion completion);

// The verdict or completion written by name under the key; throws
// ResultsError for a name it does not know.
Verdict verdict_at(const nlohmann::ordered_json& object, std::string_view key);
Completion completion_at(const nlohmann::ordered_json& object, std::string_view key);

// A row as the messages name it: "real-direct at order 50", or "ratiosum".
std::string row_key(std::string_view program, std::optional<std::int32_t> order);

// Refuses a row no run of the suite makes: a program it does not have, an
// order for a program that reads none or none for one that does, or an
// order beyond the program's capacity.
void refuse_foreign_row(const std::string& program, std::optional<std::int32_t> order);

// Refuses a file whose own count of failed rows, where it states one under
// "failed_rows", is not that of its rows; `failed` names each failed row,
// e.g. "row 3 (real-direct at order 50)".
void refuse_wrong_failure_count(const nlohmann::ordered_json& json, const std::vector<std::string>& failed);

// Reads and checks a results file; throws ResultsError naming the file.
Results load_results(const std::filesystem::path& path);

// The wall times of the row's counted runs, in the order they ran.
std::vector<double> wall_seconds_of(const Row& row);

// The processor-time ratios of the row's pairs, one list per block of
// rounds_per_block rounds that has any; requires rounds_per_block >= 1.
std::vector<std::vector<double>> pair_ratios_by_block(const Row& row, int rounds_per_block);

// The figures of a row that passed with at least one counted run.
struct RowSummary {
  int runs = 0;
  stats::Summary wall;          // seconds
  stats::Summary cpu;           // user + system, seconds
  long peak_rss_kib = 0;        // the largest of the counted runs
};
std::optional<RowSummary> summary_of(const Row& row);

// The start-up is more than half a row's time: what is left, its net time,
// says little of the kernel.
inline bool startup_dominates(double startup_seconds, double row_seconds) { return startup_seconds > row_seconds / 2; }

// A row's time without its program's start-up, from the medians of the two
// rows and their intervals (stats::difference).
struct NetTime {
  stats::Estimate startup;      // seconds
  stats::Estimate net;          // seconds
  std::optional<stats::Estimate> per_step_ns; // net / n^3, in nanoseconds
  bool startup_dominated = false; // start-up is more than half the row
};

// A ratio in each of the machine's speed states, where the pairs fall in
// both with at least `fewest_pairs_per_state` each. A pair's state is that
// of the baseline's run by the baseline row's modes, or, when the baseline
// shows none, of the program's run by the program row's.
inline constexpr int fewest_pairs_per_state = 5;
struct StateRatios {
  double fast = 0;
  int fast_pairs = 0;
  double slow = 0;
  int slow_pairs = 0;
};

// The ratio of the net times, from the same pairs as the ratio: each pair's
// processor times less the median processor time of its program's start-up
// row, program over baseline; the median of those and its interval.
struct NetRatio {
  double value = 0;
  stats::MedianInterval interval;
};

// The net ratio from the row's pairs, given each side's start-up processor
// time; nothing when a pair's run of either side is not above its start-up.
std::optional<NetRatio> paired_net_ratio(const Row& row, double program_startup, double baseline_startup);

// A program against its family's baseline at the same order, from the row's
// pairs (both rows passed): the median of the pairs' processor-time ratios
// with its 95 % interval over the blocks the pairs ran in
// (stats::block_median_interval), or, in files from before blocks, the
// distribution-free one of the pairs, beside the median of their wall-time
// ratios and of their share of time off the processor.
struct Ratio {
  std::string family;
  std::string baseline;
  std::string program;
  std::int32_t order = 0;
  int pairs = 0;
  double ratio = 0;
  stats::MedianInterval interval;
  int blocks = 0; // that the interval was formed over; 0 when over the pairs
  double wall_ratio = 0;
  double off_processor_share = 0;
  std::optional<NetRatio> net_ratio; // where both net times are clearly above 0
  std::optional<StateRatios> by_state;
  bool short_of_target = false; // its interval missed the run's ratio precision

  // What the interval was formed over, as the exports name it.
  std::string_view interval_over() const { return blocks > 0 ? "blocks" : "pairs"; }
};

// What every exporter shows beside the rows, worked out once from them.
struct Figures {
  std::vector<std::optional<RowSummary>> summaries; // one per row
  std::vector<Ratio> ratios;                     // in the order of the rows
  std::vector<std::optional<double>> row_ratios; // one per row: its Ratio::ratio
  std::vector<std::optional<NetTime>> net_times; // one per row
  std::vector<std::optional<stats::Modes>> modes; // one per row: stats::two_modes of its processor times
  // One per row: it passed, but the interval it aimed at (its ratio's, for a
  // row with one, else its median's) is wider than the run's precision.
  std::vector<bool> short_of_target;
  std::vector<double> round_factors;             // stats::round_factors over the rounds all rows ran
  std::vector<std::string> warnings;             // about the machine and the rounds
  // Each row's predicted time per step and bound: empty from figures_of,
  // worked out by explain_run (explained.hpp) where the limits are known.
  RunExplanation explained;

  std::size_t failed_rows = 0;
};
Figures figures_of(const Results& results);

// A short name for the build, for the default output folder: "gcc-12.2.0",
// or "gcc-12.2.0-unconstrained" for a build whose loop nests the compiler
// was free to transform, so that the two kinds never share a folder.
std::string build_label(const BuildFacts& build);

// The build and machine on one line, e.g. "GNU 12.2.0 Release, faithful walk,
// target x86-64, revision 1b5765b, AMD EPYC 7B13".
std::string build_summary(const BuildFacts& build, const Machine& machine);

} // namespace loopwalk
