// Comparing runs built in the test: rows aligned by program and order,
// changes decided from the samples (or from ranges without them), geometric
// means, regressions past the threshold, and the four output formats.
#include "suite/comparison.hpp"
#include "suite/comparison_report.hpp"
#include "suite/process.hpp"
#include "suite/run_views.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using suite::Change;
using suite::CellState;
using testing_support::run_of;
using testing_support::scaled;
using testing_support::timed_row;

// Five wall times spread evenly by `spread` around `median`.
std::vector<double> times_around(double median, double spread = 0.02) {
  // For a median of 0.3 and a spread of 0.02 this gives 0.294, 0.297, 0.3, 0.303 and 0.306. The
  // spread is thus the distance to either end, as a fraction of the median, and the middle time is
  // the median itself.
  std::vector<double> times;
  for (const double step : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
    times.push_back(median * (1.0 + spread * step));
  }
  return times;
}

suite::ViewRow row_at(const std::string& program, const std::string& family,
                      std::optional<std::int32_t> order, double median, double spread = 0.02) {
  return timed_row(program, family, order, times_around(median, spread));
}

// Tests reach into these rows by position, such as rows[1] for real-direct 500 and rows[3] for
// charmatch-direct, and count three rows in the real family. Adding or moving a row here changes
// their expected figures.
suite::RunView base_run() {
  return run_of("base.json", {row_at("real-direct", "real", 100, 0.003),
                              row_at("real-direct", "real", 500, 0.3),
                              row_at("maskreal-direct", "real", 500, 0.2),
                              row_at("charmatch-direct", "char", 500, 0.1),
                              row_at("ratiosum", "vector", std::nullopt, 0.02)});
}

// The base with every row's times scaled by the factor.
suite::RunView scaled_run(const std::string& source, double factor) {
  suite::RunView run = base_run();
  run.source = source;
  for (suite::ViewRow& row : run.rows) {
    // Scaling all times by one factor makes each ratio to the base that factor, while the relative
    // spread stays the same.
    row = scaled(row, factor);
  }
  return run;
}

// The order is part of the key because real-direct occurs at both 100 and 500. The result refers
// into the comparison, so the comparison must outlive it.
const suite::ComparedRow& row_named(const suite::Comparison& comparison, const std::string& program,
                                    std::optional<std::int32_t> order) {
  const auto found = std::ranges::find_if(comparison.rows, [&](const suite::ComparedRow& row) {
    return row.program == program && row.order == order;
  });
  if (found == comparison.rows.end()) {
    // Throwing fails the test with the program's name instead of dereferencing the end iterator.
    throw std::runtime_error("no row " + program);
  }
  return *found;
}

TEST(CompareRuns, AlignsEveryRowOfEveryFileAndShowsWhatIsMissing) {
  suite::RunView other = scaled_run("other.json", 1.0);
  other.rows.erase(other.rows.begin() + 1); // no real-direct 500
  // After the erase, index 1 is maskreal-direct 500, which was at index 2 before.
  other.rows[1] = testing_support::failed_row("maskreal-direct", "real", 500, "crashed");
  other.rows.push_back(row_at("boolprod-direct", "bool", 250, 0.05)); // only in the other
  const suite::Comparison comparison = suite::compare_runs({base_run(), other}, {});

  // Five rows of the base, including the one the other file lacks, and one that only the other
  // file has.
  ASSERT_EQ(comparison.rows.size(), 6U);
  EXPECT_EQ(comparison.rows.back().program, "boolprod-direct") << "the base's rows first";
  struct Case {
    const char* program = "";
    std::optional<std::int32_t> order;
    CellState base = CellState::missing;
    CellState other = CellState::missing;
    bool compared = false;
  };
  const Case cases[] = {
      {"real-direct", 100, CellState::timed, CellState::timed, true},
      {"real-direct", 500, CellState::timed, CellState::missing, false},
      {"maskreal-direct", 500, CellState::timed, CellState::failed, false},
      {"ratiosum", std::nullopt, CellState::timed, CellState::timed, true},
      {"boolprod-direct", 250, CellState::missing, CellState::timed, false},
  };
  for (const Case& c : cases) {
    const suite::ComparedRow& row = row_named(comparison, c.program, c.order);
    EXPECT_EQ(row.cells[0].state, c.base) << c.program;
    EXPECT_EQ(row.cells[1].state, c.other) << c.program;
    // A ratio needs a time on both sides, so a missing or failed cell on either side leaves it
    // empty.
    EXPECT_EQ(row.cells[1].ratio.has_value(), c.compared) << c.program;
    EXPECT_FALSE(row.cells[0].ratio.has_value()) << "the base is not compared with itself";
  }
}

