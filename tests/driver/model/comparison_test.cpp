// Comparing runs built in the test: rows aligned by program and order,
// changes decided from the samples (or from ranges without them), geometric
// means and regressions past the threshold.
#include "driver/model/comparison.hpp"
#include "support/comparisons.hpp"
#include "support/run_views.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using loopwalk::Change;
using loopwalk::CellState;
using testing_support::run_of;
using testing_support::scaled;
using testing_support::timed_row;
using testing_support::base_run;
using testing_support::builds_at;
using testing_support::counted_row;
using testing_support::counted_run;
using testing_support::paired_builds;
using testing_support::row_at;
using testing_support::scaled_run;
using testing_support::times_around;
using testing_support::with_steady_rows;

// The reference points into the comparison passed in, so the comparison has to outlive it. An
// order of nullopt matches just a row that has no order itself, as ratiosum has none. The first
// match is taken, which suffices for timed comparisons but not for counts, where count_row adds
// the event.
const loopwalk::ComparedRow& row_named(const loopwalk::Comparison& comparison, const std::string& program,
                                    std::optional<std::int32_t> order) {
  const auto found = std::ranges::find_if(comparison.rows, [&](const loopwalk::ComparedRow& row) {
    return row.program == program && row.order == order;
  });
  // Throwing ends the test with the program's name in the message, where dereferencing end() would
  // be undefined behaviour.
  if (found == comparison.rows.end()) {
    throw std::runtime_error("no row " + program);
  }
  return *found;
}

TEST(CompareRuns, AlignsEveryRowOfEveryFileAndShowsWhatIsMissing) {
  loopwalk::RunView other = scaled_run("other.json", 1.0);
  // Erasing shifts the later rows up by one, so index 1 below is the maskreal-direct row and the
  // failed one replaces it. Done the other way round, the two steps would hit different rows.
  other.rows.erase(other.rows.begin() + 1); // no real-direct 500
  other.rows[1] = testing_support::failed_row("maskreal-direct", "real", 500, "crashed");
  other.rows.push_back(row_at("boolprod-direct", "bool", 250, 0.05)); // only in the other
  const loopwalk::Comparison comparison = loopwalk::compare_runs({base_run(), other}, {});

  // The base's five rows, of which four have a partner in the other file, and one row that only
  // the other file has. Asserted, because back() on an empty list would be undefined.
  ASSERT_EQ(comparison.rows.size(), 6U);
  EXPECT_EQ(comparison.rows.back().program, "boolprod-direct") << "the base's rows first";
  struct Case {
    const char* program = "";
    std::optional<std::int32_t> order;
    CellState base = CellState::missing;
    CellState other = CellState::missing;
    bool compared = false;
  };
  // A ratio needs both cells measured: a missing or a failed cell on either side leaves the row in
  // the table but without a ratio.
  const Case cases[] = {
      {"real-direct", 100, CellState::measured, CellState::measured, true},
      {"real-direct", 500, CellState::measured, CellState::missing, false},
      {"maskreal-direct", 500, CellState::measured, CellState::failed, false},
      {"ratiosum", std::nullopt, CellState::measured, CellState::measured, true},
      {"boolprod-direct", 250, CellState::missing, CellState::measured, false},
  };
  // cells[0] is the base and cells[1] the other file, in the order given to compare_runs.
  for (const Case& c : cases) {
    const loopwalk::ComparedRow& row = row_named(comparison, c.program, c.order);
    EXPECT_EQ(row.cells[0].state, c.base) << c.program;
    EXPECT_EQ(row.cells[1].state, c.other) << c.program;
    EXPECT_EQ(row.cells[1].ratio.has_value(), c.compared) << c.program;
    EXPECT_FALSE(row.cells[0].ratio.has_value()) << "the base is not compared with itself";
  }
}

