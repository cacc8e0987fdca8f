// Each exporter on a model built here, with no process run: the console
// table, the JSON and CSV files, and the plot files.
#include "suite/export/console.hpp"
#include "suite/export/csv.hpp"
#include "suite/export/json.hpp"
#include "suite/export/plot.hpp"
#include "suite/process.hpp"

#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// Builds a row whose figures can be worked out by hand: user time is half the wall time, system
// time an eighth, and peak memory 2048 KiB, shown as 2.0 in the table. Walls of 0.5 and 0.25 give
// the medians 0.375, 0.1875 and 0.046875, the last printed as 0.0469. The verdict keeps its
// default, which the exporters show as ok. An empty list of walls gives a row without samples.
suite::Row row_of(const char* program, const char* family, std::optional<std::int32_t> order,
                  const std::vector<double>& walls) {
  suite::Row row;
  row.program = program;
  row.family = family;
  row.order = order;
  // The doubled backslash leaves a backslash and an n in the text, not a line end: a row holds its
  // output already escaped.
  row.output = "  0.19781250D+05\\n";
  row.expected = row.output;
  for (const double wall : walls) {
    row.samples.push_back({wall, wall / 2, wall / 8, 2048});
  }
  return row;
}

// One baseline row, one faster row of the same family and order, and one failed row without
// samples.
suite::Results model() {
  suite::Results results;
  results.completion = suite::Completion::complete;
  // These lists fill the structs by position, so they must follow the order of the members. The
  // comma in the flags is there to make the CSV writer quote that field.
  results.build = {"GNU", "12.2.0", "Release", "faithful", "x86-64", "-O3, and more", "abc"};
  results.machine = {"Some CPU", 2, "Linux"};
  results.date = "2026-01-01T00:00:00Z";
  results.settings = {"list", 2, 1, 120, "/bin"};
  results.rows = {row_of("real-direct", "real", 5, {0.5, 0.25}),
                  row_of("maskreal-direct", "real", 5, {0.125, 0.125}),
                  row_of("maskreal-flipped", "real", 5, {})};
  // Refers into the vector, so no row may be added while it is in use.
  suite::Row& failed = results.rows.back();
  failed.verdict = suite::Verdict::failed;
  // A raw literal, so each escape here is plain text. The comma and the quotes test the CSV
  // quoting, and the length tests how the console table cuts a result.
  failed.output = R"(\x1b[2J\x07\r\x00, \"quoted\"\n)";
  failed.reason = R"(wrong record: printed ")" + failed.output + R"(", expected "x")";
  return results;
}