TEST(CompareRuns, MarksAChangeOnlyWhenTheSamplesShowItAndItPassesTheThreshold) {
  struct Case {
    const char* what;
    std::vector<double> other_times; // against 0.3 s, spread 2 %
    double threshold_percent;
    Change change;
  };
  // The base runs from 0.294 to 0.306. Times around 0.309 with a spread of 0.001 all lie above
  // that, so there only the threshold decides. In the overlapping case the median is 0.33, 10 %
  // up, but 0.25 and 0.29 lie below every base time and the other three above, so the ranks do not
  // separate the files.
  const Case cases[] = {
      {"20 % slower, samples apart", times_around(0.36), 5, Change::slower},
      {"20 % faster, samples apart", times_around(0.24), 5, Change::faster},
      {"3 % slower, apart but within the threshold", times_around(0.309, 0.001), 5, Change::none},
      {"3 % slower past a 2 % threshold", times_around(0.309, 0.001), 2, Change::slower},
      {"10 % slower in the median, samples overlapping",
       {0.25, 0.29, 0.33, 0.37, 0.40}, 5, Change::none},
      {"the same times", times_around(0.3), 5, Change::none},
  };
  for (const Case& c : cases) {
    suite::RunView base = run_of("base.json", {row_at("real-direct", "real", 500, 0.3)});
    suite::RunView other =
        run_of("other.json", {timed_row("real-direct", "real", 500, c.other_times)});
    suite::ComparisonSettings settings;
    settings.threshold_percent = c.threshold_percent;
    const suite::Comparison comparison = suite::compare_runs({base, other}, settings);
    const suite::Cell& cell = comparison.rows.at(0).cells.at(1);
    EXPECT_EQ(cell.change, c.change) << c.what;
    EXPECT_EQ(cell.rule, suite::Rule::rank_test) << c.what;
    // ASSERT rather than EXPECT, because the next lines dereference both optionals.
    ASSERT_TRUE(cell.p_value && cell.ratio_interval) << c.what;
    EXPECT_LE(cell.ratio_interval->low, *cell.ratio) << c.what;
    EXPECT_GE(cell.ratio_interval->high, *cell.ratio) << c.what;
    // Only a slower row is a regression; a faster one is not listed. The count stays at 1 because
    // the overall geomean of a single ratio adds no entry of its own.
    EXPECT_EQ(comparison.regressions.size(), c.change == Change::slower ? 1U : 0U) << c.what;
  }
}

TEST(CompareRuns, FallsBackToRangesForAFileWithoutSamplesAndSaysSo) {
  suite::RunView old = base_run();
  for (suite::ViewRow& row : old.rows) {
    // Only the samples go. The rest of the row stays, and the ranges are still compared from it.
    row.samples.clear();
  }
  // At 1.2 times the base, real-direct 500 runs from about 0.353 to 0.367, clear of the base's
  // 0.294 to 0.306, so the ranges alone are enough for a mark.
  suite::RunView slower = scaled_run("slower.json", 1.2);
  const suite::Comparison comparison = suite::compare_runs({old, slower}, {});
  const suite::Cell& cell = row_named(comparison, "real-direct", 500).cells[1];
  EXPECT_EQ(cell.rule, suite::Rule::ranges);
  EXPECT_EQ(cell.change, Change::slower);
  EXPECT_FALSE(cell.p_value.has_value());
  // One note, for the file without samples; the other file kept its samples and gets none.
  ASSERT_EQ(comparison.notes.size(), 1U);
  EXPECT_NE(comparison.notes[0].find("kept no samples"), std::string::npos);
  EXPECT_NE(comparison.notes[0].find("A (base.json)"), std::string::npos);

  // 1 % apart: the ranges overlap, so no mark whatever the threshold.
  suite::ComparisonSettings settings;
  // A threshold of 0 takes the size of the change out of the decision, so only the overlap can
  // hold the mark back: 0.297 to 0.309 against 0.294 to 0.306.
  settings.threshold_percent = 0;
  const suite::Comparison close = suite::compare_runs({old, scaled_run("close.json", 1.01)}, settings);
  EXPECT_EQ(row_named(close, "real-direct", 500).cells[1].change, Change::none);
}

