// The comparison's writers on comparisons built in the test: the table,
// CSV (read back by pandas where it is installed), Markdown, JSON and the
// HTML page of a run of builds.
#include "driver/model/comparison.hpp"
#include "driver/process/process.hpp"
#include "driver/report/comparison.hpp"
#include "support/comparisons.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

using testing_support::base_run;
using testing_support::builds_at;
using testing_support::counted_row;
using testing_support::counted_run;
using testing_support::row_at;
using testing_support::run_of;
using testing_support::scaled;
using testing_support::scaled_run;
using testing_support::with_steady_rows;

// The page's heat maps: a slower build's marked ratio bold on red, a faster
// one's bold on blue; a folder's name is outside text.
TEST(ComparePairs, DrawsEachBuildsRatiosAndFamilyMeansAsHeatMaps) {
  // A is the base, and each factor adds one build after it: B at 1.10, C at 0.90 and D at 1.0
  // times A.
  loopwalk::PairedBuilds builds = builds_at({1.10, 0.90, 1.0});
  builds.list[1].bin_dir = "<script>x</script>";
  const std::string page = loopwalk::report::comparison_html(loopwalk::compare_pairs(builds, {}), "builds");
  // The fragments stop before digits that may vary. A red cell keeps its red channel at 255 and a
  // blue one its blue channel, so only that end of the colour is fixed. The last fragment is the
  // closing cell of a row, which names C, the build at 0.90, as the fastest.
  for (const char* part : {"<h2>Ratios to A</h2>", "<th>B/A</th><th>C/A</th><th>D/A</th><th>fastest</th>",
                           "background:rgb(255,", "slower\"><strong>1.", ",255)\" title=\"[", "faster\"><strong>0.",
                           "<h2>Families: geometric mean of the ratios to A</h2>", "<td>real</td>", "<td>C</td></tr>"}) {
    EXPECT_NE(page.find(part), std::string::npos) << part << " in\n" << page;
  }
  EXPECT_NE(page.find("style=\"background:rgb("), std::string::npos);
  // The search covers the whole page, so the page must not bring a plain script tag of its own
  // either.
  EXPECT_EQ(page.find("<script>"), std::string::npos) << "the folder's name is escaped";
}

// Renders through write_comparison, the one entry the table, CSV, Markdown and JSON tests share.
// The HTML page does not pass through here; its tests call comparison_html directly.
std::string written(const loopwalk::Comparison& comparison, loopwalk::report::ComparisonFormat format) {
  std::ostringstream out;
  loopwalk::report::write_comparison(out, comparison, format);
  return out.str();
}

// Splits at line ends without keeping them. A final line end adds no empty last line, and an empty
// text gives no lines. It knows nothing of CSV quoting, so a raw line end inside a quoted field
// would split a record and upset the line counts the CSV tests expect.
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
loopwalk::Comparison awkward_comparison() {
  loopwalk::RunView base = base_run();
  base.source = "results/two\nlines, \"quoted\".json";
  // The time is in seconds, and 1e12 of them print as a 1 with fifteen zeros in milliseconds,
  // wider than an ordinary column. In the literal the bracket ends the hex escape; a hex digit in
  // its place would be read as part of it.
  base.rows.push_back(row_at("evil\x1b[2Jname", "real", 7, 1e12));
  loopwalk::RunView other = scaled_run("slower.json", 1.0);
  for (const std::size_t slowed : {0U, 1U, 4U}) { // real-direct 100 and 500, ratiosum
    other.rows[slowed] = scaled(other.rows[slowed], 1.25);
  }
  // Appended at the same position as in the base and 1.25 times as long, which makes it the fourth
  // slowed row.
  other.rows.push_back(row_at("evil\x1b[2Jname", "real", 7, 1.25e12));
  // Steady rows beside, so that the slowed rows are the build's change, not the machine's.
  return loopwalk::compare_runs({with_steady_rows(base, 11), with_steady_rows(other, 11)}, {});
}