// Read as binary so that the line ends within the PNG signature are never translated.
std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(Console, TableFailuresAndRatios) {
  const suite::Results results = model();
  const suite::Figures figures = suite::figures_of(results);
  std::ostringstream out;
  suite::exporter::print_table(out, results, figures);
  suite::exporter::print_failures(out, results, figures);
  suite::exporter::print_ratios(out, figures);
  const std::string text = out.str();
  // The failed row's result is cut to the 22 characters of its column: 19 of its own and three
  // dots. The ratio 0.33 is the median 0.125 over the baseline's 0.375.
  for (const char* line : {
           "program            order  result                 check  median s     min s     max s",
           "real-direct            5  0.19781250D+05         ok       0.3750    0.2500    0.5000    0.1875    0.0469       2.0\n",
           "maskreal-flipped       5  \\x1b[2J\\x07\\r\\x00, ... FAIL\n",
           "1 of 3 rows failed:\n  maskreal-flipped 5: wrong record: printed",
           "real family, relative to real-direct\n",
           "  maskreal-direct       0.33\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << "missing: " << line << '\n' << text;
  }
  // Nothing from a program reaches the terminal unescaped.
  EXPECT_EQ(text.find('\x1b'), std::string::npos);
  EXPECT_EQ(text.find('\r'), std::string::npos);
}

TEST(JsonExport, IsTheModelWithItsFigures) {
  const suite::Results results = model();
  const suite::Figures figures = suite::figures_of(results);
  const auto json = nlohmann::ordered_json::parse(suite::exporter::json_text(results, figures));
  // Reads the text back into the model, so the export has to stay complete enough for that
  // conversion.
  EXPECT_EQ(json.get<suite::Results>().rows.size(), 3U);
  EXPECT_EQ(json["status"], "complete");
  EXPECT_EQ(json["failed_rows"], 1);
  EXPECT_EQ(json["rows"][0]["summary"]["wall_seconds"]["median"], 0.375);
  EXPECT_EQ(json["rows"][0]["summary"]["runs"], 2);
  // The expected value comes from the same division of the same doubles, so exact equality holds.
  EXPECT_EQ(json["rows"][1]["ratio_to_baseline"], 0.125 / 0.375);
  // Without samples the summary is null, while the list of samples is still there and empty.
  EXPECT_TRUE(json["rows"][2]["summary"].is_null());
  EXPECT_EQ(json["rows"][2]["samples"].size(), 0U);
}

TEST(CsvExport, OneLinePerRowWithTheBuildOnEach) {
  const suite::Results results = model();
  const std::string text = suite::exporter::csv_text(results, suite::figures_of(results));
  std::istringstream lines(text);
  std::vector<std::string> records;
  // Splitting at line ends works only because the model's own line ends are escaped; a real one
  // inside a quoted field would cut a record in two.
  for (std::string line; std::getline(lines, line);) {
    records.push_back(line);
  }
  ASSERT_EQ(records.size(), 4U) << text;
  EXPECT_TRUE(records[0].starts_with("program,family,order,check,reason,output,expected,runs,"));
  EXPECT_TRUE(records[1].starts_with("real-direct,real,5,ok,,  0.19781250D+05\\n,  0.19781250D+05\\n,2,"
                                     "0.375000,0.250000,0.500000,"))
      << records[1];
  EXPECT_NE(records[1].find(",\"-O3, and more\",abc,Some CPU,2,Linux,2026-01-01T00:00:00Z,complete"),
            std::string::npos)
      << records[1];
  // Quotes inside a field are doubled and backslashes are left alone, so \" becomes \"".
  EXPECT_NE(records[3].find(R"(,"\x1b[2J\x07\r\x00, \""quoted\""\n",)"), std::string::npos) << records[3];
}

// Leading blanks and empty text need no quotes. A comma or a quote does, and each inner quote is
// then doubled.
TEST(CsvField, QuotesOnlyWhereNeeded) {
  EXPECT_EQ(suite::exporter::csv_field("  0.25000000D+00"), "  0.25000000D+00");
  EXPECT_EQ(suite::exporter::csv_field(""), "");
  EXPECT_EQ(suite::exporter::csv_field("-O3 -DNDEBUG, and more"), "\"-O3 -DNDEBUG, and more\"");
  EXPECT_EQ(suite::exporter::csv_field(R"(printed "4")"), R"("printed ""4""")");
}

class Plot : public ::testing::Test {
protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test's body from running.
    if (!suite::find_in_path("gnuplot")) {
      GTEST_SKIP() << "gnuplot is not installed";
    }
  }
  testing_support::ScratchFolder scratch_;
};

TEST_F(Plot, DrawsBothPicturesWhole) {
  const suite::Results results = model();
  // An apostrophe would end a single-quoted gnuplot string, so this title has to be escaped on its
  // way there.
  const auto outcome =
      suite::exporter::plot_times(results, suite::figures_of(results), scratch_.path(), "it's a title");
  // The message is evaluated only when the check fails, and then failure does hold a value to
  // dereference.
  EXPECT_FALSE(outcome.failure.has_value()) << *outcome.failure;
  ASSERT_EQ(outcome.files.size(), 4U);
  EXPECT_NE(text_of(scratch_.path() / "times.svg").find("<svg"), std::string::npos);
  EXPECT_TRUE(text_of(scratch_.path() / "times.png").starts_with("\x89PNG\r\n\x1a\n"));
  EXPECT_NE(text_of(scratch_.path() / "times.dat").find("# maskreal-direct (real)\n5 0.125 0.125 0.125\n"),
            std::string::npos);
  // Only the plot's own files are left: no temporary ones.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch_.path()), fs::directory_iterator()), 4);
}

TEST_F(Plot, APictureThatCannotBeWrittenIsAFailure) {
  // A folder where the picture should go: the rename into place fails.
  fs::create_directory(scratch_.path() / "times.png");
  const suite::Results results = model();
  const auto outcome = suite::exporter::plot_times(results, suite::figures_of(results), scratch_.path(), "t");
  ASSERT_TRUE(outcome.failure.has_value());
  EXPECT_NE(outcome.failure->find("times.png"), std::string::npos) << *outcome.failure;
  // The list may name only files that were really written.
  for (const fs::path& file : outcome.files) {
    EXPECT_NE(file.filename(), "times.png");
  }
}

// Not part of the Plot fixture, so it also runs where gnuplot is absent. The remaining row has
// times but no order to place them by, which gives a note and not a failure.
TEST(PlotWithoutRows, SaysThereIsNothingToDraw) {
  suite::Results results = model();
  results.rows.resize(1);
  results.rows[0].order.reset();
  const testing_support::ScratchFolder scratch;
  const auto outcome = suite::exporter::plot_times(results, suite::figures_of(results), scratch.path(), "t");
  EXPECT_TRUE(outcome.files.empty());
  EXPECT_EQ(outcome.note, "no timed row with an order to plot");
}

} // namespace
