// The exports in other tools' layouts and in Markdown, on a run built here;
// Google Benchmark's own comparison script reads two of them.
#include "suite/run_views.hpp"
#include "support/scratch_folder.hpp"
#include "suite/export/gbench.hpp"
#include "suite/export/hyperfine.hpp"
#include "suite/export/markdown.hpp"
#include "suite/process.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using testing_support::failed_row;
using testing_support::timed_row;

// Covers the cases the exporters treat differently: two orders of one program, a failed row whose
// reason holds a backslash and a pipe, and a program without an order that ran once. The samples
// are out of order on purpose of the checks: 4, 3 and 5 ms have both mean and median 4.
suite::RunView sample_run() {
  return testing_support::run_of(
      "results/gcc-12.2.0/suite.json",
      {timed_row("real-direct", "real", 100, {0.004, 0.003, 0.005}),
       timed_row("real-direct", "real", 500, {0.30, 0.32, 0.31, 0.29, 0.33}),
       failed_row("charmatch-direct", "char", 250, R"(wrong record: printed "1\n" | expected)"),
       timed_row("ratiosum", "vector", std::nullopt, {0.02})});
}

TEST(GbenchExport, WritesEveryRepetitionThenTheAggregates) {
  const nlohmann::ordered_json json = suite::gbench_json(sample_run());
  const nlohmann::ordered_json& benchmarks = json.at("benchmarks");
  // 3 + 4 aggregates, 5 + 4 aggregates, and ratiosum's one run without
  // aggregates; the failed row has no entry.
  ASSERT_EQ(benchmarks.size(), 17U);
  // Entries 0 to 2 are the repetitions at order 100 and 3 to 6 their aggregates; order 500 starts
  // at 7, and ratiosum comes last at 16. Seconds become milliseconds, so 0.003 reads 3.0.
  EXPECT_EQ(benchmarks[0].at("name"), "real-direct/100");
  EXPECT_EQ(benchmarks[0].at("run_type"), "iteration");
  EXPECT_EQ(benchmarks[0].at("repetitions"), 3);
  EXPECT_EQ(benchmarks[1].at("repetition_index"), 1);
  EXPECT_EQ(benchmarks[1].at("time_unit"), "ms");
  EXPECT_DOUBLE_EQ(benchmarks[1].at("real_time").get<double>(), 3.0);
  EXPECT_DOUBLE_EQ(benchmarks[1].at("cpu_time").get<double>(), 3.0 * 0.9);
  EXPECT_EQ(benchmarks[3].at("name"), "real-direct/100_mean");
  EXPECT_EQ(benchmarks[3].at("run_type"), "aggregate");
  EXPECT_DOUBLE_EQ(benchmarks[3].at("real_time").get<double>(), 4.0);
  EXPECT_EQ(benchmarks[4].at("aggregate_name"), "median");
  EXPECT_DOUBLE_EQ(benchmarks[4].at("real_time").get<double>(), 4.0);
  // The squared distances from the mean add up to 2 and are divided by n - 1 = 2, which gives 1.0;
  // dividing by n would give about 0.82.
  EXPECT_DOUBLE_EQ(benchmarks[5].at("real_time").get<double>(), 1.0); // sample deviation
  EXPECT_EQ(benchmarks[6].at("aggregate_unit"), "percentage");
  // The deviation over the mean, 1 / 4, stays a fraction although its unit is called a percentage.
  EXPECT_DOUBLE_EQ(benchmarks[6].at("real_time").get<double>(), 0.25);
  EXPECT_EQ(benchmarks[7].at("per_family_instance_index"), 1);
  EXPECT_EQ(benchmarks[16].at("name"), "ratiosum");
  // The failed charmatch-direct takes no index, so ratiosum follows real-direct as family 1.
  EXPECT_EQ(benchmarks[16].at("family_index"), 1);
}

TEST(GbenchExport, NamesTheMachineAndBuildInItsContext) {
  // Held by value: the document it is taken from is a temporary that is gone after this statement,
  // and a reference into it would dangle.
  const nlohmann::ordered_json context = suite::gbench_json(sample_run()).at("context");
  EXPECT_EQ(context.at("host_name"), "bench-1");
  EXPECT_EQ(context.at("num_cpus"), 2);
  EXPECT_EQ(context.at("library_build_type"), "release");
  EXPECT_EQ(context.at("compiler"), "GNU");
  EXPECT_EQ(context.at("revision"), "1d8f807");
}