TEST(ComparisonCsv, HasOneLinePerRowAndFileWithAnExplicitMissingOrder) {
  const std::string csv = written(awkward_comparison(), loopwalk::report::ComparisonFormat::csv);
  const std::vector<std::string> lines = lines_of(csv);
  // One header, then 17 rows for each of 2 files: five of the base run, the awkward one and eleven
  // steady ones. A line end let through from the source name would raise the count.
  ASSERT_EQ(lines.size(), 1U + 17U * 2U) << csv;
  EXPECT_EQ(lines[0], "program,family,order,file,source,state,median_s,ratio_to_base,ratio_low,"
                      "ratio_high,net_ratio,p_value,rule,change");
  // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
  // line end in the source must appear as a backslash and an n, and each inner quote doubled, as
  // CSV asks.
  EXPECT_EQ(lines[1].rfind(R"(real-direct,real,100,A,"results/two\nlines, ""quoted"".json",timed,)", 0),
            0U)
      << lines[1];
  EXPECT_EQ(lines[10].rfind("ratiosum,vector,NA,B,slower.json,timed,", 0), 0U) << lines[10];
  EXPECT_NE(lines[10].find(",bootstrap,slower"), std::string::npos) << lines[10];
}

TEST(ComparisonCsv, LoadsInPandasWithOneRowPerRecordAndIntegerOrders) {
  constexpr const char* python = "/usr/bin/python3"; // where Debian's python3-pandas is
  loopwalk::ProcessOptions probe;
  probe.arguments = {"-c", "import pandas"};
  // Importing pandas in a process of its own tells whether the real check can run; if that fails
  // the test is skipped, not failed.
  if (!loopwalk::run_process(python, probe).succeeded()) {
    GTEST_SKIP() << "python3-pandas is not installed";
  }
  const testing_support::ScratchFolder scratch;
  const std::filesystem::path csv = scratch.path() / "comparison.csv";
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file before Python opens it.
  std::ofstream(csv) << written(awkward_comparison(), loopwalk::report::ComparisonFormat::csv);
  loopwalk::ProcessOptions options;
  options.arguments = {"-c", R"(
import sys, pandas
frame = pandas.read_csv(sys.argv[1], dtype={"order": "Int64"})
print(len(frame), frame["order"].dtype, frame["order"].isna().sum(), frame["median_s"].dtype)
print(frame["source"][0])
)",
                       csv.string()};
  const loopwalk::ProcessResult run = loopwalk::run_process(python, options);
  ASSERT_TRUE(run.succeeded()) << run.err;
  // 34 records are 17 rows in 2 files, and the 2 missing orders are ratiosum's, once for each
  // file. The source comes back with its quotes single again, but its line end is still the two
  // characters backslash and n.
  EXPECT_EQ(run.out, "34 Int64 2 float64\nresults/two\\nlines, \"quoted\".json\n");
}