TEST(CompareRuns, MarksAChangeOnlyWhenTheSamplesShowItAndItsIntervalPassesTheThreshold) {
  struct Case {
    const char* what;
    std::vector<double> other_times; // against 0.3 s, spread 2 %
    double threshold_percent;
    Change change;
  };
  // The ratios follow from the medians: 0.36 / 0.3 = 1.2 and 0.24 / 0.3 = 0.8 are well past 5 %,
  // 0.309 / 0.3 = 1.03 is not. The overlapping samples have the median 0.33, so 1.10, and fail on
  // the overlap rather than on the size of the change.
  const Case cases[] = {
      {"20 % slower, samples apart", times_around(0.36), 5, Change::higher},
      {"20 % faster, samples apart", times_around(0.24), 5, Change::lower},
      {"3 % slower, apart but within the threshold", times_around(0.309, 0.001), 5, Change::none},
      {"5 % slower past a 2 % threshold", times_around(0.315, 0.001), 2, Change::higher},
      {"3 % slower, but against a base spread 2 % it may be only 2 %", times_around(0.309, 0.001), 2,
       Change::none},
      {"10 % slower in the median, samples overlapping",
       {0.25, 0.29, 0.33, 0.37, 0.40}, 5, Change::none},
      {"the same times", times_around(0.3), 5, Change::none},
      // Real (p = 0.016) but, for all five runs can say, perhaps only 2 %:
      // what a machine whose speed differs between invocations gives.
      {"6 % slower, real, but its interval reaches back within the threshold", times_around(0.318, 0.04), 5,
       Change::none},
  };
  for (const Case& c : cases) {
    // The eight steady rows keep the median ratio of all kernels at 1. With the tested row alone,
    // its own change could not be told from a change of the machine, and then no row of the file
    // is marked.
    const loopwalk::RunView base = with_steady_rows(run_of("base.json", {row_at("real-direct", "real", 500, 0.3)}), 8);
    const loopwalk::RunView other =
        with_steady_rows(run_of("other.json", {timed_row("real-direct", "real", 500, c.other_times)}), 8);
    loopwalk::ComparisonSettings settings;
    settings.threshold_percent = c.threshold_percent;
    // Both files get the same number of steady rows, so each has its partner and none is missing.
    const loopwalk::Comparison comparison = loopwalk::compare_runs({base, other}, settings);
    const loopwalk::Cell& cell = comparison.rows.at(0).cells.at(1);
    EXPECT_EQ(cell.change, c.change) << c.what;
    // The test sets no rounds per block, so the interval comes from the single runs.
    EXPECT_EQ(cell.rule, loopwalk::Rule::bootstrap) << c.what;
    // Asserted before the dereferences below. Unmarked rows have a p-value and an interval too:
    // they were tested and found unchanged, not skipped.
    ASSERT_TRUE(cell.p_value && cell.ratio_interval) << c.what;
    EXPECT_LE(cell.ratio_interval->low, *cell.ratio) << c.what;
    EXPECT_GE(cell.ratio_interval->high, *cell.ratio) << c.what;
    // Only slower rows are regressions, so the case marked lower lists none, and the steady rows
    // must not add any.
    EXPECT_EQ(comparison.regressions.size(), c.change == Change::higher ? 1U : 0U) << c.what;
  }
}

// Wall times of 8 blocks of 8 runs: block b at the median times drift[b],
// its runs 0.1 % apart, as one invocation's runs are.
constexpr int runs_per_block = 8;
// The runs of a block stand next to each other, so that a block can be found again by cutting the
// samples into stretches of runs_per_block. Eight factors give 64 times.
std::vector<double> drifting_times(double median, const std::vector<double>& drift) {
  std::vector<double> times;
  for (const double factor : drift) {
    for (int run = 0; run < runs_per_block; ++run) {
      // Even runs lie 0.1 % above the block's level and odd ones 0.1 % below, four of each, so the
      // block's median stays at median * factor. At 0.3 s and a factor of 1.04 the runs are
      // 0.312312 and 0.311688 s.
      times.push_back(median * factor * (1.0 + 0.001 * (run % 2 == 0 ? 1 : -1)));
    }
  }
  return times;
}

