// Each exporter on a model built here, with no process run: the console
// table, the JSON and CSV files, and the plot files.
#include "driver/process/process.hpp"
#include "driver/report/console.hpp"
#include "driver/report/csv.hpp"
#include "driver/report/headlines.hpp"
#include "driver/report/json.hpp"
#include "driver/model/run_view.hpp"
#include "driver/report/markdown.hpp"
#include "driver/report/plot.hpp"
#include "driver/runner/drawing.hpp"

#include "support/file_text.hpp"
#include "support/results_model.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// A row that printed its record, with the CPU times and peak of this model.
loopwalk::Row row_of(const char* program, const char* family, std::optional<std::int32_t> order,
                     const std::vector<double>& walls, const std::vector<double>& pair_ratios = {}) {
  // The processor takes 0.5 + 0.125 of each wall time, so 0.375 of it is off the processor. A
  // median wall of 0.375 s then stands beside 0.234375 s of processor time, a figure the CSV test
  // looks for. The output holds a backslash and an n, not a line break.
  return testing_support::timed_row({.program = program,
                                     .family = family,
                                     .order = order,
                                     .walls = walls,
                                     .user_share = 0.5,
                                     .system_share = 0.125,
                                     .peak_rss_kib = 2048,
                                     .output = "  0.19781250D+05\\n",
                                     .pair_ratios = pair_ratios});
}

// The results that most tests below share. They address its rows by index and count them, so a row
// added, dropped or moved here changes their expectations. Its times are sums of powers of two,
// which a double holds exactly, so that many figures can be compared with EXPECT_EQ.
loopwalk::Results model() {
  loopwalk::Results results;
  results.completion = loopwalk::Completion::complete;
  results.build = testing_support::build_facts();
  results.machine.cpu_model = "Some CPU";
  results.machine.cores = 2;
  results.machine.kernel = "6.1.0";
  // The boost is what brings up the warning that the console test looks for and the JSON test
  // counts.
  results.machine.boost = true;
  // The sizes are picked for the plot's cache marks: at 24 bytes for each of n * n positions, 24 *
  // 8 * 8 is 1536 and 24 * 5 * 5 is 600, so the crossings fall on the whole orders 8 and 5.
  results.machine.caches = {
      {.level = 1, .type = "Data", .size_bytes = 1536, .line_bytes = 64, .ways = 8, .shared_cpu_list = "0", .shared_by = 1},
      {.level = 2, .type = "Unified", .size_bytes = 600, .line_bytes = 64, .ways = 8, .shared_cpu_list = "0-1",
       .shared_by = 2}};
  results.date = "2026-01-01T00:00:00Z";
  // Two runs at the least and at the most match the two wall times of each timed row. Two runs
  // cover the median with only 50 %, so these rows stay short of their precision whatever their
  // spread.
  results.settings = {.orders = "list",
                      .min_runs = 2,
                      .max_runs = 2,
                      .precision = 0.02,
                      .ratio_precision = 0.025,
                      .max_time_seconds = std::nullopt,
                      .timeout_seconds = 120,
                      .bin_dir = "/bin",
                      .seed = 7,
                      .pinned_cpu = std::nullopt,
                      .rounds_per_block = std::nullopt,
                      .min_blocks = std::nullopt};
  // Only real-direct has a start-up row, at order 0, so it has net times and maskreal-direct has
  // none. At 5 real-direct has a median of 0.375 s, which less the start-up's 0.125 s leaves 0.25
  // s net. The last row has no runs, as it failed.
  results.rows = {row_of("real-direct", "real", 0, {0.125, 0.125}),
                  row_of("real-direct", "real", 5, {0.5, 0.25}),
                  row_of("real-direct", "real", 10, {1.125, 1.125}),
                  row_of("maskreal-direct", "real", 5, {0.125, 0.125}, {0.25, 0.5}),
                  row_of("maskreal-flipped", "real", 5, {})};
  // This refers into the vector, so no row may be added while it is in use.
  loopwalk::Row& failed = results.rows.back();
  failed.verdict = loopwalk::Verdict::failed;
  // A raw string: the escapes are plain backslashes, letters and digits, as a record looks once
  // escaped. The comma and the quotes in it are there for the CSV file, which has to quote such a
  // field.
  failed.output = R"(\x1b[2J\x07\r\x00, \"quoted\"\n)";
  // The reason copies the output, so the output has to be set first.
  failed.reason = R"(wrong record: printed ")" + failed.output + R"(", expected "x")";
  return results;
}