TEST(ComparisonTable, PrintsEveryLineWholeAndNoRawControlBytes) {
  const std::string table = written(awkward_comparison(), loopwalk::report::ComparisonFormat::table);
  EXPECT_EQ(table.find('\x1b'), std::string::npos) << "the terminal escape is escaped";
  EXPECT_NE(table.find(R"(evil\x1b[2Jname)"), std::string::npos) << table;
  EXPECT_NE(table.find(R"(A (base): results/two\nlines, \"quoted\".json)"), std::string::npos)
      << table;
  // Both figures outgrow their columns, so the space between them has to come from the writer and
  // not from padding.
  EXPECT_NE(table.find("1000000000000000.000 1250000000000000.000  1.250"), std::string::npos)
      << "huge figures stay apart:\n" << table;
  // Four of the 17 rows have the ratio 1.25 and thirteen the ratio 1, so the geometric mean is
  // 1.25 to the power 4/17, about 1.054. Adding or removing a steady row changes this figure and
  // the same one in the Markdown test.
  EXPECT_NE(table.find("  overall           B/A 1.054 [1.002, 1.108] over 17 rows"), std::string::npos) << table;
  EXPECT_NE(table.find("Slower than A by more than 5 %:\n  B: real-direct 100 at 1.250 x A\n"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("Holm's step-down"), std::string::npos) << "says how rows were marked";
}

// Six builds fit a terminal: a column per build with its ratio and the
// gate's mark, a failed cell named, the row's fastest build at its end; two
// builds keep every figure.
TEST(ComparisonTable, ShowsThreeOrMoreBuildsAsAGridOfRatios) {
  loopwalk::PairedBuilds builds = builds_at({1.10, 0.90, 1.0, 1.02, 0.97});
  // Returns the heading and the line right below it, which is the first row of the grid. A missing
  // heading is reported with EXPECT and answered with two empty strings, because ASSERT returns
  // without a value and cannot be used in a lambda that has to return one.
  const auto first_row = [](const loopwalk::PairedBuilds& run) {
    const std::string grid = written(loopwalk::compare_pairs(run, {}), loopwalk::report::ComparisonFormat::table);
    const std::vector<std::string> lines = lines_of(grid);
    const auto heading = std::ranges::find_if(lines, [](const std::string& line) { return line.starts_with("program"); });
    EXPECT_NE(heading, lines.end()) << grid;
    return heading == lines.end() ? std::pair<std::string, std::string>() : std::pair(*heading, *std::next(heading));
  };
  const auto [heading, row] = first_row(builds);
  EXPECT_EQ(heading.find("95 % interval"), std::string::npos) << heading;
  for (const char* column : {"B/A", "C/A", "D/A", "E/A", "F/A", "fastest"}) {
    EXPECT_NE(heading.find(column), std::string::npos) << column << " in " << heading;
  }
  EXPECT_LE(heading.size(), 90U) << heading;
  EXPECT_LE(row.size(), 90U) << row;
  EXPECT_NE(row.find("+ "), std::string::npos) << "B marked slower: " << row;
  EXPECT_NE(row.find("- "), std::string::npos) << "C marked faster: " << row;
  // C at 0.90 beats F at 0.97, the only other build faster than A.
  EXPECT_TRUE(row.ends_with(" C")) << "C the fastest: " << row;

  // A stands at index 0 of the list, so index 4 is E. The heading and row checked above are copies
  // and do not change with it.
  builds.list[4].rows[0].verdict = loopwalk::Verdict::failed;
  const std::string failed = first_row(builds).second;
  EXPECT_NE(failed.find(" failed "), std::string::npos) << failed;
  // One failed cell is enough to leave the row without a fastest build, although C still has the
  // lowest ratio among the others.
  EXPECT_TRUE(failed.ends_with(" -")) << "a build without a ratio: no fastest: " << failed;

  // A single factor makes two builds, which still get the wide table with the interval column.
  const std::string two = written(loopwalk::compare_pairs(builds_at({1.10}), {}), loopwalk::report::ComparisonFormat::table);
  EXPECT_NE(two.find("95 % interval"), std::string::npos) << two;
}

// Two separate files where the plain and the net ratio disagree: the row is
// 1.0 ms of which 0.4 ms is its program's start-up in both, and B's kernel
// takes 0.1 ms more, 10 % of the row but 16.7 % of its net time.
loopwalk::Comparison net_apart_comparison() {
  // The order-0 row carries the start-up time that is taken off the program's other rows to get
  // their net times. The steady rows around them keep B's one slower row from looking like a
  // change of the machine.
  const auto run = [](const std::string& source, double row_seconds) {
    return with_steady_rows(run_of(source, {row_at("real-direct", "real", 0, 0.0004),
                                            row_at("real-direct", "real", 500, row_seconds)}),
                            11);
  };
  return loopwalk::compare_runs({run("a.json", 0.001), run("b.json", 0.0011)}, {});
}

// Each format shows the net ratio beside the ratio, of the row and of its
// geometric means, and the kernels' median that decides whether the machine
// moved; the console's two-file table stays within 100 columns.
TEST(ComparisonFormats, WriteTheNetRatioOfSeparateFilesBesideTheRatio) {
  const loopwalk::Comparison comparison = net_apart_comparison();
  // Row 0 is the start-up at order 0, so row 1 is order 500, and cell 1 is B beside A in cell 0.
  const loopwalk::Cell& cell = comparison.rows[1].cells[1];
  ASSERT_NEAR(*cell.ratio, 1.1, 1e-9);
  // Net times are 1.1 - 0.4 = 0.7 ms in B and 1.0 - 0.4 = 0.6 ms in A, so the ratio is about
  // 1.167.
  ASSERT_NEAR(*cell.net_ratio, 0.7 / 0.6, 1e-9);

  const std::string table = written(comparison, loopwalk::report::ComparisonFormat::table);
  const std::vector<std::string> lines = lines_of(table);
  const auto heading = std::ranges::find_if(lines, [](const std::string& line) { return line.starts_with("program"); });
  ASSERT_NE(heading, lines.end()) << table;
  EXPECT_NE(heading->find(" net "), std::string::npos) << *heading;
  // The order-0 row comes directly below the heading and order 500 after it. The next assertion
  // confirms this before positions inside the line are compared.
  const std::string& row = *std::next(heading, 2);
  ASSERT_TRUE(row.starts_with("real-direct ") && row.find(" 500 ") != std::string::npos) << row;
  EXPECT_LT(row.find(" 1.100 "), row.find(" 1.167 ")) << "the net ratio follows the ratio: " << row;
  // Walks from the heading to the first blank line, so the limit holds for the table alone and not
  // for the text that follows it.
  for (auto line = heading; line != lines.end() && !line->empty(); ++line) {
    EXPECT_LE(line->size(), 100U) << *line;
  }
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
    return line.starts_with("  real ") && line.find(", net 1.") != std::string::npos;
  })) << "the family's net geometric mean:\n" << table;
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
    // Eleven of the twelve ratios behind this median are 1, so order 500's 1.1 cannot move it.
    return line.starts_with("  kernels' median ") && line.find(" B/A 1.000 [") != std::string::npos;
  })) << table;

  const std::string says_net = "net is that ratio of the net times";
  // One format's whole output with the marks to look for in it. The marks differ because each
  // format puts its own separators around the same figures, and HTML also escapes the apostrophe.
  struct Shown {
    std::string text;
    std::string ratio;
    std::string net;
    std::string kernels;
  };
  for (const Shown& shown :
       {Shown{table, " 1.100 [", " 1.167 ", "B/A 1.000 ["},
        Shown{written(comparison, loopwalk::report::ComparisonFormat::markdown), "| 1.100 | [", "| 1.167 |",
              "B/A kernels' median: 1.000 ["},
        Shown{loopwalk::report::comparison_html(comparison, "runs"), "<td>1.100</td><td>[", "<td>1.167</td>",
              "B/A kernels&#39; median: 1.000 ["}}) {
    const std::string& text = shown.text;
    // Each search starts where the one before it ended: the program, then its 500, then the ratio.
    // A step that finds nothing returns npos, a search from npos finds nothing either, and so the
    // assertion below catches a failure of any step.
    const std::size_t ratio = text.find(shown.ratio, text.find("500", text.find("real-direct")));
    ASSERT_NE(ratio, std::string::npos) << text;
    EXPECT_NE(text.find(shown.net, ratio), std::string::npos) << text;
    // The first match after the ratio is also the first in the whole text, so the net figure does
    // not turn up anywhere before the ratio.
    EXPECT_EQ(text.find(shown.net, ratio), text.find(shown.net)) << "beside the ratio:\n" << text;
    EXPECT_NE(text.find(says_net), std::string::npos) << text;
    EXPECT_NE(text.find(shown.kernels), std::string::npos) << text;
  }

  const std::vector<std::string> csv = lines_of(written(comparison, loopwalk::report::ComparisonFormat::csv));
  ASSERT_GE(csv.size(), 5U);
  EXPECT_NE(csv[0].find(",ratio_high,net_ratio,p_value,"), std::string::npos) << csv[0];
  EXPECT_TRUE(csv[4].starts_with("real-direct,real,500,B,b.json,timed,0.0011,1.1,")) << csv[4];
  EXPECT_NE(csv[4].find(",1.16666"), std::string::npos) << csv[4];

  const nlohmann::json json = nlohmann::json::parse(written(comparison, loopwalk::report::ComparisonFormat::json));
  // at() throws on a missing key, which fails the test with the key's name. On a const json the
  // square brackets must not be given a missing key, so they are used for positions only.
  const nlohmann::json& b = json.at("rows")[1].at("cells")[1];
  EXPECT_NEAR(b.at("ratio").get<double>(), 1.1, 1e-9);
  EXPECT_NEAR(b.at("net_ratio").get<double>(), 0.7 / 0.6, 1e-9);
  // A row of ratio 1 averaged with order 500's 1.167 would give about 1.08, so the bound also
  // shows that the start-up row stays out of the net mean.
  EXPECT_GT(json.at("family_geomeans").at("real")[0].at("net_value").get<double>(), 1.1);
  // The run has thirteen rows, and the start-up at order 0 is not counted as a kernel, which
  // leaves order 500 and the eleven steady rows.
  EXPECT_EQ(json.at("files")[1].at("kernel_median").at("rows"), 12);
  EXPECT_NE(json.at("method").get<std::string>().find(says_net), std::string::npos);
}