// A row's interval between separate files spans invocations, as the spread
// of each file's blocks says, not that of its single runs: a machine whose
// speed moves from block to block by 4 % leaves 9 % within what invocations
// differ by, where the single runs' bootstrap, blind to the blocks, marks
// it. A change past that spread is marked still; a file from before blocks,
// or rows of one block, fall back to the bootstrap and say so.
TEST(CompareRuns, FormsASeparateRowsIntervalOverItsBlocks) {
  // The factors have both mean and median 1, so the drift widens the spread between blocks without
  // moving the row's centre, and the ratio of two files remains the case's factor.
  const std::vector<double> drift{1.00, 1.04, 0.96, 1.03, 0.97, 1.04, 0.96, 1.00};
  // As many blocks as in drift, so the cases differ in the spread between blocks and not in the
  // number of runs.
  const std::vector<double> steady(drift.size(), 1.0);
  struct Case {
    const char* what = "";
    std::optional<int> base_rounds; // per block, as each file's settings record them
    std::optional<int> other_rounds;
    // A reference to drift or steady above, which outlive the cases. Having no default, it must be
    // given in each case.
    const std::vector<double>& blocks;
    double factor = 1;
    loopwalk::Rule rule = loopwalk::Rule::blocks;
    Change change = Change::none;
  };
  // With 8 rounds per block the 64 samples make 8 blocks; with 64 they make a single one, from
  // which no spread between blocks can be had. The first and the last two cases use the same times
  // and differ only in the recorded rounds, which alone turns 9 % from unmarked to marked.
  const Case cases[] = {
      {"blocks 4 % apart, 9 % slower", runs_per_block, runs_per_block, drift, 1.09, loopwalk::Rule::blocks,
       Change::none},
      {"steady blocks, 9 % slower", runs_per_block, runs_per_block, steady, 1.09, loopwalk::Rule::blocks,
       Change::higher},
      {"blocks 4 % apart, 20 % slower", runs_per_block, runs_per_block, drift, 1.20, loopwalk::Rule::blocks,
       Change::higher},
      {"the base from before blocks", std::nullopt, runs_per_block, drift, 1.09, loopwalk::Rule::bootstrap,
       Change::higher},
      {"every row one block", 64, 64, drift, 1.09, loopwalk::Rule::bootstrap, Change::higher},
  };
  for (const Case& c : cases) {
    // Builds a file of nine rows: the one under test, slowed by the factor, and eight that are the
    // same in both files.
    const auto file = [&](const char* source, double factor, std::optional<int> rounds) {
      std::vector<loopwalk::ViewRow> rows{timed_row("real-direct", "real", 500, drifting_times(0.3 * factor, c.blocks))};
      for (std::int32_t order = 1; order <= 8; ++order) { // rows no build changes, so the machine stays put
        rows.push_back(timed_row("boolprod-wide", "bool", order, drifting_times(0.01, steady)));
      }
      loopwalk::RunView run = run_of(source, rows);
      // Recorded per file and not per row, so a file without it takes all nine rows to the
      // bootstrap.
      run.rounds_per_block = rounds;
      return run;
    };
    // The other file's blocks in another order: its invocation drifted otherwise.
    loopwalk::RunView other = file("other.json", c.factor, c.other_rounds);
    // Reversing the samples reverses the blocks and keeps the same set of times, so the medians
    // stay. The second block is now 0.96 where the base has 1.04; left in the same order, the two
    // drifts would move together, which separate invocations do not.
    std::ranges::reverse(other.rows[0].samples);
    const loopwalk::Comparison comparison =
        loopwalk::compare_runs({file("base.json", 1.0, c.base_rounds), other}, {});
    const loopwalk::Cell& cell = comparison.rows[0].cells[1];
    EXPECT_EQ(cell.rule, c.rule) << c.what;
    EXPECT_EQ(cell.change, c.change) << c.what;
    ASSERT_TRUE(cell.ratio_interval && cell.p_value) << c.what;
    // Strict on both sides, unlike the bootstrap test above: an interval that had shrunk to the
    // ratio itself would fail here.
    EXPECT_LT(cell.ratio_interval->low, *cell.ratio) << c.what;
    EXPECT_GT(cell.ratio_interval->high, *cell.ratio) << c.what;
    // The number in the note covers the steady rows as well, as the rule is settled for the pair
    // of files: 1 + 8 = 9.
    const bool noted = std::ranges::any_of(comparison.notes, [](const std::string& note) {
      return note.starts_with("B against A: 9 rows have no interval over blocks");
    });
    // Checked in both directions: the note must appear on a fallback and must be absent when the
    // blocks were used.
    EXPECT_EQ(noted, c.rule == loopwalk::Rule::bootstrap) << c.what;
  }
}

TEST(CompareRuns, FallsBackToRangesForAFileWithoutSamplesAndSaysSo) {
  // The steady rows are added before the samples are cleared, so that they too are without samples
  // and the whole file looks alike.
  loopwalk::RunView old = with_steady_rows(base_run(), 8);
  for (loopwalk::ViewRow& row : old.rows) {
    row.samples.clear();
  }
  // real-direct 500 20 % or 1 % slower, the other rows the same.
  const auto slowed = [](const std::string& source, double factor) {
    // Index 1 is still real-direct 500 after the steady rows are added, and it is the only row
    // that moves.
    loopwalk::RunView run = with_steady_rows(scaled_run(source, 1.0), 8);
    run.rows[1] = scaled(run.rows[1], factor);
    return run;
  };
  const loopwalk::Comparison comparison = loopwalk::compare_runs({old, slowed("slower.json", 1.2)}, {});
  const loopwalk::Cell& cell = row_named(comparison, "real-direct", 500).cells[1];
  // One side without samples is enough for the ranges to decide, though the slower file kept its
  // own. No test of samples is possible then, hence no p-value.
  EXPECT_EQ(cell.rule, loopwalk::Rule::ranges);
  EXPECT_EQ(cell.change, Change::higher);
  EXPECT_FALSE(cell.p_value.has_value());
  // One note for the file, however many of its rows lack samples.
  ASSERT_EQ(comparison.notes.size(), 1U);
  EXPECT_NE(comparison.notes[0].find("kept no samples"), std::string::npos);
  EXPECT_NE(comparison.notes[0].find("A (base.json)"), std::string::npos);

  // 1 % apart: the ranges overlap, so no mark whatever the threshold.
  loopwalk::ComparisonSettings settings;
  // At a threshold of 0 even a ratio of 1.01 is past it, so only the overlap of the ranges can
  // keep the row unmarked.
  settings.threshold_percent = 0;
  const loopwalk::Comparison close = loopwalk::compare_runs({old, slowed("close.json", 1.01)}, settings);
  // Rules out the other cause of an unmarked row: in a file whose machine changed, nothing is
  // marked whatever its ranges say.
  EXPECT_FALSE(close.files[1].machine_changed);
  EXPECT_EQ(row_named(close, "real-direct", 500).cells[1].change, Change::none);
}