TEST(HyperfineExport, KeepsEverySampleOfEveryRowThatPassed) {
  const nlohmann::ordered_json results = suite::hyperfine_json(sample_run()).at("results");
  ASSERT_EQ(results.size(), 3U);
  const nlohmann::ordered_json& first = results[0];
  EXPECT_EQ(first.at("command"), "echo 100 | real-direct");
  // The samples keep the order they were run in and must come through unchanged, as they are
  // compared exactly.
  EXPECT_EQ(first.at("times").get<std::vector<double>>(), std::vector<double>({0.004, 0.003, 0.005}));
  EXPECT_DOUBLE_EQ(first.at("mean").get<double>(), 0.004);
  EXPECT_DOUBLE_EQ(first.at("stddev").get<double>(), 0.001);
  EXPECT_DOUBLE_EQ(first.at("median").get<double>(), 0.004);
  EXPECT_DOUBLE_EQ(first.at("min").get<double>(), 0.003);
  EXPECT_DOUBLE_EQ(first.at("max").get<double>(), 0.005);
  EXPECT_DOUBLE_EQ(first.at("user").get<double>(), 0.004 * 0.81);
  EXPECT_EQ(first.at("parameters").at("order"), "100");
  EXPECT_EQ(results[1].at("times").size(), 5U);
  // Without an order nothing is piped in, so the command is the bare program name.
  EXPECT_EQ(results[2].at("command"), "ratiosum");
  EXPECT_TRUE(results[2].at("stddev").is_null()) << "one run has no deviation";
}

TEST(MarkdownExport, WritesOneTableLinePerRow) {
  std::ostringstream out;
  suite::write_markdown(out, sample_run());
  const std::string text = out.str();
  EXPECT_NE(text.find("- compiler: GNU\n"), std::string::npos);
  // Times are in milliseconds here: the middle one of the five samples is 0.31 s, written as
  // 310.000.
  EXPECT_NE(text.find("| real-direct | real | 500 | 310.000 | – | 290.000 | 330.000 | 5 | ok |\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("| ratiosum | vector | - | 20.000 |"), std::string::npos) << text;
  // The reason holds a backslash and an n, so its cell shows two backslashes; the pipe is escaped
  // to keep it from starting a new column.
  EXPECT_NE(text.find(R"(| failed: wrong record: printed "1\\n" \| expected |)"),
            std::string::npos)
      << text;
}

TEST(MarkdownCell, EscapesWhatWouldBreakATableRow) {
  // Doubling the backslash keeps a written \n apart from a real line end, which becomes a single
  // \n. Other control characters, the carriage return among them, become two hex digits.
  const std::pair<std::string, std::string> cases[] = {
      {"plain text", "plain text"},
      {"a|b", "a\\|b"},
      {"back\\slash", "back\\\\slash"},
      {"two\nlines", "two\\nlines"},
      {"bell\a", "bell\\x07"},
      {"cr\r", "cr\\x0d"},
  };
  for (const auto& [text, cell] : cases) {
    EXPECT_EQ(suite::markdown_cell(text), cell) << text;
  }
}

void write_file(const std::filesystem::path& path, const nlohmann::ordered_json& json) {
  // The temporary stream is closed at the end of the statement, so the file is complete before
  // another process reads it.
  std::ofstream(path) << json.dump(2) << '\n';
}

bool python_has_scipy() {
  suite::ProcessOptions options;
  options.arguments = {"-c", "import scipy"};
  return suite::run_process(SYSTEM_PYTHON, options).succeeded();
}

TEST(GbenchExport, IsReadByGoogleBenchmarksCompareScript) {
  // The script is looked for first, so Python is started only when there is something to run.
  if (!std::filesystem::exists(GBENCH_COMPARE_SCRIPT) || !python_has_scipy()) {
    GTEST_SKIP() << GBENCH_COMPARE_SCRIPT
                 << " or python3-scipy is not installed (tools/install-deps --checks)";
  }
  const testing_support::ScratchFolder scratch;
  const suite::RunView base = sample_run();
  suite::RunView slower = base;
  for (suite::ViewRow& row : slower.rows) {
    // Every time grows by half, which the script must report as +0.5000.
    row = testing_support::scaled(row, 1.5);
  }
  write_file(scratch.path() / "base.json", suite::gbench_json(base));
  write_file(scratch.path() / "slower.json", suite::gbench_json(slower));

  suite::ProcessOptions options;
  // The baseline has to come first: with the files swapped the change would read -0.3333. Without
  // colours no escape codes break up the text searched for below.
  options.arguments = {GBENCH_COMPARE_SCRIPT, "--no-color", "benchmarks",
                       (scratch.path() / "base.json").string(),
                       (scratch.path() / "slower.json").string()};
  const suite::ProcessResult run = suite::run_process(SYSTEM_PYTHON, options);
  ASSERT_TRUE(run.succeeded()) << run.err;
  // The blank after the name tells a plain repetition from the aggregates, whose names go on with
  // an underscore.
  EXPECT_NE(run.out.find("real-direct/500 "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("real-direct/500_median"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("real-direct/500_pvalue"), std::string::npos)
      << "the U test reads the repetitions:\n" << run.out;
  EXPECT_NE(run.out.find("+0.5000"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("OVERALL_GEOMEAN"), std::string::npos) << run.out;
}

} // namespace