// No format lets a control byte of a name or path through.
TEST(ComparisonFormats, WriteNoRawControlByte) {
  for (const auto format : {loopwalk::report::ComparisonFormat::table, loopwalk::report::ComparisonFormat::markdown,
                            loopwalk::report::ComparisonFormat::csv, loopwalk::report::ComparisonFormat::json}) {
    // The escape byte in the program's name is what could leak here. A leaked line end cannot be
    // searched for this way, since the formats use line ends themselves; the CSV test's line count
    // covers it.
    const std::string text = written(awkward_comparison(), format);
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_EQ(text.find('\a'), std::string::npos) << text;
  }
}

TEST(ComparisonMarkdown, WritesATableRowPerRow) {
  const std::string markdown = written(awkward_comparison(), loopwalk::report::ComparisonFormat::markdown);
  // Times are in milliseconds: A's 300 times 1.25 is B's 375. The fragment stops at the bracket
  // that opens the interval, whose limits are not fixed here.
  EXPECT_NE(markdown.find("| real-direct | 500 | 300.000 | 375.000 | 1.250 | ["), std::string::npos)
      << markdown;
  EXPECT_NE(markdown.find("| **slower** |"), std::string::npos) << markdown;
  // A missing order is a dash in Markdown, where the CSV writes NA and the JSON null.
  EXPECT_NE(markdown.find("| ratiosum | - |"), std::string::npos) << markdown;
  EXPECT_NE(markdown.find("| **overall** | B | 1.054"), std::string::npos) << markdown;
}