// One ratio is doubled and another halved, so that the family of the first moves while the overall
// mean stays at 1.
TEST(CompareRuns, GivesTheGeometricMeanPerFamilyAndOverall) {
  loopwalk::RunView other = scaled_run("other.json", 1.0);
  other.rows[0] = scaled(other.rows[0], 2.0); // real-direct 100
  other.rows[3] = scaled(other.rows[3], 0.5); // charmatch-direct 500
  const loopwalk::Comparison comparison = loopwalk::compare_runs({base_run(), other}, {});
  ASSERT_EQ(comparison.families.size(), 3U);
  EXPECT_EQ(comparison.families[0].family, "real");
  // The cells of a geometric mean start with the first compared file and have none for the base,
  // so index 0 is B here, where a row's cells[0] is A.
  const loopwalk::GeomeanCell& real = comparison.families[0].cells.at(0);
  EXPECT_EQ(real.rows, 3);
  // The ratios of the three real rows are 2, 1 and 1, so the mean is the cube root of 2, about
  // 1.26. An arithmetic mean would give 1.33.
  EXPECT_NEAR(real.value, std::cbrt(2.0), 1e-9);
  ASSERT_TRUE(real.interval.has_value());
  EXPECT_LT(real.interval->low, 1.0) << "one row of three moved: not a consistent change";
  // 1.26 is far past the 5 % threshold; the interval reaching below 1 is what prevents the mark.
  EXPECT_EQ(real.change, Change::none);
  const loopwalk::GeomeanCell& single = comparison.families[1].cells.at(0);
  EXPECT_EQ(single.rows, 1);
  EXPECT_FALSE(single.interval.has_value()) << "no interval from one ratio";
  EXPECT_EQ(comparison.overall.cells.at(0).rows, 5);
  // All five ratios together: 2 * 1 * 1 * 0.5 * 1 = 1, whose fifth root is 1.
  EXPECT_NEAR(comparison.overall.cells[0].value, 1.0, 1e-9);
}

// The overall geometric mean's own regression needs a suite's many rows:
// see gate_test.cpp.
TEST(CompareRuns, ListsEveryRowSlowerThanTheBasePastTheThreshold) {
  // The third file carries the changes and the second is a copy of the base, so a regression must
  // name the right file and not merely exist.
  loopwalk::RunView slower = scaled_run("slower.json", 1.0);
  slower.rows[0] = scaled(slower.rows[0], 1.25); // real-direct 100
  slower.rows[4] = scaled(slower.rows[4], 1.25); // ratiosum
  const loopwalk::Comparison comparison =
      loopwalk::compare_runs({with_steady_rows(base_run(), 8), with_steady_rows(scaled_run("same.json", 1.0), 8),
                              with_steady_rows(slower, 8)},
                             {});
  // Exactly two: neither the copy, nor a steady row, nor the overall mean may add one.
  ASSERT_EQ(comparison.regressions.size(), 2U);
  // The index counts the files as given, the base being 0, so 2 is the third one.
  EXPECT_TRUE(std::ranges::all_of(comparison.regressions,
                                  [](const loopwalk::Regression& r) { return r.file == 2; }));
  // The regressions come in the order of the rows. The name is the program and its order, or the
  // program alone where the row has no order.
  EXPECT_EQ(comparison.regressions[0].what, "real-direct 100");
  EXPECT_EQ(comparison.regressions[1].what, "ratiosum");
  // An absent ratio becomes 0 and fails the comparison, instead of being dereferenced.
  EXPECT_NEAR(comparison.regressions[1].ratio.value_or(0), 1.25, 1e-9);
  // Index 1 is the third file, as the base has no cell here. Two ratios of 1.25 among thirteen
  // give a mean of about 1.035.
  EXPECT_EQ(comparison.overall.cells.at(1).change, Change::none) << "two rows of 13 are no consistent change";
}