using testing_support::text_of;

// The printers write one after another into one stream, and each expected piece is then looked for
// anywhere in the text. The pieces therefore check wording, alignment and wrapping, but not the
// order of the sections.
TEST(Console, TableFailuresAndRatios) {
  const loopwalk::Results results = model();
  const loopwalk::Figures figures = loopwalk::figures_of(results);
  std::ostringstream out;
  loopwalk::report::print_machine(out, results);
  loopwalk::report::print_table(out, results, figures);
  loopwalk::report::print_failures(out, results, figures);
  loopwalk::report::print_rounds(out, results, figures);
  loopwalk::report::print_ratios(out, figures);
  loopwalk::report::print_headlines(out, figures);
  loopwalk::report::print_warnings(out, figures, 60);
  const std::string text = out.str();
  // Wrapped within 100 columns, the continuation indented.
  const std::string machine_line = "Machine: Some CPU, 2 processors, unknown memory, 0-bit vectors, caches L1d "
                                   "1.5 KiB, L2 600 B;\n  governor unknown, boost on, load unknown; runs not "
                                   "pinned to a processor\n";
  // Only real-direct at 5 differs between its rounds, 0.5 s and then 0.25 s. The other timed rows
  // repeat their times exactly, and that one row does not move either round's factor from 1.000.
  const std::string rounds_line = "2 rounds, seed 7; in the 2 that every row ran, each round's speed against the "
                                  "rows' medians ran from\n  1.000 to 1.000, a spread of 0.0 %\n";
  // Two pairs: [min, max], marked ~, and short of the ratio's precision;
  // no net ratio beside it without maskreal-direct's start-up.
  const std::string pairs_table = "  program            order pairs   ratio  95 % interval        net    wall off cpu\n"
                                  "  real family, relative to real-direct\n"
                                  "  maskreal-direct        5     2   0.375  0.250-0.500~*          -   0.375   37.5%\n";
  // The pair ratios 0.25 and 0.5 have the median 0.375, which the sentence rounds to two digits
  // while the table shows three. Order 5 is named although real-direct also ran at 10, since
  // maskreal-direct has no ratio there.
  const std::string found = "\nFound (pair ratios of processor time to the family's direct order):\n"
                            "  real family: at 5, maskreal-direct takes 0.38 of real-direct's time\n";
  for (const char* line : {
           machine_line.c_str(),
           // Within 100 columns: the records, spreads, CPU time and memory are in the files.
           "program            order check runs  median ms    95 % interval ms     net ms    +- ms  ns/step\n",
           // Two runs give [min, max], which covers the median with 50 %: marked ~,
           // and short of the median's precision, *.
           "real-direct            0 ok       2    125.000    125.000-125.000~          -        -        - *\n",
           "real-direct            5 ok       2    375.000    250.000-500.000~    250.000  125.000 2000000.000 *\n",
           "maskreal-flipped       5 FAIL\n",
           "1 of 5 rows failed:\n  maskreal-flipped 5: wrong record: printed",
           rounds_line.c_str(),
           "Family ratios, below 1 faster: processor time over the family's direct order",
           pairs_table.c_str(),
           // The pair ratio, which leads, in one sentence per family.
           found.c_str(),
           // Wrapped to the width given.
           "\nWarning: frequency boost is on: the clock runs above its\nbase as far"}) {
    EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << '\n' << text;
  }
  // Every line fits 100 columns.
  std::istringstream lines(text);
  // This splits at line breaks, so it measures each printed line, wrapped paragraphs included.
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), loopwalk::report::console_columns) << line;
  }
  // Nothing from a program reaches the terminal unescaped.
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