TEST(ComparisonJson, HoldsEveryCellGeomeanAndRegression) {
  const nlohmann::json json = nlohmann::json::parse(
      written(awkward_comparison(), loopwalk::report::ComparisonFormat::json));
  EXPECT_EQ(json.at("files").size(), 2U);
  EXPECT_EQ(json.at("rows").size(), 17U);
  // Row 1 is real-direct 500, one of the slowed rows, and cell 1 is B.
  const nlohmann::json& cell = json.at("rows")[1].at("cells")[1];
  EXPECT_EQ(cell.at("state"), "timed");
  EXPECT_NEAR(cell.at("ratio").get<double>(), 1.25, 1e-9);
  EXPECT_LT(cell.at("p_value").get<double>(), 0.05);
  EXPECT_EQ(cell.at("change"), "slower");
  EXPECT_TRUE(json.at("rows")[4].at("order").is_null());
  // The means are listed per build compared with A, which has no entry itself, so index 0 is B.
  EXPECT_EQ(json.at("family_geomeans").at("real")[0].at("rows"), 4);
  EXPECT_EQ(json.at("overall_geomean")[0].at("rows"), 17);
  EXPECT_EQ(json.at("regressions").size(), 4U) << "the four slowed rows, none of the steady";
}

TEST(CountComparison, WritesTheEventInEveryFormat) {
  const loopwalk::Comparison comparison =
      loopwalk::compare_counts({counted_run("a.json", {counted_row("boolprod-sweep", 100, 10000)}),
                             counted_run("b.json", {counted_row("boolprod-sweep", 100, 12000)})},
                            {});
  const std::string table = written(comparison, loopwalk::report::ComparisonFormat::table);
  // The spacing is part of the expectation, so changing a column's width breaks this text.
  EXPECT_NE(table.find("boolprod-sweep       100 instructions                  10000        12000  1.200 more"),
            std::string::npos)
      << table;
  EXPECT_NE(table.find("Counting more than A by more than 5 %:\n  B: boolprod-sweep 100 instructions at 1.200 x A"),
            std::string::npos)
      << table;
  const std::vector<std::string> lines = lines_of(table);
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
    return line.starts_with("  bool instructions ") && line.ends_with(" B/A 1.200 over 1 row, more");
  })) << table;
  EXPECT_EQ(table.find("Holm"), std::string::npos) << "counts are not tested for significance";

  const std::vector<std::string> csv = lines_of(written(comparison, loopwalk::report::ComparisonFormat::csv));
  // Each event is a row of its own: one program at one order with eight events gives eight rows,
  // each with a line for A and one for B.
  ASSERT_EQ(csv.size(), 1U + 8U * 2U);
  EXPECT_EQ(csv[0], "program,family,order,event,file,source,state,count,ratio_to_base,rule,change");
  EXPECT_EQ(csv[2], "boolprod-sweep,bool,100,instructions,B,b.json,counted,12000,1.2,exact,more");

  const nlohmann::json json = nlohmann::json::parse(written(comparison, loopwalk::report::ComparisonFormat::json));
  EXPECT_EQ(json.at("measure"), "counts");
  EXPECT_EQ(json.at("rows")[0].at("event"), "instructions");
  EXPECT_EQ(json.at("rows")[0].at("cells")[1].at("count"), 12000);
  EXPECT_EQ(json.at("geomeans")[0].at("family"), "bool");

  const std::string markdown = written(comparison, loopwalk::report::ComparisonFormat::markdown);
  EXPECT_NE(markdown.find("| boolprod-sweep | 100 | instructions | 10000 | 12000 | 1.200 | **more** |"),
            std::string::npos)
      << markdown;
}