// Between separate invocations a row is judged by its net time too: one
// that is mostly start-up is not tested, and one whose start-up alone moved
// is not marked, though its whole time moved past the threshold.
TEST(CompareRuns, JudgesARowBesideItsStartUpByItsNetTimeToo) {
  struct Case {
    const char* what;
    // The first two are the times of the order 0 row in A and in B, which is what gets taken off
    // the order 100 row; the third is B's order 100 row with its start-up still in it.
    double base_startup, startup, row; // seconds; A's row takes 0.44 ms
    // Whether the row gets a p-value at all. It tells a row that was tested and found unchanged
    // from one that was not tested, which the change alone cannot.
    bool tested;
    Change change;
  };
  // Whole times give 0.53 / 0.44 = 1.20 in all three cases. Net times give (0.53 - 0.10) / (0.44 -
  // 0.10) = 1.26 in the first and (0.53 - 0.24) / (0.44 - 0.15) = 1.00 in the third. In the
  // second, start-up is 82 % of A's row, and the little that remains would give a ratio of 2.1.
  const Case cases[] = {
      {"start-up 0.1 ms, the row 20 % slower: its net time 26 % slower", 0.0001, 0.0001, 0.00053, true, Change::higher},
      {"start-up 0.36 ms, most of the row: not tested", 0.00036, 0.00036, 0.00053, false, Change::none},
      {"the start-up alone 0.09 ms slower, the row 20 % with it", 0.00015, 0.00024, 0.00053, true, Change::none},
  };
  for (const Case& c : cases) {
    // The start-up row has to be of the same program as the row it is taken off.
    const loopwalk::RunView base = with_steady_rows(
        run_of("a", {row_at("boolprod-sweep", "bool", 0, c.base_startup), row_at("boolprod-sweep", "bool", 100, 0.00044)}),
        8);
    const loopwalk::RunView other =
        with_steady_rows(run_of("b", {row_at("boolprod-sweep", "bool", 0, c.startup), row_at("boolprod-sweep", "bool", 100, c.row)}), 8);
    const loopwalk::Comparison comparison = loopwalk::compare_runs({base, other}, {});
    const loopwalk::Cell& cell = row_named(comparison, "boolprod-sweep", 100).cells[1];
    EXPECT_EQ(cell.p_value.has_value(), c.tested) << c.what;
    EXPECT_EQ(cell.change, c.change) << c.what;
    // The third case's start-up row is itself 1.6 times slower, yet it must not be listed as a
    // regression.
    EXPECT_EQ(comparison.regressions.size(), c.change == Change::higher ? 1U : 0U) << c.what;
  }
}

TEST(CompareRuns, SaysWhenTheFilesAreDifferentKindsOfBuild) {
  loopwalk::RunView unconstrained = scaled_run("unconstrained.json", 0.5);
  // The binding is a reference, so the assignment changes the run's own entry; by value it would
  // change a copy and both files would still say the same walk.
  for (auto& [key, value] : unconstrained.provenance) {
    if (key == "walk") {
      value = "unconstrained";
    }
  }
  const loopwalk::Comparison comparison = loopwalk::compare_runs({base_run(), unconstrained}, {});
  // Asserted so that notes[0] exists. The note about the kinds of build has to be the first one.
  ASSERT_FALSE(comparison.notes.empty());
  EXPECT_NE(comparison.notes[0].find("B (unconstrained walk) and A (faithful walk) are different kinds of build"), std::string::npos)
      << comparison.notes[0];
}

// Twenty processor-bound runs, the given share of them in a fast state at
// `fast` seconds and the rest 1.9 times slower, each mode spread by 1 %.
std::vector<double> states_of(double fast, double fast_share) {
  constexpr int runs = 20;
  // Rounded and not cut off, since a product such as 0.3 * 20 may fall just below the whole number
  // in floating point. 0.3 gives 6 fast runs, 0.4 gives 8 and 0.6 gives 12.
  const int fast_runs = static_cast<int>(std::lround(fast_share * runs));
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const double mode = run < fast_runs ? fast : fast * 1.9;
    // The remainder spreads a mode over 0, 1 and 2 % above its level: at 0.05 s the fast runs end
    // at 0.051 and the slow ones start at 0.095, so the modes stay clearly apart.
    times.push_back(mode * (1.0 + 0.01 * (run % 3)));
  }
  return times;
}

// A run of two kernels in the given states and a start-up row.
loopwalk::RunView machine_run(const std::string& source, double startup, double kernel, double fast_share) {
  return run_of(source, {timed_row("boolprod-direct", "bool", 0, times_around(startup)),
                         timed_row("boolprod-direct", "bool", 500, states_of(kernel, fast_share)),
                         timed_row("charmatch-direct", "char", 500, states_of(kernel / 2, fast_share))});
}

