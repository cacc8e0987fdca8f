// The exports in other tools' layouts and in Markdown, on a run built here;
// Google Benchmark's own comparison script reads two of them. The plots of
// a comparison and of a history, drawn by gnuplot where it is installed.
#include "driver/model/comparison.hpp"
#include "driver/process/process.hpp"
#include "driver/report/comparison_plot.hpp"
#include "driver/report/gbench.hpp"
#include "driver/report/history_plot.hpp"
#include "driver/report/hyperfine.hpp"
#include "driver/report/markdown.hpp"
#include "driver/report/plot.hpp"
#include "driver/runner/drawing.hpp"
#include "support/run_views.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace {

using testing_support::failed_row;
using testing_support::timed_row;

// One row for each case an exporter has to handle: three samples, five samples, a failure, and a
// program without an order and with a single sample. The tests below refer to these rows by
// position and by their values.
loopwalk::RunView sample_run() {
  loopwalk::RunView run = testing_support::run_of(
      "results/gcc-12.2.0-native/suite.json",
      {timed_row("real-direct", "real", 100, {0.004, 0.003, 0.005}),
       timed_row("real-direct", "real", 500, {0.30, 0.32, 0.31, 0.29, 0.33}),
       failed_row("charmatch-direct", "char", 250, R"(wrong record: printed "1\n" | expected)"),
       timed_row("ratiosum", "vector", std::nullopt, {0.02})});
  // The folder that the hyperfine commands are expected to start the programs from.
  run.bin_dir = "/opt/loopwalk/bin";
  loopwalk::Machine machine;
  machine.caches = {{.level = 1, .type = "Data", .size_bytes = 32768, .line_bytes = 64, .ways = 8,
                     .shared_cpu_list = "0-1", .shared_by = 2},
                    {.level = 3, .type = "Unified", .size_bytes = 33554432, .line_bytes = 64, .ways = 16,
                     .shared_cpu_list = "0-15", .shared_by = 16}};
  machine.governor = "schedutil";
  // These fractions are exact in binary, so the JSON text of the load can be compared as it
  // stands.
  machine.load = loopwalk::LoadAverage{0.5, 0.25, 0.125};
  run.machine = machine;
  return run;
}

TEST(GbenchExport, WritesEachRowByItsMedianThenTheAggregates) {
  const nlohmann::ordered_json json = loopwalk::report::gbench_json(sample_run());
  // A reference into the document above, which therefore has to stay in a variable of its own.
  const nlohmann::ordered_json& benchmarks = json.at("benchmarks");
  // 1 + 4 aggregates, 1 + 4 aggregates, and ratiosum's one run without
  // aggregates; the failed row has no entry.
  ASSERT_EQ(benchmarks.size(), 11U);
  const nlohmann::ordered_json& first = benchmarks[0];
  // An entry's name is the program and the order joined by a slash, as Google Benchmark names a
  // benchmark with an argument.
  EXPECT_EQ(first.at("name"), "real-direct/100");
  EXPECT_EQ(first.at("run_type"), "iteration");
  EXPECT_EQ(first.at("repetitions"), 1);
  EXPECT_EQ(first.at("iterations"), 3) << "the kept samples";
  EXPECT_EQ(first.at("time_unit"), "ns");
  // The median of 3, 4 and 5 ms, written in nanoseconds. The CPU time expected below is nine
  // tenths of it, the share that the helper's rows have.
  EXPECT_DOUBLE_EQ(first.at("real_time").get<double>(), 4e6);
  EXPECT_DOUBLE_EQ(first.at("cpu_time").get<double>(), 4e6 * 0.9);
  EXPECT_EQ(benchmarks[1].at("name"), "real-direct/100_mean");
  EXPECT_EQ(benchmarks[1].at("run_type"), "aggregate");
  EXPECT_DOUBLE_EQ(benchmarks[1].at("real_time").get<double>(), 4e6);
  EXPECT_EQ(benchmarks[2].at("aggregate_name"), "median");
  EXPECT_DOUBLE_EQ(benchmarks[2].at("real_time").get<double>(), 4e6);
  // The samples lie 0, -1 and 1 ms from their mean; the squares add up to 2, and 2 / (3 - 1) = 1,
  // so the deviation is 1 ms or 1e6 ns.
  EXPECT_DOUBLE_EQ(benchmarks[3].at("real_time").get<double>(), 1e6); // sample deviation
  // The coefficient of variation is a plain fraction, 1e6 / 4e6 = 0.25, not a time and not
  // multiplied by 100; its unit field tells a reader so.
  EXPECT_EQ(benchmarks[4].at("aggregate_unit"), "percentage");
  EXPECT_DOUBLE_EQ(benchmarks[4].at("real_time").get<double>(), 0.25);
  // Entry 5 follows the first row's run and its four aggregates. It is the second order of the
  // same program, hence instance 1, and its median is the middle of 290 to 330 ms.
  EXPECT_EQ(benchmarks[5].at("per_family_instance_index"), 1);
  EXPECT_DOUBLE_EQ(benchmarks[5].at("real_time").get<double>(), 310e6);
  EXPECT_EQ(benchmarks[10].at("name"), "ratiosum");
  // The failed charmatch-direct takes no family number, so ratiosum comes right after
  // real-direct's 0. Having no order, its name has no slash either.
  EXPECT_EQ(benchmarks[10].at("family_index"), 1);
}