TEST(CompareRuns, GivesTheGeometricMeanPerFamilyAndOverall) {
  suite::RunView other = scaled_run("other.json", 1.0);
  other.rows[0] = scaled(other.rows[0], 2.0); // real-direct 100
  other.rows[3] = scaled(other.rows[3], 0.5); // charmatch-direct 500
  const suite::Comparison comparison = suite::compare_runs({base_run(), other}, {});
  ASSERT_EQ(comparison.families.size(), 3U);
  EXPECT_EQ(comparison.families[0].family, "real");
  // The base has no geomean cell, so cell 0 belongs to the second file. In a compared row the base
  // takes cell 0 and the second file cell 1.
  const suite::GeomeanCell& real = comparison.families[0].cells.at(0);
  EXPECT_EQ(real.rows, 3);
  // The ratios in this family are 2, 1 and 1, so the mean is the cube root of 2, about 1.26. The
  // interval still reaches below 1, so even a mean that far up is not marked.
  EXPECT_NEAR(real.value, std::cbrt(2.0), 1e-9);
  ASSERT_TRUE(real.interval.has_value());
  EXPECT_LT(real.interval->low, 1.0) << "one row of three moved: not a consistent change";
  EXPECT_EQ(real.change, Change::none);
  const suite::GeomeanCell& single = comparison.families[1].cells.at(0);
  EXPECT_EQ(single.rows, 1);
  EXPECT_FALSE(single.interval.has_value()) << "no interval from one ratio";
  EXPECT_EQ(comparison.overall.cells.at(0).rows, 5);
  // The doubled and the halved row cancel out: the fifth root of 2 * 1 * 1 * 0.5 * 1 is 1.
  EXPECT_NEAR(comparison.overall.cells[0].value, 1.0, 1e-9);
}

TEST(CompareRuns, ListsEveryRowAndGeomeanSlowerThanTheBasePastTheThreshold) {
  const suite::Comparison comparison = suite::compare_runs(
      {base_run(), scaled_run("same.json", 1.0), scaled_run("slower.json", 1.25)}, {});
  // Cell 0 is same.json and cell 1 is slower.json. In a regression the file number counts the base
  // as 0, so slower.json is 2 there.
  EXPECT_EQ(comparison.overall.cells.at(0).change, Change::none);
  EXPECT_EQ(comparison.overall.cells.at(1).change, Change::slower);
  ASSERT_EQ(comparison.regressions.size(), 6U) << "five rows of C and its overall geomean";
  EXPECT_TRUE(std::ranges::all_of(comparison.regressions,
                                  [](const suite::Regression& r) { return r.file == 2; }));
  // Regressions follow the row order with the overall geomean last. A row without an order is
  // named by its program alone.
  EXPECT_EQ(comparison.regressions[0].what, "real-direct 100");
  EXPECT_EQ(comparison.regressions[4].what, "ratiosum");
  EXPECT_EQ(comparison.regressions[5].what, "overall geomean");
  EXPECT_NEAR(comparison.regressions[5].ratio, 1.25, 1e-9);
}

TEST(CompareRuns, SaysWhenTheFilesAreDifferentKindsOfBuild) {
  suite::RunView unconstrained = scaled_run("unconstrained.json", 0.5);
  // The reference in the binding is needed: the value is changed in the run itself, not in a copy.
  for (auto& [key, value] : unconstrained.provenance) {
    if (key == "walk") {
      value = "unconstrained";
    }
  }
  const suite::Comparison comparison = suite::compare_runs({base_run(), unconstrained}, {});
  // The rows are also twice as fast, but a change in times makes no note; only the kind of build
  // does.
  ASSERT_EQ(comparison.notes.size(), 1U);
  EXPECT_NE(comparison.notes[0].find("B (unconstrained walk) and A (faithful walk) are different kinds of build"), std::string::npos)
      << comparison.notes[0];
}

