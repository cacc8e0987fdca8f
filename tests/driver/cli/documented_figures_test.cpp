// The figures the README and the docs restate, against the code that
// decides them: a default changed in the code and not in the text, or the
// other way round, fails here.
#include "driver/cli/command_options.hpp"
#include "driver/measures/limit_kernels.hpp"
#include "driver/measures/stats.hpp"
#include "driver/model/comparison.hpp"
#include "driver/model/loop_code.hpp"
#include "driver/model/paired_builds.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <regex>
#include <string>
#include <vector>

namespace {

// The file with every run of white space one space, so that a phrase
// matches wherever its lines were wrapped.
std::string flowed_text(const std::filesystem::path& file) {
  // A file that cannot be opened gives an empty text: no phrase matches, and the check that each
  // phrase was found fails with the file's name.
  std::ifstream in(file);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

std::string percent(double share) { return fmt::format("{:g}", share * 100); }

// The fewest runs whose median interval reaches 95 %; below it the interval
// is the runs' range.
int fewest_runs_for_the_interval() {
  // There is no upper limit: the loop ends when median_interval first reports that the coverage is
  // reached, and counting up from 1 makes that count the smallest.
  for (int runs = 1;; ++runs) {
    std::vector<double> values(static_cast<std::size_t>(runs));
    std::iota(values.begin(), values.end(), 1.0);
    if (loopwalk::stats::median_interval(values).reached) {
      return runs;
    }
  }
}

struct Figure {
  const char* file;
  const char* phrase; // a regular expression whose one group is the figure
  std::string value;  // as the code has it
};

TEST(DocumentedFigures, AreTheFiguresTheCodeUses) {
  // An object made without arguments holds the defaults, so a changed default shows up here
  // without an edit to the table.
  const loopwalk::stats::StoppingRule stopping;
  const loopwalk::ComparisonSettings comparison;
  // Found by asking median_interval, so a change of its rule changes the figure expected in all
  // three phrases that use it.
  const std::string range_below = std::to_string(fewest_runs_for_the_interval());
  const std::string fewest_pairs = std::to_string(loopwalk::fewest_pairs_per_row);
  // count() gives the bare number in the constant's own unit, so the text agrees as long as that
  // unit is seconds; the same limit held in milliseconds would fail here.
  const std::string timeout = std::to_string(loopwalk::default_run_timeout.count());
  const loopwalk::LimitsPlan limits;
  // The expected unrolling is asked for by compiler and flags: g++ with -funroll-loops, as its
  // phrase says, and clang++ with no flags.
  const loopwalk::LoopCode gnu = loopwalk::loop_code_of("GNU", "-funroll-loops");
  const loopwalk::LoopCode clang = loopwalk::loop_code_of("Clang", "");
  const std::string usual_limits_time = std::to_string(loopwalk::usual_limits_time.count());
  // A figure stated in several places has a row for each place. The time budget is an optional
  // read without a test, so the default rule must have one. The trials behind a median are a
  // product: trials per start times starts of the program.
  const Figure figures[] = {
      {"README.md", R"(interval of its family ratio is within ([0-9.]+) %)", percent(stopping.ratio_precision)},
      {"README.md", R"(the interval of its median within ([0-9.]+) %)", percent(stopping.precision)},
      {"README.md", R"(\(or ([0-9]+) runs, or [0-9.]+ s of its runs\))", std::to_string(stopping.max_runs)},
      {"README.md", R"(or ([0-9.]+) s of its runs\))", fmt::format("{:g}", *stopping.time_budget)},
      {"README.md", R"(marks an interval from fewer than ([0-9]+) runs)", range_below},
      {"README.md", R"(every row runs in at least ([0-9]+) blocks)", std::to_string(stopping.min_blocks)},
      {"docs/reading-results.md", R"(\| `--min-runs N` \| ([0-9]+) \|)", std::to_string(stopping.min_runs)},
      {"docs/reading-results.md", R"(\| `--max-runs N` \| ([0-9]+) \|)", std::to_string(stopping.max_runs)},
      {"docs/reading-results.md", R"(\| `--precision PCT` \| `([0-9.]+)%` \|)", percent(stopping.precision)},
      {"docs/reading-results.md", R"(\| `--ratio-precision PCT` \| `([0-9.]+)%` \|)",
       percent(stopping.ratio_precision)},
      {"docs/reading-results.md", R"(\| `--max-time SECONDS` \| ([0-9.]+) \|)",
       fmt::format("{:g}", *stopping.time_budget)},
      {"docs/reading-results.md", R"(\| `--timeout SECONDS` \| ([0-9]+) \|)", timeout},
      {"docs/reading-results.md", R"(at most `--max-runs` \(([0-9]+)\) counted runs)",
       std::to_string(stopping.max_runs)},
      {"docs/reading-results.md", R"(and ([0-9]+) blocks, and at most `--max-runs`)",
       std::to_string(stopping.min_blocks)},
      {"docs/reading-results.md", R"(within `--ratio-precision` \(([0-9.]+) %\))", percent(stopping.ratio_precision)},
      {"docs/reading-results.md", R"(with fewer than ([0-9]+) runs it is \[min, max\])", range_below},
      {"docs/reading-results.md", R"(`~` with fewer than ([0-9]+) pairs)", range_below},
      {"docs/reading-results.md", R"(wholly past the ([0-9.]+) % threshold)",
       fmt::format("{:g}", comparison.threshold_percent)},
      {"docs/file-formats.md", R"(passes the threshold \(([0-9.]+) % unless `--threshold`)",
       fmt::format("{:g}", comparison.threshold_percent)},
      {"docs/file-formats.md", R"(gives p < ([0-9.]+) after Holm's)", fmt::format("{:g}", comparison.significance)},
      {"docs/file-formats.md", R"(mark any row at all stays at ([0-9.]+) %)", percent(comparison.significance)},
      {"docs/file-formats.md", R"(A row gets at least ([0-9]+) pairs)", fewest_pairs},
      {"docs/file-formats.md", R"(from ([0-9]+) pairs on, the interval leaves out)", fewest_pairs},
      {"docs/reading-results.md", R"(g\+\+ with `-funroll-loops` up to ([0-9]+) copies)",
       std::to_string(gnu.max_unroll)},
      {"docs/reading-results.md", R"(copies within ([0-9]+) instructions)",
       fmt::format("{:g}", gnu.unrolled_instructions)},
      {"docs/reading-results.md", R"(clang\+\+ up to ([0-9]+) within)", std::to_string(clang.max_unroll)},
      {"docs/reading-results.md", R"(partial-unroll threshold, ([0-9]+) or)",
       fmt::format("{:g}", clang.unrolled_instructions)},
      {"docs/reading-results.md", R"(clang\+\+: turns of ([0-9]+) vectors)",
       std::to_string(clang.vector_interleave)},
      {"docs/machine-limits.md", R"(lasts the trial time \(([0-9]+) ms\))",
       std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(limits.trial_time).count())},
      {"docs/machine-limits.md", R"(then it times ([0-9]+) calls)", std::to_string(limits.trials)},
      {"docs/machine-limits.md", R"(runs in ([0-9]+) starts of the program)", std::to_string(limits.invocations)},
      {"docs/machine-limits.md", R"(the median of its ([0-9]+) trials)",
       std::to_string(limits.trials * limits.invocations)},
      {"docs/machine-limits.md", R"(at least ([0-9]+) trials of each state)",
       std::to_string(loopwalk::fewest_trials_per_state)},
      {"docs/machine-limits.md", R"(and takes about ([0-9]+) s\.)", usual_limits_time},
      {"README.md", R"(measures the machine's limits \(about ([0-9]+) s, once)", usual_limits_time},
      {"Makefile", R"(limits are measured once \(about ([0-9]+) s\))", usual_limits_time},
  };
  for (const Figure& figure : figures) {
    const std::string text = flowed_text(std::filesystem::path(LOOPWALK_SOURCE_DIR) / figure.file);
    // The text and the expression are named locals because the match iterator refers to both;
    // temporaries would be gone before the first match is read.
    const std::regex phrase(figure.phrase);
    int found = 0;
    // Goes on past the first match, so a sentence that stands twice in a file is checked in both
    // places.
    for (auto match = std::sregex_iterator(text.begin(), text.end(), phrase); match != std::sregex_iterator();
         ++match) {
      ++found;
      EXPECT_EQ((*match)[1].str(), figure.value) << figure.file << ": " << match->str();
    }
    // A reworded sentence would otherwise match nothing and pass unchecked.
    EXPECT_GT(found, 0) << figure.file << " no longer says " << figure.phrase;
  }
}

// Why a run of builds gives a row at least fewest_pairs_per_row pairs: at
// that many the ratio's interval leaves out the two most extreme pairs on
// either side, where at the timed run's fewest it is their range.
TEST(DocumentedFigures, TheFewestPairsLeaveOutTheTwoMostExtremeOnEitherSide) {
  // The values 1 to n are their own ranks, so an end of the interval reads as a place among the
  // sorted pairs: a low of 3 leaves out 1 and 2, and a high of n - 2 leaves out n - 1 and n.
  std::vector<double> pairs(static_cast<std::size_t>(loopwalk::fewest_pairs_per_row));
  std::iota(pairs.begin(), pairs.end(), 1.0);
  const loopwalk::stats::MedianInterval interval = loopwalk::stats::median_interval(pairs);
  // Without this the two ends could match while the interval falls short of its coverage.
  EXPECT_TRUE(interval.reached);
  EXPECT_EQ(interval.low, 3.0);
  EXPECT_EQ(interval.high, pairs.back() - 2.0);

  // The smallest number of runs after which the timed run may stop. Were it 6, the values would be
  // 1 to 6 and the interval would have to be 1 to 6 as well, with none left out.
  std::vector<double> runs(static_cast<std::size_t>(loopwalk::stats::StoppingRule{}.min_runs));
  std::iota(runs.begin(), runs.end(), 1.0);
  const loopwalk::stats::MedianInterval range = loopwalk::stats::median_interval(runs);
  EXPECT_EQ(range.low, runs.front());
  EXPECT_EQ(range.high, runs.back());
}

} // namespace