TEST(GbenchExport, NamesTheMachineAndBuildInItsContext) {
  // Copied out of the returned document, which is a temporary and is gone at the end of this
  // statement.
  const nlohmann::ordered_json context = loopwalk::report::gbench_json(sample_run()).at("context");
  EXPECT_EQ(context.at("host_name"), "bench-1");
  EXPECT_EQ(context.at("num_cpus"), 2);
  EXPECT_EQ(context.at("cpu_scaling_enabled"), true) << "a governor other than performance";
  // Comparing the dumped text checks the order of the keys as well as the values, since
  // ordered_json keeps them as they were inserted.
  EXPECT_EQ(context.at("caches").dump(), R"([{"type":"Data","level":1,"size":32768,"num_sharing":2},)"
                                         R"({"type":"Unified","level":3,"size":33554432,"num_sharing":16}])");
  EXPECT_EQ(context.at("load_avg").dump(), "[0.5,0.25,0.125]");
  EXPECT_FALSE(context.contains("library_build_type")) << "no benchmark library was built";
  EXPECT_FALSE(context.contains("mhz_per_cpu")) << "the run reads no clock rate";
  EXPECT_EQ(context.at("compiler"), "GNU");
  EXPECT_EQ(context.at("revision"), "1d8f807");

  // A run whose file holds no machine facts: the keys that depend on them are left out, not
  // written as null or as zero.
  loopwalk::RunView first_layout = sample_run();
  first_layout.machine.reset();
  const nlohmann::ordered_json bare = loopwalk::report::gbench_json(first_layout).at("context");
  EXPECT_FALSE(bare.contains("caches") || bare.contains("load_avg") || bare.contains("cpu_scaling_enabled"));
}