// The shares and the pairs agree: 6 fast and 14 slow make 20, and 6 of 20 is the 30 % in the line
// above. Each state has a ratio of its own, so neither mixes fast runs with slow ones.
TEST(Console, ShowsEachSpeedStateAndTheRatiosInEach) {
  const loopwalk::Results results = testing_support::two_state_results();
  std::ostringstream out;
  loopwalk::report::print_states(out, results, loopwalk::figures_of(results));
  const std::string text = out.str();
  for (const char* line : {"  boolprod-direct 500: 37.500-37.500 ms in 30 % of runs, 67.500-67.500 ms in 70 %\n",
                           "  boolprod-wide 500 relative to boolprod-direct: 0.133 in the fast state (6 pairs), "
                           "0.089 in the slow (14 pairs)\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << '\n' << text;
  }
  EXPECT_EQ(text.find("boolprod-sweep"), std::string::npos) << text;
  // Rows without speed states print nothing at all, not even a heading, so the caller need not
  // check first.
  std::ostringstream none;
  const loopwalk::Results one_state = model();
  loopwalk::report::print_states(none, one_state, loopwalk::figures_of(one_state));
  EXPECT_EQ(none.str(), "");
}

// The text is parsed back rather than compared, so layout and key order are free to change. The
// parsed value is const, and the const operator[] of this library requires the key to exist: a key
// that may have no value has to be written as null, not left out.
TEST(JsonExport, IsTheModelWithItsFigures) {
  const loopwalk::Results results = model();
  const loopwalk::Figures figures = loopwalk::figures_of(results);
  const auto json = nlohmann::ordered_json::parse(loopwalk::report::json_text(results, figures));
  // Reading the text back into the model shows that the file can serve as input too, with the
  // figures beside the model's own keys.
  EXPECT_EQ(json.get<loopwalk::Results>().rows.size(), 5U);
  EXPECT_EQ(json["status"], "complete");
  EXPECT_EQ(json["failed_rows"], 1);
  const auto& row = json["rows"][1];
  EXPECT_EQ(row["samples"].size(), 2U);
  // The first run took 0.5 s of wall time: a half of it as user time and an eighth as system time
  // make 0.3125 s.
  EXPECT_EQ(row["samples"][0]["cpu_seconds"], 0.5 / 2 + 0.5 / 8);
  EXPECT_EQ(row["summary"]["runs"], 2);
  const auto& wall = row["summary"]["wall_seconds"];
  EXPECT_EQ(wall["median"], 0.375);
  EXPECT_EQ(wall["interval"]["low"], 0.25);
  EXPECT_EQ(wall["interval"]["high"], 0.5);
  EXPECT_EQ(wall["interval"]["coverage"], 0.5);
  EXPECT_EQ(wall["interval"]["reached_95_percent"], false);
  // The quartiles interpolate between the two sorted times: 0.25 + 0.25 * 0.25 is 0.3125, and 0.25
  // + 0.75 * 0.25 is 0.4375.
  EXPECT_EQ(wall["quartiles"], nlohmann::ordered_json::parse("[0.3125, 0.375, 0.4375]"));
  EXPECT_EQ(wall["outliers"]["high"], 0);
  EXPECT_EQ(row["net"]["startup_seconds"]["value"], 0.125);
  EXPECT_EQ(row["net"]["net_seconds"]["value"], 0.25);
  // The steps at order 5 are 5 * 5 * 5 = 125, so 0.25 s net comes to 2,000,000 ns a step.
  EXPECT_EQ(row["net"]["net_ns_per_step"]["value"], 0.25e9 / 125);
  // The row at order 0 is the start-up itself, so it has no net time.
  EXPECT_TRUE(json["rows"][0]["net"].is_null());
  EXPECT_DOUBLE_EQ(json["rows"][3]["ratio_to_baseline"].get<double>(), 0.375);
  EXPECT_TRUE(json["rows"][4]["summary"].is_null());
  EXPECT_EQ(json["machine"]["caches"][0]["size_bytes"], 1536);
  EXPECT_EQ(json["settings"]["seed"], 7);
  // An assertion, so that the test stops here rather than index an empty array below.
  ASSERT_EQ(json["family_ratios"].size(), 1U);
  const auto& ratio = json["family_ratios"][0];
  EXPECT_EQ(ratio["program"], "maskreal-direct");
  EXPECT_EQ(ratio["pairs"], 2);
  EXPECT_DOUBLE_EQ(ratio["ratio_ci95_low"].get<double>(), 0.25);
  EXPECT_EQ(ratio["ratio_ci95_coverage"], 0.5);
  // The wall ratio comes from the pairs as well: the two medians alone, 0.125 s over 0.375 s,
  // would give 0.333.
  EXPECT_DOUBLE_EQ(ratio["wall_ratio"].get<double>(), 0.375);
  EXPECT_DOUBLE_EQ(ratio["off_processor_share"].get<double>(), 0.375);
  EXPECT_TRUE(ratio["net_ratio"].is_null()) << "maskreal-direct has no start-up row";
  EXPECT_TRUE(ratio["net_ratio_ci95_low"].is_null());
  EXPECT_EQ(ratio["short_of_target"], true) << "two pairs never reach the level";
  EXPECT_EQ(json["rows"][3]["short_of_target"], true);
  EXPECT_EQ(json["rows"][4]["short_of_target"], false) << "a failed row aimed at nothing";
  EXPECT_EQ(json["settings"]["ratio_precision"], 0.025);
  // Every pair is kept.
  EXPECT_EQ(json["rows"][3]["pairs"].size(), 2U);
  EXPECT_TRUE(json["rows"][3]["speed_modes"].is_null());
  EXPECT_TRUE(ratio["by_state"].is_null());
  // A second model, since the rows of the first one have no speed states and show null for them
  // just above.
  const loopwalk::Results two_states = testing_support::two_state_results();
  const auto states =
      nlohmann::ordered_json::parse(loopwalk::report::json_text(two_states, loopwalk::figures_of(two_states)));
  EXPECT_EQ(states["rows"][0]["speed_modes"]["fast"]["runs"], 6);
  EXPECT_EQ(states["rows"][0]["speed_modes"]["slow"]["low_seconds"], 0.0675);
  EXPECT_EQ(states["family_ratios"][0]["by_state"]["slow_pairs"], 14);
  EXPECT_EQ(json["round_factors"].size(), 2U);
  EXPECT_EQ(json["warnings"].size(), 1U);
}

// The Markdown ratio table marks a ratio short of its precision as the
// console does.
TEST(MarkdownExport, MarksARatioShortOfItsPrecision) {
  // Without a start-up row for maskreal-direct the cell ends right after the mark. Where both
  // programs have one, a net ratio follows in the same cell, as a later test checks.
  const loopwalk::Results results = model();
  const loopwalk::Figures figures = loopwalk::figures_of(results);
  std::ostringstream out;
  loopwalk::report::write_markdown(out, loopwalk::view_of(results, "suite.json"), &figures);
  EXPECT_NE(out.str().find("| maskreal-direct | 0.38 (0.25 – 0.50) * |"), std::string::npos) << out.str();
}

// Splitting at line breaks is enough to count records here because a record's own line breaks are
// stored escaped. The six are the header and the five rows, so records[2] is real-direct at 5 and
// records[5] the failed row.
TEST(CsvExport, OneLinePerRowWithTheBuildOnEach) {
  const loopwalk::Results results = model();
  const std::string text = loopwalk::report::csv_text(results, loopwalk::figures_of(results));
  std::istringstream lines(text);
  std::vector<std::string> records;
  for (std::string line; std::getline(lines, line);) {
    records.push_back(line);
  }
  ASSERT_EQ(records.size(), 6U) << text;
  EXPECT_TRUE(records[0].starts_with("program,family,order,check,reason,output,expected,runs,"
                                     "wall_median_s,wall_ci95_low_s,wall_ci95_high_s,"));
  // The two empty fields after ok are not both blank columns: one is the reason, and the next
  // field starts with the output's own leading spaces, which have to be kept.
  EXPECT_TRUE(records[2].starts_with("real-direct,real,5,ok,,  0.19781250D+05\\n,  0.19781250D+05\\n,2,"
                                     "0.375,0.25,0.5,0.3125,0.4375,0.25,0.5,0,"))
      << records[2];
  // In turn the median processor time, 0.375 * 0.625 s, the peak memory in KiB, the start-up and
  // the net time.
  EXPECT_NE(records[2].find(",0.234375,2048,0.125,0.25,"), std::string::npos) << records[2];
  EXPECT_NE(records[2].find(",\"-O3, and more\",abc,Some CPU,2,6.1.0,2026-01-01T00:00:00Z,complete"),
            std::string::npos)
      << records[2];
  // The field is quoted for its comma and its quotes, and each quote inside is doubled. The
  // backslashes are left as they are, as CSV gives them no meaning.
  EXPECT_NE(records[5].find(R"(,"\x1b[2J\x07\r\x00, \""quoted\""\n",)"), std::string::npos) << records[5];
  // Every row says whether it fell short of its precision: two runs never reach the level.
  // A ratio's interval says what it was formed over.
  EXPECT_NE(records[0].find(",ratio_to_baseline,ratio_ci95_low,ratio_ci95_high,ratio_ci95_over,short_of_target,"),
            std::string::npos)
      << records[0];
  EXPECT_NE(records[2].find(",true,"), std::string::npos) << records[2];
}

// Long values force both lines to wrap. The test then undoes the wrapping and compares whole
// sentences, so it holds wherever the breaks fall, as long as no word is lost, split or moved.
TEST(Console, BuildAndMachineLinesKeepWithinHundredColumns) {
  loopwalk::Results results = model();
  results.build.target = "native (znver4), the level this build was compiled for";
  results.build.revision = "0123456789ab-dirty";
  results.machine.cpu_model = "AMD EPYC 9R14 96-Core Processor";
  // The operand has to be 64 bits wide before the shift: 64 GiB is 2 to the power 36, beyond a
  // 32-bit integer.
  results.machine.memory_bytes = std::uint64_t{64} << 30U;
  results.settings.pinned_cpu = 14;
  std::ostringstream out;
  loopwalk::report::print_build(out, results.build, results.machine);
  loopwalk::report::print_machine(out, results);
  std::istringstream lines(out.str());
  std::string joined;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 100U) << line;
    // A line either starts one of the two paragraphs or is indented by two spaces, never both and
    // never neither.
    EXPECT_EQ(line.starts_with("  "), !(line.starts_with("Build: ") || line.starts_with("Machine: "))) << line;
    // A continuation gives up its indent for the single space the wrap took out, and a new
    // paragraph gets a line break in front. That is why the expected text below starts with one.
    joined += (line.starts_with("  ") ? " " + line.substr(2) : "\n" + line);
  }
  // Every word is still there, in its order.
  EXPECT_NE(joined.find("\nBuild: GNU 12.2.0 Release, faithful walk, target native (znver4), the level this build "
                        "was compiled for, revision 0123456789ab-dirty, AMD EPYC 9R14 96-Core Processor\n"),
            std::string::npos)
      << out.str();
  EXPECT_NE(joined.find("64 GiB memory, 0-bit vectors, caches L1d 1.5 KiB, L2 600 B; governor unknown, boost on, "
                        "load unknown; every run on processor 14"),
            std::string::npos)
      << out.str();
}