TEST(CompareRuns, MarksNoRowOfAFileWhoseMachineChangedSinceTheBase) {
  struct Case {
    const char* what = "";
    loopwalk::RunView other;
    bool changed = false;
    const char* reason = ""; // part of the note
  };
  // In the first case the start-up comes off each side: (0.06 - 0.0012) / (0.05 - 0.001) = 1.2,
  // the same as charmatch-direct's 0.03 / 0.025, hence an interval of no width. In the second the
  // kernels' ratio stays near 1. The share cases keep the kernel's time and show that 8 fast runs
  // of 20 against 6 pass, while 12 or none do not.
  const Case cases[] = {
      {"every row 1.2 x: the machine slowed, or every program alike", machine_run("b", 0.0012, 0.06, 0.3), true,
       "its kernels may all have moved: the median of their ratios to A, start-ups taken off, 1.200 [1.200, "
       "1.200] over 2 rows, is not surely within 5 %"},
      {"start-ups 1.2 x, kernels alike: start-ups only inform", machine_run("b", 0.0012, 0.05, 0.3), false, ""},
      {"no fast runs against 30 %", machine_run("b", 0.001, 0.05, 0.0), true,
       "its speed states none in two states against A's 30 % fast"},
      {"the fast share 40 % against 30 %", machine_run("b", 0.001, 0.05, 0.4), false, ""},
      {"the fast share 60 % against 30 %", machine_run("b", 0.001, 0.05, 0.6), true,
       "its speed states 60 % fast against A's 30 % fast"},
  };
  for (const Case& c : cases) {
    const loopwalk::RunView base = machine_run("a", 0.001, 0.05, 0.3);
    const loopwalk::Comparison comparison = loopwalk::compare_runs({base, c.other}, {});
    EXPECT_EQ(comparison.files[1].machine_changed, c.changed) << c.what;
    const auto note = std::ranges::find_if(comparison.notes, [](const std::string& text) {
      return text.starts_with("the machine changed between A and B: ");
    });
    // Both directions at once: the note is there exactly when the file is flagged. Asserted,
    // because the note is dereferenced below.
    ASSERT_EQ(note != comparison.notes.end(), c.changed) << c.what;
    if (c.changed) {
      EXPECT_NE(note->find(c.reason), std::string::npos) << c.what << ": " << *note;
      EXPECT_TRUE(comparison.regressions.empty()) << c.what;
      // Rows and the overall mean keep their ratios but lose their marks, even where each kernel
      // is 1.2 times slower and so past the threshold.
      EXPECT_TRUE(std::ranges::all_of(comparison.rows, [](const loopwalk::ComparedRow& row) {
        return row.cells[1].change == Change::none;
      })) << c.what;
      EXPECT_EQ(comparison.overall.cells[0].change, Change::none) << c.what;
    }
  }
  // Too few kernel rows for the median's interval: the lowest and highest
  // ratio bound it, so one row moved past the threshold cannot be told from
  // the machine (the many rows of a suite can: see gate_test.cpp).
  loopwalk::RunView one_slower = machine_run("b", 0.001, 0.05, 0.0);
  one_slower.rows[1] = scaled(one_slower.rows[1], 1.2);
  // With a fast share of 0 on both sides the speed states agree, so only the ratios can flag the
  // file: about 1.2 and 1.0, whose range reaches past 1.05.
  const loopwalk::Comparison few = loopwalk::compare_runs({machine_run("a", 0.001, 0.05, 0.0), one_slower}, {});
  EXPECT_TRUE(few.files[1].machine_changed);
  EXPECT_TRUE(few.regressions.empty());
}

// Here the builds were timed in pairs, so the interval is formed over the ratios within the pairs
// and the rule is pairs in every case, marked or not.
TEST(ComparePairs, MarksARowWhoseIntervalOfPairRatiosPassesTheThreshold) {
  struct Case {
    const char* what = "";
    loopwalk::PairedBuilds builds;
    Change change = Change::none;
  };
  // Five pairs are too few at any size of change: even from the lowest to the highest of five
  // values, an interval covers the median with only 1 - 2 / 2^5 = 93.75 %.
  const Case cases[] = {
      {"10 % slower over 12 pairs", paired_builds(1.10, 12), Change::higher},
      {"10 % faster", paired_builds(0.90, 12), Change::lower},
      {"the same", paired_builds(1.0, 12), Change::none},
      {"4 % slower, within the threshold", paired_builds(1.04, 30), Change::none},
      {"50 % slower but 5 pairs, whose interval covers less than 95 %", paired_builds(1.5, 5), Change::none},
  };
  for (const Case& c : cases) {
    const loopwalk::Comparison comparison = loopwalk::compare_pairs(c.builds, {});
    ASSERT_EQ(comparison.rows.size(), 1U) << c.what;
    const loopwalk::Cell& cell = comparison.rows[0].cells[1];
    EXPECT_EQ(cell.change, c.change) << c.what;
    EXPECT_EQ(cell.rule, loopwalk::Rule::pairs) << c.what;
    // The unmarked cases need a ratio and an interval too, the one of five pairs included: the row
    // shows them and merely gets no mark.
    ASSERT_TRUE(cell.ratio && cell.ratio_interval) << c.what;
    EXPECT_LE(cell.ratio_interval->low, *cell.ratio) << c.what;
    EXPECT_GE(cell.ratio_interval->high, *cell.ratio) << c.what;
    EXPECT_EQ(comparison.regressions.size(), c.change == Change::higher ? 1U : 0U) << c.what;
    EXPECT_EQ(comparison.measure, loopwalk::Measure::paired_time);
  }
  loopwalk::PairedBuilds failed = paired_builds(1.0, 12);
  // Only the verdict is changed and the times are left as they were, so it is the verdict that
  // must suppress the ratio.
  failed.list[1].rows[0].verdict = loopwalk::Verdict::failed;
  const loopwalk::Comparison with_failure = loopwalk::compare_pairs(failed, {});
  EXPECT_EQ(with_failure.rows[0].cells[1].state, CellState::failed);
  EXPECT_FALSE(with_failure.rows[0].cells[1].ratio.has_value());
}