TEST(HyperfineExport, KeepsEverySampleOfEveryRowThatPassed) {
  const nlohmann::ordered_json results = loopwalk::report::hyperfine_json(sample_run()).at("results");
  // Three of the four rows; the failed one has no times to export.
  ASSERT_EQ(results.size(), 3U);
  const nlohmann::ordered_json& first = results[0];
  // The order reaches the program on its standard input, so the command is a pipeline and has to
  // be run through sh -c.
  EXPECT_EQ(first.at("command"), "sh -c 'echo 100 | /opt/loopwalk/bin/real-direct'");
  // The samples stay in the order they were taken, not sorted, and in seconds, where the Google
  // Benchmark export has nanoseconds.
  EXPECT_EQ(first.at("times").get<std::vector<double>>(), std::vector<double>({0.004, 0.003, 0.005}));
  EXPECT_DOUBLE_EQ(first.at("mean").get<double>(), 0.004);
  EXPECT_DOUBLE_EQ(first.at("stddev").get<double>(), 0.001);
  EXPECT_DOUBLE_EQ(first.at("median").get<double>(), 0.004);
  EXPECT_DOUBLE_EQ(first.at("min").get<double>(), 0.003);
  EXPECT_DOUBLE_EQ(first.at("max").get<double>(), 0.005);
  EXPECT_DOUBLE_EQ(first.at("user").get<double>(), 0.004 * 0.81);
  // Parameters are text, even when the value is a number.
  EXPECT_EQ(first.at("parameters").at("order"), "100");
  EXPECT_EQ(results[1].at("times").size(), 5U);
  // Without an order there is nothing to pipe in, and a path made of plain characters is left
  // without quotes.
  EXPECT_EQ(results[2].at("command"), "sh -c /opt/loopwalk/bin/ratiosum");
  EXPECT_TRUE(results[2].at("stddev").is_null()) << "one run has no deviation";
}

// Runs the exported command in a real shell rather than comparing quotes. The program does not
// exist, so the shell's error message names the path it tried to start, which shows what was left
// of it after all the unquoting.
TEST(HyperfineExport, QuotesAFolderThatShWouldSplit) {
  loopwalk::RunView run = sample_run();
  // The apostrophe would end a single-quoted string, the space would split the word, and the
  // dollar sign would be expanded.
  run.bin_dir = "/nonexistent/it's a $HOME";
  const std::string command = loopwalk::report::hyperfine_json(run).at("results")[0].at("command");
  loopwalk::ProcessOptions shell;
  // The command itself starts with sh -c, so the path passes through two shells and its quoting
  // has to hold for both.
  shell.arguments = {"-c", command};
  const loopwalk::ProcessResult ran = loopwalk::run_process("/bin/sh", shell);
  EXPECT_NE(ran.err.find("/nonexistent/it's a $HOME/real-direct: not found"), std::string::npos)
      << command << '\n' << ran.err;
}