// The tests that run gnuplot. A skip in SetUp keeps the test's body from running, so a machine
// without gnuplot reports these as skipped rather than failed.
class Plot : public ::testing::Test {
protected:
  void SetUp() override {
    if (!loopwalk::find_in_path("gnuplot")) {
      GTEST_SKIP() << "gnuplot is not installed";
    }
  }
  // GoogleTest builds a new fixture for each test, so each starts with its own folder, and the
  // count of files in it is exact.
  testing_support::ScratchFolder scratch_;
};

// Two programs of a family with their start-ups: maskreal-direct's row at 5
// is mostly start-up, its baseline's is not.
loopwalk::Results plot_model() {
  // The machine, build and settings stay as in model(), so the cache marks still hold. The rows
  // are replaced whole: none failed, and both programs have a start-up, which gives each a net
  // time and maskreal-direct a net ratio.
  loopwalk::Results results = model();
  results.rows = {row_of("real-direct", "real", 0, {0.125, 0.125}),
                  row_of("real-direct", "real", 5, {0.5, 0.25}),
                  row_of("real-direct", "real", 10, {1.125, 1.125}),
                  row_of("maskreal-direct", "real", 0, {0.078125, 0.078125}),
                  row_of("maskreal-direct", "real", 5, {0.125, 0.125}, {0.25, 0.5}),
                  row_of("maskreal-direct", "real", 10, {0.5625, 0.5625}, {0.5, 0.5})};
  return results;
}