std::string written(const suite::Comparison& comparison, suite::ComparisonFormat format) {
  std::ostringstream out;
  suite::write_comparison(out, comparison, format);
  return out.str();
}

// std::getline drops the line ends and gives no empty last line for a text that ends in one, so
// the size is the number of lines written.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Two files whose texts hold what breaks naive output: a line end in a
// source name, a comma and a quote, a terminal escape in a program's name.
suite::Comparison awkward_comparison() {
  suite::RunView base = base_run();
  base.source = "results/two\nlines, \"quoted\".json";
  // This row is in both runs, so it is compared as well. 1.25e12 over 1e12 is the same 1.25 as in
  // the other rows, which keeps the means at 1.25.
  base.rows.push_back(row_at("evil\x1b[2Jname", "real", 7, 1e12));
  suite::RunView other = scaled_run("slower.json", 1.25);
  other.rows.push_back(row_at("evil\x1b[2Jname", "real", 7, 1.25e12));
  return suite::compare_runs({base, other}, {});
}

TEST(ComparisonCsv, HasOneLinePerRowAndFileWithAnExplicitMissingOrder) {
  const std::string csv = written(awkward_comparison(), suite::ComparisonFormat::csv);
  const std::vector<std::string> lines = lines_of(csv);
  // A header and six rows for two files make 13 lines. A raw line end from the source name would
  // add more, so the count also checks the escaping.
  ASSERT_EQ(lines.size(), 1U + 6U * 2U) << csv;
  EXPECT_EQ(lines[0], "program,family,order,file,source,state,median_s,ratio_to_base,ratio_low,"
                      "ratio_high,p_value,rule,change");
  // rfind with position 0 tests for a prefix. The line end in the name becomes a backslash and an
  // n, the quotes are doubled, and the quotes around the field keep its comma from splitting it.
  EXPECT_EQ(lines[1].rfind(R"(real-direct,real,100,A,"results/two\nlines, ""quoted"".json",timed,)", 0),
            0U)
      << lines[1];
  EXPECT_EQ(lines[10].rfind("ratiosum,vector,NA,B,slower.json,timed,", 0), 0U) << lines[10];
  EXPECT_NE(lines[10].find(",mann-whitney,slower"), std::string::npos) << lines[10];
}

TEST(ComparisonCsv, LoadsInPandasWithOneRowPerRecordAndIntegerOrders) {
  constexpr const char* python = "/usr/bin/python3"; // where Debian's python3-pandas is
  suite::ProcessOptions probe;
  probe.arguments = {"-c", "import pandas"};
  // Importing pandas is the probe, so a missing interpreter and a missing package both skip the
  // test instead of failing it.
  if (!suite::run_process(python, probe).succeeded()) {
    GTEST_SKIP() << "python3-pandas is not installed";
  }
  const testing_support::ScratchFolder scratch;
  const std::filesystem::path csv = scratch.path() / "comparison.csv";
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before Python opens it.
  std::ofstream(csv) << written(awkward_comparison(), suite::ComparisonFormat::csv);
  suite::ProcessOptions options;
  options.arguments = {"-c", R"(
import sys, pandas
frame = pandas.read_csv(sys.argv[1], dtype={"order": "Int64"})
print(len(frame), frame["order"].dtype, frame["order"].isna().sum(), frame["median_s"].dtype)
print(frame["source"][0])
)",
                       csv.string()};
  const suite::ProcessResult run = suite::run_process(python, options);
  ASSERT_TRUE(run.succeeded()) << run.err;
  // Twelve records, and two missing orders because ratiosum has a line for each file. The source
  // name comes back with its quotes single again and its line end still written as a backslash and
  // an n.
  EXPECT_EQ(run.out, "12 Int64 2 float64\nresults/two\\nlines, \"quoted\".json\n");
}