// A count that rose from A's 0 has no ratio: every format says it moved,
// and how, without one.
TEST(CountComparison, WritesACountRisingFromZeroWithoutARatio) {
  loopwalk::CounterRow base = counted_row("boolprod-sweep", 100, 10000);
  // Copied before either side is changed, so the two rows differ in the event at index 3 alone and
  // exactly one regression can result.
  loopwalk::CounterRow other = base;
  base.counts[3].count = 0;
  other.counts[3].count = 4096;
  // Pins the event behind index 3, because the texts below name it and the JSON check reads
  // rows[3] for it.
  ASSERT_EQ(base.counts[3].event, "l1d_read_misses");
  const loopwalk::Comparison comparison =
      loopwalk::compare_counts({counted_run("a.json", {base}), counted_run("b.json", {other})}, {});
  // The rise counts as a regression even though dividing by A's 0 gives no ratio to hold against
  // the 5 % limit.
  ASSERT_EQ(comparison.regressions.size(), 1U);
  EXPECT_FALSE(comparison.regressions[0].ratio.has_value());
  ASSERT_FALSE(comparison.notes.empty());
  EXPECT_NE(comparison.notes.back().find("1 row counts 0 or below in A"), std::string::npos) << comparison.notes.back();

  const std::string table = written(comparison, loopwalk::report::ComparisonFormat::table);
  EXPECT_NE(table.find("l1d_read_misses                   0         4096      - more"), std::string::npos) << table;
  EXPECT_NE(table.find("  B: boolprod-sweep 100 l1d_read_misses at 4096 where A counted 0"), std::string::npos)
      << table;
  const std::vector<std::string> csv = lines_of(written(comparison, loopwalk::report::ComparisonFormat::csv));
  // The empty field between the count and the rule is the missing ratio; the column stays, so the
  // later fields keep their places.
  EXPECT_NE(std::ranges::find(csv, "boolprod-sweep,bool,100,l1d_read_misses,B,b.json,counted,4096,,exact,more"),
            csv.end())
      << written(comparison, loopwalk::report::ComparisonFormat::csv);
  const nlohmann::json json = nlohmann::json::parse(written(comparison, loopwalk::report::ComparisonFormat::json));
  const nlohmann::json& regression = json.at("regressions").at(0);
  // The ratio is null and not left out, and the two counts beside it tell a reader how far the
  // event moved.
  EXPECT_TRUE(regression.at("ratio").is_null());
  EXPECT_EQ(regression.at("base_count"), 0);
  EXPECT_EQ(regression.at("count"), 4096);
  EXPECT_EQ(json.at("rows")[3].at("cells")[1].at("change"), "more");
  const std::string markdown = written(comparison, loopwalk::report::ComparisonFormat::markdown);
  EXPECT_NE(markdown.find("| l1d_read_misses | 0 | 4096 | - | **more** |"), std::string::npos) << markdown;
}

TEST(ComparisonFormat, IsChosenByName) {
  EXPECT_EQ(loopwalk::report::format_named(loopwalk::report::comparison_formats, "csv"), loopwalk::report::ComparisonFormat::csv);
  EXPECT_EQ(loopwalk::report::format_named(loopwalk::report::comparison_formats, "markdown"), loopwalk::report::ComparisonFormat::markdown);
  // Unknown and empty names give an empty optional, so the caller has to deal with them; no format
  // is assumed.
  EXPECT_FALSE(loopwalk::report::format_named(loopwalk::report::comparison_formats, "xml").has_value());
  EXPECT_FALSE(loopwalk::report::format_named(loopwalk::report::comparison_formats, "").has_value());
}

} // namespace