// The numbers of the data line of `program`'s block that starts with the
// order; NaN stands where there is no figure.
std::vector<double> data_line(const std::string& data, const std::string& program, const std::string& order) {
  // The space and bracket after the name keep a program from matching a longer name that starts
  // with it, and the line break and space around the order keep 5 from matching 50. The program
  // must have a line for that order, since the search does not stop at the block's end.
  const std::size_t block = data.find("# " + program + " (");
  const std::size_t line = data.find('\n' + order + ' ', block);
  std::istringstream numbers(data.substr(line + 1, data.find('\n', line + 1) - line - 1));
  std::vector<double> values;
  // Words go through std::stod because it reads NaN as a number, while extracting a double from
  // the stream would stop there and cut the line short.
  for (std::string word; numbers >> word;) {
    values.push_back(std::stod(word));
  }
  return values;
}

// The pair ratio leads the Markdown's ratio table with the net ratio beside
// it, and one sentence says what the run found at its largest order.
TEST(MarkdownExport, LeadsWithThePairRatioTheNetBesideItAndSaysWhatTheRunFound) {
  // At order 10 both pairs have the ratio 0.5, and that order leads the sentence. The table still
  // holds order 5, where 0.25 and 0.5 give 0.38 and the mark for a wide interval.
  const loopwalk::Results results = plot_model();
  const loopwalk::Figures figures = loopwalk::figures_of(results);
  std::ostringstream out;
  loopwalk::report::write_markdown(out, loopwalk::view_of(results, "suite.json"), &figures);
  const std::string text = out.str();
  for (const char* part : {"## Found\n", "- real family: at 10, maskreal-direct takes 0.50 of real-direct's time\n",
                           "| maskreal-direct | 0.38 (0.25 – 0.50) *, net ", "they differ most at small orders"}) {
    EXPECT_NE(text.find(part), std::string::npos) << "missing: " << part << '\n' << text;
  }
  EXPECT_EQ(text.find("## Net time"), std::string::npos) << "the net ratio has no table of its own\n" << text;
}