TEST(ComparePairs, NamesTheBuildOfTheLowestRatioAsTheRowsFastest) {
  struct Case {
    const char* what = "";
    std::vector<double> ratios; // of B, C, ...
    // An index into the comparison's files, so 0 is the base A, 1 is B and 2 is C.
    std::optional<std::size_t> fastest;
  };
  // The base takes part with a ratio of 1: 0.90 is the lowest of 1, 1.05, 0.90 and 1.20, at index
  // 2, while with 1.10 and 1.20 the base itself is the lowest.
  const Case cases[] = {
      {"C the fastest", {1.05, 0.90, 1.20}, 2},
      {"every other build slower: A", {1.10, 1.20}, 0},
      {"two builds", {0.95}, 1},
  };
  for (const Case& c : cases) {
    const loopwalk::Comparison comparison = loopwalk::compare_pairs(builds_at(c.ratios), {});
    ASSERT_EQ(comparison.files.size(), c.ratios.size() + 1) << c.what;
    EXPECT_EQ(comparison.rows[0].fastest, c.fastest) << c.what;
  }
  // C fails, though B at 0.9 would still be the lowest ratio there is: with one build unknown,
  // none is named.
  loopwalk::PairedBuilds failed = builds_at({0.9, 1.1});
  failed.list[2].rows[0].verdict = loopwalk::Verdict::failed;
  // Tests whether the optional is empty. An index of 0, the base being fastest, would count as
  // true.
  EXPECT_FALSE(loopwalk::compare_pairs(failed, {}).rows[0].fastest) << "a build without a ratio: no fastest";
}

// One program and order has a row for each event, so the event is needed to pick one. As with
// row_named, the reference lives only as long as the comparison.
const loopwalk::ComparedRow& count_row(const loopwalk::Comparison& comparison, const std::string& program,
                                    std::int32_t order, const std::string& event) {
  const auto found = std::ranges::find_if(comparison.rows, [&](const loopwalk::ComparedRow& row) {
    return row.program == program && row.order == order && row.event == event;
  });
  if (found == comparison.rows.end()) {
    throw std::runtime_error("no row " + program + ' ' + event);
  }
  return *found;
}

// Counts are compared exactly, without samples or intervals, so the threshold alone decides where
// there is a ratio and the direction of the move where there is none.
TEST(CompareCounts, MarksEveryCountThatMovedPastTheThreshold) {
  struct Case {
    const char* what;
    std::int64_t base_instructions;
    std::int64_t other_instructions;
    double threshold;
    Change change;
  };
  // One instruction in 10000 is a ratio of 1.0001, past a threshold of 0. From a base of 0 or
  // below a ratio would mislead: -90 / -40 = 2.25 looks like more although the count fell, so the
  // sign of the difference decides.
  const Case cases[] = {
      {"the same count", 10000, 10000, 5, Change::none},
      {"10 % more", 10000, 11000, 5, Change::higher},
      {"10 % fewer", 10000, 9000, 5, Change::lower},
      {"3 % more, within the threshold", 10000, 10300, 5, Change::none},
      {"3 % more past a 2 % threshold", 10000, 10300, 2, Change::higher},
      {"one instruction more past a threshold of 0: the counts are exact", 10000, 10001, 0, Change::higher},
      {"from 0 to a million: no ratio, but more", 0, 1000000, 5, Change::higher},
      {"from 0 to 1", 0, 1, 5, Change::higher},
      {"0 in both", 0, 0, 5, Change::none},
      {"from below 0 to further below", -40, -90, 5, Change::lower},
      {"from below 0 to above", -40, 7, 5, Change::higher},
  };
  for (const Case& c : cases) {
    const loopwalk::Comparison comparison = loopwalk::compare_counts(
        {counted_run("a.json", {counted_row("boolprod-sweep", 100, c.base_instructions)}),
         counted_run("b.json", {counted_row("boolprod-sweep", 100, c.other_instructions)})},
        {c.threshold});
    EXPECT_EQ(comparison.measure, loopwalk::Measure::counts);
    ASSERT_EQ(comparison.rows.size(), 8U) << "a row per simulated event";
    const loopwalk::Cell& cell = count_row(comparison, "boolprod-sweep", 100, "instructions").cells[1];
    // Compared stays true without a ratio, which separates a base of 0 from a row that has no
    // partner.
    EXPECT_TRUE(cell.compared) << c.what;
    EXPECT_EQ(cell.ratio.has_value(), c.base_instructions > 0) << c.what;
    EXPECT_EQ(cell.rule, loopwalk::Rule::exact) << c.what;
    EXPECT_EQ(cell.change, c.change) << c.what;
    EXPECT_DOUBLE_EQ(cell.value, static_cast<double>(c.other_instructions)) << c.what;
    // Another event of the same program, left alone by the case, must not be marked along with the
    // instructions.
    EXPECT_EQ(count_row(comparison, "boolprod-sweep", 100, "data_writes").cells[1].change, Change::none) << c.what;
    const bool regressed = c.change == Change::higher;
    // Counts this one name through the projection, instead of the length of the list, so other
    // events' entries would not disturb the check.
    EXPECT_EQ(std::ranges::count(comparison.regressions, std::string("boolprod-sweep 100 instructions"),
                                 &loopwalk::Regression::what),
              regressed ? 1 : 0)
        << c.what;
  }
}