TEST(MarkdownExport, WritesOneTableLinePerRow) {
  std::ostringstream out;
  loopwalk::report::write_markdown(out, sample_run(), nullptr);
  const std::string text = out.str();
  EXPECT_NE(text.find("- compiler: GNU\n"), std::string::npos);
  // Times are in milliseconds: the median 310, then the smallest and the largest of the five
  // samples. A dash stands in each cell for which this run has no value.
  EXPECT_NE(text.find("| real-direct | real | 500 | 310.000 | – | 290.000 | 330.000 | 5 | – | – | – | – | ok |\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("| ratiosum | vector | - | 20.000 |"), std::string::npos) << text;
  // The message holds a backslash and an n as two characters. The backslash is doubled to stay
  // visible in Markdown, and the bar is escaped because it would otherwise end the cell.
  EXPECT_NE(text.find(R"(| failed: wrong record: printed "1\\n" \| expected |)"),
            std::string::npos)
      << text;
}

// The stream is a temporary, so the file is flushed and closed when the statement ends, before a
// script is started on it.
void write_file(const std::filesystem::path& path, const nlohmann::ordered_json& json) {
  std::ofstream(path) << json.dump(2) << '\n';
}

// Python exits with an error when the import fails, so the exit status alone gives the answer.
bool python_has_scipy() {
  loopwalk::ProcessOptions options;
  options.arguments = {"-c", "import scipy"};
  return loopwalk::run_process(SYSTEM_PYTHON, options).succeeded();
}

bool compare_script_runs() {
  // The path is tested first, so that Python is not started when the script is missing.
  return std::filesystem::exists(GBENCH_COMPARE_SCRIPT) && python_has_scipy();
}

// compare.py's output on two exports.
std::string compared_by_script(const loopwalk::RunView& base, const loopwalk::RunView& other) {
  // Lives until the script has finished reading both files; what is returned is the captured text,
  // which does not depend on the folder.
  const testing_support::ScratchFolder scratch;
  write_file(scratch.path() / "base.json", loopwalk::report::gbench_json(base));
  write_file(scratch.path() / "other.json", loopwalk::report::gbench_json(other));
  loopwalk::ProcessOptions options;
  // Colour codes would stand between the words and numbers that the tests search for. The base
  // comes first, so the script's changes are those of the other file relative to it.
  options.arguments = {GBENCH_COMPARE_SCRIPT, "--no-color", "benchmarks", (scratch.path() / "base.json").string(),
                       (scratch.path() / "other.json").string()};
  const loopwalk::ProcessResult run = loopwalk::run_process(SYSTEM_PYTHON, options);
  EXPECT_TRUE(run.succeeded()) << run.err;
  return run.out;
}

// The "Time" column of OVERALL_GEOMEAN as a ratio: +0.0500 is 1.05.
double script_geomean(const std::string& output) {
  const std::size_t at = output.find("OVERALL_GEOMEAN");
  // Recorded as a failure with the whole output, since reading a number from an arbitrary place
  // would throw or give a wrong ratio.
  if (at == std::string::npos) {
    ADD_FAILURE() << "no OVERALL_GEOMEAN in\n" << output;
    return 0;
  }
  // stod skips the blanks after the name and stops at the end of the first number, which is the
  // Time column. That column holds a relative change, so 1 is added to get a ratio.
  return 1.0 + std::stod(output.substr(at + std::string_view("OVERALL_GEOMEAN").size()));
}

TEST(GbenchExport, IsReadByGoogleBenchmarksCompareScript) {
  if (!compare_script_runs()) {
    GTEST_SKIP() << GBENCH_COMPARE_SCRIPT
                 << " or python3-scipy is not installed (tools/install-deps --checks)";
  }
  // The second run is a copy with each row scaled by 1.5, so both the single rows and the overall
  // figure have a known answer.
  const loopwalk::RunView base = sample_run();
  loopwalk::RunView slower = base;
  for (loopwalk::ViewRow& row : slower.rows) {
    row = testing_support::scaled(row, 1.5);
  }
  const std::string output = compared_by_script(base, slower);
  // The space after 500 keeps this from being satisfied by one of the aggregates, such as the
  // median searched for next.
  EXPECT_NE(output.find("real-direct/500 "), std::string::npos) << output;
  EXPECT_NE(output.find("real-direct/500_median"), std::string::npos) << output;
  EXPECT_NE(output.find("+0.5000"), std::string::npos) << output;
  // The times themselves, in nanoseconds: 310 ms and half as much again.
  EXPECT_NE(output.find("310000000 "), std::string::npos) << output;
  EXPECT_NE(output.find("465000000 "), std::string::npos) << output;
  // The script prints four decimals, so a ratio read from its text can be off by half of the last
  // one.
  EXPECT_NEAR(script_geomean(output), 1.5, 1e-4) << output;
}

// `count` wall times around `median` as a shared machine gives them: most
// close to it, every fourth run delayed to several times as long.
std::vector<double> scattered_times(double median, int count) {
  std::vector<double> times;
  for (int run = 0; run < count; ++run) {
    // Undelayed runs cycle through 1.000, 1.002, 1.004, 1.006 and 1.008 times the given value, so
    // the sample's median stays within 0.8 % of it.
    const double spread = 1.0 + 0.002 * (run % 5);
    // Runs 3, 7, 11 and so on are delayed. At most a quarter of the samples are slow, which leaves
    // the median among the others but moves the mean: to about 1.84 times the value for 6 runs and
    // 2.25 times for 40.
    times.push_back(median * (run % 4 == 3 ? 6.0 : spread));
  }
  return times;
}

// An adaptive run keeps from 6 to 100 samples a row, a run of -k 40 keeps
// 40: the script's overall figure must not weigh the rows by their counts.
// The rows are all kernels': the comparison's geometric means leave the
// start-ups out, the script's takes every row it is given.
TEST(GbenchExport, AgreesWithTheComparisonsGeomeanWhateverTheSampleCounts) {
  if (!compare_script_runs()) {
    GTEST_SKIP() << GBENCH_COMPARE_SCRIPT
                 << " or python3-scipy is not installed (tools/install-deps --checks)";
  }
  struct Case {
    std::int32_t order;
    double base_ms;
    int adaptive_runs;
    double ratio; // the 40-run build's time over the adaptive one's
  };
  // Orders, sample counts and ratios differ together, so that weighting by count would show. The
  // geometric mean of 1.0, 1.3, 0.8 and 1.1 is the fourth root of 1.144, about 1.034.
  const Case cases[] = {{10, 0.4, 100, 1.0}, {50, 2.0, 6, 1.3}, {100, 9.0, 64, 0.8}, {500, 300.0, 9, 1.1}};
  std::vector<loopwalk::ViewRow> adaptive_rows;
  std::vector<loopwalk::ViewRow> forty_rows;
  for (const Case& c : cases) {
    // Both runs get the same program and orders, which is what pairs their rows. The times in the
    // table are milliseconds and are turned into seconds here.
    adaptive_rows.push_back(
        timed_row("real-direct", "real", c.order, scattered_times(c.base_ms / 1e3, c.adaptive_runs)));
    forty_rows.push_back(
        timed_row("real-direct", "real", c.order, scattered_times(c.base_ms * c.ratio / 1e3, 40)));
  }
  const loopwalk::RunView adaptive = testing_support::run_of("adaptive/suite.json", adaptive_rows);
  const loopwalk::RunView forty = testing_support::run_of("forty/suite.json", forty_rows, "Clang");
  // The first run given is the base, so the first cell belongs to the second run and holds its
  // time over the adaptive run's.
  const double ours = loopwalk::compare_runs({adaptive, forty}, {}).overall.cells.at(0).value;
  // The 1 % allowed covers the small shift of the medians, which depends on the sample count, and
  // the script's rounding.
  EXPECT_NEAR(script_geomean(compared_by_script(adaptive, forty)) / ours, 1.0, 0.01);
  // With the files swapped the script gives the inverse ratio, so the product with ours should be
  // 1.
  EXPECT_NEAR(script_geomean(compared_by_script(forty, adaptive)) * ours, 1.0, 0.01);
}

} // namespace

namespace {

// Draws the plot into the folder as the driver does; the SVG, or nothing
// when gnuplot is not installed.
std::optional<std::string> drawn_svg(const loopwalk::report::PlotText& text,
                                     const std::filesystem::path& folder) {
  // The stem names the files, which is why the picture is read back as plot.svg below and why the
  // tests pass the same stem when they build the text.
  const loopwalk::PlotOutcome outcome = loopwalk::draw_plot(folder, loopwalk::report::stem_plot("plot", text));
  // The message after the check is evaluated only when the check fails, that is, when there is a
  // failure to dereference.
  EXPECT_FALSE(outcome.failure) << *outcome.failure;
  if (outcome.files.size() < 4) {
    return std::nullopt;
  }
  std::ostringstream svg;
  svg << std::ifstream(folder / "plot.svg").rdbuf();
  return svg.str();
}

TEST(ComparisonPlot, DrawsEachRowsRatioToTheBaseWithItsInterval) {
  const loopwalk::RunView gcc = sample_run();
  loopwalk::RunView clang = sample_run();
  clang.provenance[0].second = "Clang";
  // Only the part before the comma is expected in the plot's names, which keeps the legend short.
  clang.provenance.emplace_back("target", "x86-64-v3, chosen with --target");
  // The median is 620 ms against 310 ms in the base, a ratio of 2.
  clang.rows[1] = timed_row("real-direct", "real", 500, {0.60, 0.64, 0.62, 0.58, 0.66});
  // Present in the second run only. It keeps its place on the axis, as the tick at 2 shows, but
  // gets no point.
  clang.rows.push_back(timed_row("real-flipped", "real", 500, {0.2}));
  // Steady rows beside, so that one row twice as slow is the build's change, not the machine's.
  const loopwalk::Comparison comparison =
      loopwalk::compare_runs({testing_support::with_steady_rows(gcc, 8), testing_support::with_steady_rows(clang, 8)}, {});
  const loopwalk::report::PlotText text = loopwalk::report::comparison_plot(comparison, {gcc, clang}, "plot");
  // real-direct as fast at 100, twice as slow at 500 and marked; real-flipped,
  // not in A, has no ratio; char, which only failed, and ratiosum, which has
  // no order, have no block.
  const std::string heading = "# real, B: Clang 12.2.0, faithful, x86-64-v3 over A\n";
  // The searched heading holds the family and both builds, so finding it checks the naming; the
  // points start right behind it.
  const std::size_t block = text.data.find(heading);
  ASSERT_NE(block, std::string::npos) << text.data;
  std::istringstream lines(text.data.substr(block + heading.size()));
  std::vector<std::vector<double>> points;
  // An empty line ends the block, so the points of later blocks are not read.
  for (std::string line; std::getline(lines, line) && !line.empty();) {
    std::istringstream numbers(line);
    // Each line becomes a list of numbers: the place on the axis, the ratio, the two ends of its
    // interval, and the mark for a change.
    points.emplace_back(std::istream_iterator<double>(numbers), std::istream_iterator<double>());
  }
  ASSERT_EQ(points.size(), 2U) << text.data;
  EXPECT_EQ(points[0][0], 0);
  EXPECT_EQ(points[0][1], 1);
  EXPECT_EQ(points[0][4], 0) << "no change at 100";
  EXPECT_EQ(points[1][0], 1);
  EXPECT_EQ(points[1][1], 2);
  // The interval has to enclose the ratio strictly, since the scattered samples leave some doubt
  // about it.
  EXPECT_LT(points[1][2], 2);
  EXPECT_GT(points[1][3], 2);
  EXPECT_EQ(points[1][4], 1) << "marked slower at 500";
  EXPECT_EQ(text.data.find("# char"), std::string::npos) << text.data;
  EXPECT_EQ(text.data.find("# vector"), std::string::npos) << text.data;
  // Gnuplot counts columns from 1, so its $5 is the mark read above as element 4. The condition
  // turns other points into NaN, which gnuplot leaves out, so that marked points can be drawn as a
  // series of their own.
  for (const char* part : {"set xtics ('real-direct 100' 0, 'real-direct 500' 1, 'real-flipped 500' 2)",
                           // The default threshold of 5 % as the band around 1.
                           "set object 1 rectangle from graph 0, first 0.95 to graph 1, first 1.05",
                           "plot 1 with lines linecolor 'black' title 'A: GNU 12.2.0, faithful'",
                           "'plot.dat' index 0 using ($1 + 0):($5 == 1 ? $2 : NaN):3:4 with yerrorbars",
                           "title 'B: Clang 12.2.0, faithful, x86-64-v3'"}) {
    EXPECT_NE(text.script.find(part), std::string::npos) << "missing: " << part << '\n' << text.script;
  }
  const testing_support::ScratchFolder scratch;
  // The text of the script is checked everywhere; the picture only where gnuplot has drawn one.
  if (const std::optional<std::string> svg = drawn_svg(text, scratch.path())) {
    EXPECT_NE(svg->find("B: Clang 12.2.0, faithful, x86-64-v3"), std::string::npos);
  }
}

// The bounds of the script's time axis, or NaNs without one.
std::pair<double, double> y_range_of(const std::string& script) {
  const std::size_t range = script.find("set yrange [");
  if (range == std::string::npos) {
    ADD_FAILURE() << "no y range in\n" << script;
    // A comparison with NaN is false, so the caller's range checks fail as well instead of passing
    // by chance.
    return {std::nan(""), std::nan("")};
  }
  std::istringstream bounds(script.substr(range + std::string_view("set yrange [").size()));
  double low = 0;
  double high = 0;
  char colon = 0;
  // Reads a range such as 80:320; the character variable takes the colon between the two numbers.
  bounds >> low >> colon >> high;
  return {low, high};
}

// A GNU run and a Clang run, or two targets, are not one line: a change of
// build is not a change of time.
TEST(HistoryPlot, JoinsOnlyTheRunsOfOneCompilerAndTarget) {
  // The first and third builds are the same, with another compiler between them; the fourth has
  // the same compiler as these but another target. Three lines are expected from the four runs.
  const std::pair<std::string, std::string> builds[] = {{"GNU 12.2.0", "x86-64-v3"},
                                                        {"Clang 14.0.6", "x86-64-v3"},
                                                        {"GNU 12.2.0", "x86-64-v3"},
                                                        {"GNU 12.2.0", "native (znver5), the level this build was compiled for"}};
  std::vector<loopwalk::HistoryPoint> points;
  for (const auto& [compiler, target] : builds) {
    loopwalk::HistoryPoint point;
    point.date = "2026-12-10T08:44:31Z";
    point.revision = "0123456";
    point.compiler = compiler;
    point.target = target;
    // The size is taken before the point is added, so the medians are 100, 101, 102 and 103 ms.
    point.median_seconds = 0.1 + 0.001 * static_cast<double>(points.size());
    points.push_back(point);
  }
  const loopwalk::report::PlotText text = loopwalk::report::history_plot(points, "real-direct 500", "plot");
  // A run's x is its place in the whole history, so the first line holds 0 and 2 and leaves a gap
  // at 1. Without an interval both ends equal the median. Two blank lines start the next block,
  // which gnuplot addresses by index.
  for (const std::string_view block : {"# GNU 12.2.0, x86-64-v3\n0 100 100 100\n2 ", "\n\n\n# Clang 14.0.6, x86-64-v3\n1 101 ",
                                       "\n\n\n# GNU 12.2.0, native (znver5)\n3 "}) {
    EXPECT_NE(text.data.find(block), std::string::npos) << block << '\n' << text.data;
  }
  for (const std::string_view series : {"index 0 using 1:2:3:4 with yerrorlines", "index 1 using 1:2:3:4",
                                        "index 2 using 1:2:3:4", "title 'Clang 14.0.6, x86-64-v3'",
                                        "title 'GNU 12.2.0, native (znver5)'"}) {
    EXPECT_NE(text.script.find(series), std::string::npos) << series << '\n' << text.script;
  }
  // A change of 3 % fills most of the axis.
  const auto [low, high] = y_range_of(text.script);
  // The data span 100 to 103 ms, and a tenth of that span, 0.3, is added at each end.
  EXPECT_NEAR(low, 99.7, 1e-9);
  EXPECT_NEAR(high, 103.3, 1e-9);
}

TEST(HistoryPlot, DrawsTheMedianOfEveryRecordedRun) {
  std::vector<loopwalk::HistoryPoint> points(3);
  for (std::size_t index = 0; index < points.size(); ++index) {
    points[index].date = "2026-12-1" + std::to_string(index) + "T08:44:31Z";
    // The labels are expected to shorten the revision to seven characters while keeping the -dirty
    // suffix.
    points[index].revision = "0123456789a" + std::to_string(index) + "-dirty";
    points[index].compiler = "GNU 12.2.0";
    points[index].target = "x86-64-v3, chosen with \"--target\"";
    points[index].machine = "host";
    points[index].median_seconds = 0.1 * static_cast<double>(index + 1);
  }
  // Only the middle run has an interval and samples, so the data show both forms: ends that differ
  // from the median, and ends equal to it.
  points[1].interval = loopwalk::stats::Bounds{0.15, 0.25};
  points[1].wall_seconds = {0.15, 0.25, 0.2};
  const testing_support::ScratchFolder scratch;
  const loopwalk::report::PlotText text =
      loopwalk::report::history_plot(points, "real-direct 500", "plot");
  // In milliseconds; each run named by its date, revision and target.
  EXPECT_NE(text.data.find("\n0 100 100 100\n1 200 150 250\n2 300"), std::string::npos) << text.data;
  // The samples as dots in a block of their own, under their run.
  EXPECT_NE(text.data.find("every recorded sample\n0.9 150\n1 250\n1.1 200\n"), std::string::npos) << text.data;
  // All runs share one build, which takes block 0, so the samples follow as block 1.
  EXPECT_NE(text.script.find("index 1 using 1:2 with points"), std::string::npos) << text.script;
  // Revision, date and time stand on three lines. Gnuplot reads \n as a line break only within
  // double quotes, so these are joined to the single-quoted parts with its dot operator.
  EXPECT_NE(text.script.find(R"('0123456-dirty'."\n".'2026-12-11'."\n".'08:44' 1)"), std::string::npos) << text.script;
  // One build: one line, named by its compiler and target; the time axis
  // spans the data (100 to 300 ms) with a margin, not from 0.
  EXPECT_NE(text.script.find("title 'GNU 12.2.0, x86-64-v3'"), std::string::npos) << text.script;
  const auto [low, high] = y_range_of(text.script);
  // The span is 200 ms, from 100 to 300, so the margin of a tenth is 20 ms at each end.
  EXPECT_NEAR(low, 80, 1e-9);
  EXPECT_NEAR(high, 320, 1e-9);
  EXPECT_NE(text.script.find("set key outside"), std::string::npos) << text.script;
  EXPECT_NE(text.script.find("size 640,"), std::string::npos) << text.script;
  if (const std::optional<std::string> svg = drawn_svg(text, scratch.path())) {
    EXPECT_NE(svg->find("real-direct 500"), std::string::npos);
  }

  // A long history names ten runs at most, and keeps its width.
  const std::vector<loopwalk::HistoryPoint> many(500, points[0]);
  const loopwalk::report::PlotText long_text = loopwalk::report::history_plot(many, "long", "plot");
  std::size_t labels = 0;
  // Moving one character past a match is enough to find the next one, and the loop ends when the
  // search gives npos.
  for (std::size_t at = 0; (at = long_text.script.find(R"(-dirty'."\n".'2026-12-10'."\n".'08:44')", at)) != std::string::npos; ++at) {
    ++labels;
  }
  EXPECT_EQ(labels, 10U) << long_text.script;
  EXPECT_NE(long_text.script.find("size 1600,"), std::string::npos) << long_text.script;
  if (const std::optional<std::string> svg = drawn_svg(long_text, scratch.path())) {
    EXPECT_NE(svg->find("long"), std::string::npos);
  }

  // A longer one draws 400 runs, the first and the last among them, and says so.
  const std::vector<loopwalk::HistoryPoint> longer(5000, points[1]);
  const loopwalk::report::PlotText longer_text = loopwalk::report::history_plot(longer, "longer", "plot");
  std::istringstream data(longer_text.data);
  std::vector<std::string> medians;
  for (std::string line; std::getline(data, line);) {
    // The line of a sample has only two numbers, so this ending picks out the lines of the runs.
    if (line.ends_with(" 200 150 250")) {
      medians.push_back(line);
    }
  }
  // Has to stop the test on failure, because front and back need a list that is not empty.
  ASSERT_EQ(medians.size(), 400U);
  EXPECT_EQ(medians.front(), "0 200 150 250");
  // The runs that are kept hold their place in the full history, so the last one is at 4999 and
  // not at 399.
  EXPECT_EQ(medians.back(), "4999 200 150 250");
  EXPECT_NE(longer_text.script.find("longer: 400 of its 5000 runs, evenly spread"), std::string::npos);
}

} // namespace