// A family's sentence: its largest order with ratios, every program with a
// ratio there, three digits for a small ratio and a word for an unclear one.
TEST(Headlines, OneSentencePerFamilyAtItsLargestOrder) {
  // Builds a row that has pairs with its family's baseline. The baselines are built directly,
  // since they have no ratio to themselves.
  const auto pairs = [](const char* program, const char* family, std::int32_t order, std::vector<double> ratios) {
    return testing_support::timed_row(
        {.program = program, .family = family, .order = order, .walls = {0.1}, .pair_ratios = std::move(ratios)});
  };
  loopwalk::Results results;
  // Six equal ratios are enough for a clear result: the range of six covers the median with 1 - 2
  // / 64, about 97 %, where five would give about 94 %. The sweep's six lie on both sides of 1, so
  // its difference is not clear.
  results.rows = {
      testing_support::timed_row({.program = "charmatch-direct", .family = "char", .order = 100, .walls = {0.1}}),
      testing_support::timed_row({.program = "charmatch-direct", .family = "char", .order = 2000, .walls = {0.1}}),
      pairs("charmatch-flipped", "char", 100, std::vector<double>(6, 0.9)),
      pairs("charmatch-flipped", "char", 2000, std::vector<double>(6, 0.19)),
      pairs("charmatch-sweep", "char", 2000, {0.9, 1.0, 1.1, 1.0, 0.95, 1.05}),
      testing_support::timed_row({.program = "boolprod-direct", .family = "bool", .order = 500, .walls = {0.1}}),
      pairs("boolprod-sweep", "bool", 500, std::vector<double>(6, 0.044))};
  // The ratio at order 100 must not show, as 2000 is the family's largest. 0.044 keeps a third
  // digit, since two would make it 0.04. The families follow the rows, char first, not the
  // alphabet.
  EXPECT_EQ(loopwalk::report::family_headlines(loopwalk::figures_of(results)),
            (std::vector<std::string>{
                "char family: at 2000, charmatch-flipped takes 0.19 of charmatch-direct's time, charmatch-sweep "
                "1.00 (not clearly different)",
                "bool family: at 500, boolprod-sweep takes 0.044 of boolprod-direct's time"}));
}