// One pair of runs holds each special kind of row at once, so that the notes and the geometric
// means are checked with all of them present.
TEST(CompareCounts, KeepsFailedMissingAndHardwareRowsApart) {
  loopwalk::CounterRow failed = counted_row("charmatch-sweep", 100, 10000);
  failed.verdict = loopwalk::Verdict::failed;
  failed.counts.clear();
  loopwalk::CounterRow hardware = counted_row("charmatch-direct", 100, 0);
  // It shares program and order with a simulated row of the same run, so the source is what keeps
  // the two apart; its rows carry "hardware" before the event.
  hardware.source = "hardware";
  hardware.counts = {{"instructions", 20000}, {"cycles", 30000}};
  loopwalk::CounterRow zero = counted_row("boolprod-wide", 100, 0);
  loopwalk::CountedRun base = counted_run("a.json", {counted_row("charmatch-direct", 100, 10000),
                                                  counted_row("charmatch-sweep", 100, 10000), zero,
                                                  counted_row("boolprod-sweep", 100, 10000)});
  // The other run has no boolprod-sweep at all, has charmatch-sweep failed, and counts 50 where
  // the base counts 0.
  loopwalk::CountedRun other = counted_run("b.json", {counted_row("charmatch-direct", 100, 10000), failed, hardware,
                                                   counted_row("boolprod-wide", 100, 50)});
  // Makes the simulated caches differ between the runs, which causes the second note.
  other.results.simulated_caches.ll = {2097152, 16, 64};
  const loopwalk::Comparison comparison = loopwalk::compare_counts({base, other}, {});

  const loopwalk::ComparedRow& sweep = count_row(comparison, "charmatch-sweep", 100, "instructions");
  EXPECT_EQ(sweep.cells[1].state, CellState::failed);
  EXPECT_FALSE(sweep.cells[1].ratio.has_value());
  const loopwalk::ComparedRow& hardware_row = count_row(comparison, "charmatch-direct", 100, "hardware instructions");
  EXPECT_EQ(hardware_row.cells[0].state, CellState::missing) << "never compared with the simulated count";
  EXPECT_EQ(hardware_row.cells[1].state, CellState::measured);
  const loopwalk::Cell& from_zero = count_row(comparison, "boolprod-wide", 100, "instructions").cells[1];
  EXPECT_FALSE(from_zero.ratio.has_value()) << "no ratio to a count of zero";
  EXPECT_EQ(from_zero.change, Change::higher);
  EXPECT_EQ(count_row(comparison, "boolprod-sweep", 100, "instructions").cells[1].state, CellState::missing);

  // Counts have a geometric mean for each family and event, so both are needed to find one.
  const auto geomean = std::ranges::find_if(comparison.families, [](const loopwalk::GeomeanRow& row) {
    return row.family == "char" && row.event == "instructions";
  });
  // Asserted before the iterator is used. Of the char family's two programs the failed
  // charmatch-sweep drops out, leaving one ratio.
  ASSERT_NE(geomean, comparison.families.end());
  EXPECT_EQ(geomean->cells[0].rows, 1) << "only charmatch-direct has a ratio";
  EXPECT_TRUE(comparison.overall.cells.empty()) << "counts of different events are never averaged together";
  // The order is fixed as well: hardware counts, then the caches, then the base's counts of 0.
  ASSERT_EQ(comparison.notes.size(), 3U);
  EXPECT_NE(comparison.notes[0].find("B (b.json) holds hardware counts"), std::string::npos) << comparison.notes[0];
  EXPECT_NE(comparison.notes[1].find("B simulated other caches than A"), std::string::npos) << comparison.notes[1];
  EXPECT_NE(comparison.notes[2].find("1 row counts 0 or below in A"), std::string::npos) << comparison.notes[2];
}

} // namespace