TEST(ComparisonTable, PrintsEveryLineWholeAndNoRawControlBytes) {
  const std::string table = written(awkward_comparison(), suite::ComparisonFormat::table);
  EXPECT_EQ(table.find('\x1b'), std::string::npos) << "the terminal escape is escaped";
  EXPECT_NE(table.find(R"(evil\x1b[2Jname)"), std::string::npos) << table;
  // The table puts a backslash before a quote, where the CSV doubles it.
  EXPECT_NE(table.find(R"(A (base): results/two\nlines, \"quoted\".json)"), std::string::npos)
      << table;
  // Times are shown in milliseconds, so 1e12 s becomes a 1 with fifteen zeros. Figures this wide
  // outgrow their columns, and a space must still part them.
  EXPECT_NE(table.find("1000000000000000.000 1250000000000000.000  1.250"), std::string::npos)
      << "huge figures stay apart:\n" << table;
  EXPECT_NE(table.find("  overall           B/A 1.250 ["), std::string::npos) << table;
  // No settings were given to the comparison, so the 5 % here is the default threshold.
  EXPECT_NE(table.find("Slower than A by more than 5 %:\n  B: real-direct 100 at 1.250 x A\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("Mann-Whitney"), std::string::npos) << "says how rows were marked";
}

TEST(ComparisonMarkdown, WritesATableRowPerRow) {
  const std::string markdown = written(awkward_comparison(), suite::ComparisonFormat::markdown);
  // 0.3 s and 1.25 times that, in milliseconds. The search ends at the bracket that opens the
  // interval, so its bounds are left unchecked.
  EXPECT_NE(markdown.find("| real-direct | 500 | 300.000 | 375.000 | 1.250 | ["), std::string::npos)
      << markdown;
  EXPECT_NE(markdown.find("| **slower** |"), std::string::npos) << markdown;
  // A missing order is a dash here, NA in the CSV and null in the JSON.
  EXPECT_NE(markdown.find("| ratiosum | - |"), std::string::npos) << markdown;
  EXPECT_NE(markdown.find("| **overall** | B | 1.250"), std::string::npos) << markdown;
}

TEST(ComparisonJson, HoldsEveryCellGeomeanAndRegression) {
  const nlohmann::json json = nlohmann::json::parse(
      written(awkward_comparison(), suite::ComparisonFormat::json));
  EXPECT_EQ(json.at("files").size(), 2U);
  EXPECT_EQ(json.at("rows").size(), 6U);
  // Row 1 is real-direct 500 and cell 1 is the second file, as the base takes cell 0.
  const nlohmann::json& cell = json.at("rows")[1].at("cells")[1];
  EXPECT_EQ(cell.at("state"), "timed");
  EXPECT_NEAR(cell.at("ratio").get<double>(), 1.25, 1e-9);
  // The five times of each file do not overlap. Only 2 of the 252 ways to rank five against five
  // are that extreme, so an exact two-sided test gives about 0.008.
  EXPECT_LT(cell.at("p_value").get<double>(), 0.05);
  EXPECT_EQ(cell.at("change"), "slower");
  EXPECT_TRUE(json.at("rows")[4].at("order").is_null());
  // The base's three real rows and the added one with the escape in its name, which is in the same
  // family.
  EXPECT_EQ(json.at("family_geomeans").at("real")[0].at("rows"), 4);
  EXPECT_EQ(json.at("overall_geomean")[0].at("change"), "slower");
  // All six rows are 1.25 times slower, and the overall geomean makes the seventh. The family
  // geomeans are not listed, though their values are past the threshold too.
  EXPECT_EQ(json.at("regressions").size(), 7U);
}

TEST(ComparisonFormat, IsChosenByName) {
  EXPECT_EQ(suite::comparison_format("csv"), suite::ComparisonFormat::csv);
  EXPECT_EQ(suite::comparison_format("markdown"), suite::ComparisonFormat::markdown);
  // An unknown name gives an empty optional rather than a default format, and so does an empty
  // one.
  EXPECT_FALSE(suite::comparison_format("xml").has_value());
  EXPECT_FALSE(suite::comparison_format("").has_value());
}

} // namespace