TEST_F(Plot, DrawsTheRatiosAndTheStepsWhole) {
  const loopwalk::Results results = plot_model();
  const loopwalk::Figures figures = loopwalk::figures_of(results);
  // The apostrophe in the caption has to be doubled inside gnuplot's single quotes, or the string
  // would end there and the script would fail.
  const auto outcome = loopwalk::draw_plot(scratch_.path(), loopwalk::report::times_plot(results, figures, "it's a caption"));
  EXPECT_FALSE(outcome.failure.has_value()) << outcome.failure.value_or("");
  // The data file, the script, and two pictures, each as SVG and as PNG.
  ASSERT_EQ(outcome.files.size(), 6U);
  for (const char* picture : {"times", "steps"}) {
    EXPECT_NE(text_of(scratch_.path() / (std::string(picture) + ".svg")).find("<svg"), std::string::npos);
    EXPECT_TRUE(text_of(scratch_.path() / (std::string(picture) + ".png")).starts_with("\x89PNG\r\n\x1a\n"));
  }
  const std::string data = text_of(scratch_.path() / "times.dat");
  // order, median and interval, ns/step and interval, faded, pair ratio and
  // interval, faded.
  const std::vector<double> baseline = data_line(data, "real-direct", "5");
  ASSERT_EQ(baseline.size(), 12U) << data;
  // The bounds per step take the same start-up off each end: (0.25 - 0.125) s over 125 steps is
  // 1e6 ns and (0.5 - 0.125) s is 3e6 ns. The comparison stops before the ratio columns because
  // NaN is not equal even to itself.
  EXPECT_EQ(std::vector(baseline.begin(), baseline.begin() + 8),
            (std::vector<double>{5, 0.375, 0.25, 0.5, 2e6, 1e6, 3e6, 0})) << data;
  EXPECT_TRUE(std::isnan(baseline[8])) << "the baseline has no ratio to itself\n" << data;
  // The ratio that leads, the pairs' processor-time ratio with its interval,
  // as the model works them out. Net 0.046875 s within its start-up's
  // 0.078125: faded in both pictures.
  const auto ratio_at = [&](std::int32_t order) {
    // The ratio is returned by value. A missing one is reported with ADD_FAILURE, since the ASSERT
    // macros return nothing and so cannot be used in a function that returns a value.
    for (const loopwalk::Ratio& ratio : figures.ratios) {
      if (ratio.program == "maskreal-direct" && ratio.order == order) {
        return ratio;
      }
    }
    ADD_FAILURE() << "no ratio at " << order;
    return loopwalk::Ratio{};
  };
  const std::vector<double> faded = data_line(data, "maskreal-direct", "5");
  ASSERT_EQ(faded.size(), 12U) << data;
  // Index 7 marks the point faded in the picture of steps and index 11 in that of ratios. gnuplot
  // counts columns from 1, so the script below reads index 11 as $12.
  EXPECT_EQ(faded[7], 1) << data;
  EXPECT_DOUBLE_EQ(faded[8], ratio_at(5).ratio);
  EXPECT_DOUBLE_EQ(faded[9], ratio_at(5).interval.low);
  EXPECT_DOUBLE_EQ(faded[10], ratio_at(5).interval.high);
  EXPECT_EQ(faded[11], 1) << data;
  const std::vector<double> clear = data_line(data, "maskreal-direct", "10");
  ASSERT_EQ(clear.size(), 12U) << data;
  // At 10 the net time is 0.5625 - 0.078125 = 0.484375 s, well above the start-up, so neither mark
  // is set.
  EXPECT_EQ(clear[7], 0) << data;
  EXPECT_DOUBLE_EQ(clear[8], ratio_at(10).ratio);
  EXPECT_EQ(clear[11], 0) << data;

  const std::string script = text_of(scratch_.path() / "times.gp");
  for (const char* part : {
           // Ticks at the measured orders only.
           "set xtics (5, 10)\n",
           // The direct order as the line at 1, and the faded point apart
           // from the clear ones of its program, without a second title.
           "plot 1 with lines linecolor 'black' title '= real-direct'",
           "using 1:($12 == 1 ? $9 : NaN):10:11 with yerrorbars linecolor rgb '#b0d55e00' pointtype 7 notitle",
           // real-direct's 24 bytes a position fill the 1.5 KiB cache at 8
           // and the 600 B one at 5, marked in its colour above the panel.
           "set arrow from 8, graph 0 to 8, graph 1 nohead dashtype 3 linecolor rgb '#0072b2'",
           "set label 'L1 1.5 KiB' at 8, graph 1 center offset 0, 0.7 font ',9' textcolor rgb '#0072b2'",
           "set label 'L2 600 B' at 5, graph 1",
           // The build under the panels; short titles above them.
           R"(set label 1000 'it''s a caption'."\n".'bars: 95 % intervals;)",
           "title 'Processor time over the family''s direct order'",
           "title 'Net time per inner step'"}) {
    EXPECT_NE(script.find(part), std::string::npos) << "missing: " << part << '\n' << script;
  }
  // Each program's working set marks its own crossings.
  EXPECT_NE(script.find("textcolor rgb '#d55e00'"), std::string::npos) << script;
  // The files name each other by their names alone.
  EXPECT_EQ(script.find(scratch_.path().string()), std::string::npos) << script;
  // Only the plot's own files are left: no temporary ones.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.path()), fs::directory_iterator()), 6);
}

// Only the data and the script are copied, so the pictures in the copy can come from nothing but
// the script's own run.
TEST_F(Plot, TheScriptRunInACopiedFolderDrawsThatFolder) {
  const loopwalk::Results results = plot_model();
  const fs::path original = scratch_.path() / "original";
  fs::create_directory(original);
  ASSERT_FALSE(loopwalk::draw_plot(original, loopwalk::report::times_plot(results, loopwalk::figures_of(results), "t")).failure);
  const fs::path copy = scratch_.path() / "copy";
  fs::create_directory(copy);
  for (const char* file : {"times.dat", "times.gp"}) {
    fs::copy_file(original / file, copy / file);
  }
  // With the original's pictures gone, a script that still wrote to the first folder would be seen
  // twice: the copy would lack them and the original would have them again.
  for (const char* picture : {"times.svg", "times.png", "steps.svg", "steps.png"}) {
    fs::remove(original / picture);
  }
  loopwalk::ProcessOptions options;
  // The word after the script becomes $0 and the folder $1. Quoted as an argument, the path may
  // hold spaces, and gnuplot starts only if the change of folder worked.
  options.arguments = {"-c", "cd \"$1\" && exec gnuplot times.gp", "sh", copy.string()};
  const loopwalk::ProcessResult run = loopwalk::run_process("/bin/sh", options);
  ASSERT_TRUE(run.succeeded()) << run.err;
  for (const char* picture : {"times.svg", "times.png", "steps.svg", "steps.png"}) {
    EXPECT_TRUE(fs::exists(copy / picture)) << picture;
    EXPECT_FALSE(fs::exists(original / picture)) << picture;
  }
}

// A directory cannot be replaced by renaming a file onto it, which makes the write fail without
// touching permissions, so the test works for any user.
TEST_F(Plot, APictureThatCannotBeWrittenIsAFailure) {
  // A folder where the picture should go: the rename into place fails.
  fs::create_directory(scratch_.path() / "times.png");
  const loopwalk::Results results = model();
  const auto outcome = loopwalk::draw_plot(scratch_.path(), loopwalk::report::times_plot(results, loopwalk::figures_of(results), "t"));
  ASSERT_TRUE(outcome.failure.has_value());
  EXPECT_NE(outcome.failure->find("times.png"), std::string::npos) << *outcome.failure;
  // The outcome lists only what was written, so the picture that failed may not be among its
  // files.
  for (const fs::path& file : outcome.files) {
    EXPECT_NE(file.filename(), "times.png");
  }
}

// This has a suite of its own because it needs no gnuplot: under the fixture it would be skipped
// without it, and GoogleTest does not let TEST and TEST_F share a suite name.
TEST(PlotWithoutRows, SaysThereIsNothingToDraw) {
  loopwalk::Results results = model();
  results.rows.resize(1);
  // The one row left is timed but now has no order, so it has no place on the axis. That is
  // reported as a note, with no files.
  results.rows[0].order.reset();
  const testing_support::ScratchFolder scratch;
  const auto outcome = loopwalk::draw_plot(scratch.path(), loopwalk::report::times_plot(results, loopwalk::figures_of(results), "t"));
  EXPECT_TRUE(outcome.files.empty());
  EXPECT_EQ(outcome.note, "no timed row with an order to plot");
}

} // namespace
