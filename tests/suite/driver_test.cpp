// The built driver as its users run it: against the real programs, and
// against fixtures named like real programs that print a wrong record, crash,
// hang or end with a non-zero status.
#include "support/programs.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Runs the driver to its end and hands back its exit state and both output streams. The five
// minutes bound the whole driver process, apart from any --timeout among the arguments, so they
// must stay above the total time a test's rows can take, hanging ones included.
suite::ProcessResult run_driver(std::vector<std::string> arguments) {
  suite::ProcessOptions options;
  options.arguments = std::move(arguments);
  options.timeout = std::chrono::minutes(5);
  return suite::run_process(testing_support::program_path("loopwalk"), options);
}

// A file that cannot be opened gives an empty string instead of an error, so callers notice a
// missing file only through their own checks on the text. The stream is not opened as binary,
// which changes nothing on POSIX systems.
std::string text_of(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Splits CSV text into records of fields: quoted fields may hold commas,
// doubled quotes and line ends.
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  // Carries over from one character to the next, so that commas and line ends inside quotes are
  // taken as plain text.
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // The doubled quote has to be tested before the closing one, or the first quote of a pair
      // would end the field. The input "printed ""4""" becomes printed "4": two pairs each give
      // one quote, and the last quote stands alone and closes. The extra step of i skips the
      // second quote of the pair.
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      record.push_back(std::move(field));
      // A moved-from string is valid but its content is unspecified, so it is cleared before the
      // next field is gathered.
      field.clear();
    } else if (c == '\n') {
      // A line end outside quotes closes the field first and the record second, so "a,b\n" gives
      // one record of two fields. A carriage return gets no special treatment and would stay in
      // the field.
      record.push_back(std::move(field));
      field.clear();
      records.push_back(std::move(record));
      record.clear();
    } else {
      field += c;
    }
  }
  EXPECT_FALSE(quoted) << "unterminated quoted field";
  // After a final line end both are empty. Anything left over belongs to a record that was never
  // pushed, so it would be absent from the result; this check makes that visible.
  EXPECT_TRUE(field.empty() && record.empty()) << "the last record has no line end";
  return records;
}

// The CSV records as maps from column name to field, checking that every
// record has as many fields as the header.
std::vector<std::map<std::string, std::string>> csv_rows(const fs::path& path) {
  const auto records = parse_csv(text_of(path));
  std::vector<std::map<std::string, std::string>> rows;
  // ADD_FAILURE marks the test as failed but does not stop it. The return is what keeps the loop
  // below from reading a header that is not there.
  if (records.empty()) {
    ADD_FAILURE() << path << " is empty";
    return rows;
  }
  for (std::size_t r = 1; r < records.size(); ++r) {
    // This check does not stop the loop either, which is why the next one is bounded by both
    // sizes. A short record leaves its last columns out of the map, and a caller's at() on one of
    // them then throws.
    EXPECT_EQ(records[r].size(), records[0].size()) << "record " << r;
    std::map<std::string, std::string> row;
    for (std::size_t f = 0; f < records[r].size() && f < records[0].size(); ++f) {
      row[records[0][f]] = records[r][f];
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The nullptr means no parser callback, and false turns exceptions off: bad text gives a discarded
// value. An absent file reads as empty text and ends the same way, so callers assert on
// is_discarded() before they index the result.
nlohmann::json json_of(const fs::path& path) {
  return nlohmann::json::parse(text_of(path), nullptr, false);
}

// A fresh folder per test, removed afterwards.
class Driver : public ::testing::Test {
protected:

  // A folder of programs: each name links to a fixture or a real program.
  fs::path programs(const std::map<std::string, fs::path>& links) {
    fs::path bin = folder_ / "bin";
    fs::create_directories(bin);
    for (const auto& [name, target] : links) {
      // The link's name is what the driver looks up, while the target decides what really runs;
      // that is how a fixture stands in for a real program. create_symlink throws if the name
      // exists, so a test can link each name just once.
      fs::create_symlink(target, bin / name);
    }
    return bin;
  }

  static fs::path fixture(const std::string& name) { return fs::path(SUITE_FIXTURE_DIR) / name; }
  static fs::path real(const std::string& name) { return testing_support::program_path(name); }

  testing_support::ScratchFolder scratch_;
  // Initialised from scratch_, so it has to stay declared after it: members are initialised in the
  // order of their declaration.
  const fs::path& folder_ = scratch_.path();
};

// Gives each program but one its own way to fail. Six programs at two orders and ratiosum, which
// takes no order, make 13 rows; only the two of real-direct pass, which leaves 11 failed.
TEST_F(Driver, ReportsEveryFailedRowWithItsReasonAndGoesOn) {
  const fs::path bin = programs({{"real-direct", real("real-direct")},
                                 {"maskreal-direct", fixture("fixture_wrong_record")},
                                 {"charmatch-direct", fixture("fixture_crash")},
                                 {"boolprod-direct", fixture("fixture_hang")},
                                 {"ratiosum", fixture("fixture_exit_status")},
                                 {"boolprod-flipped", fixture("fixture_binary_output")}});
  // boolprod-sweep is not in the folder at all.
  const fs::path out = folder_ / "out";
  // The timeout of 2 s applies to a program's run and keeps the hanging fixture short. Its value
  // comes back in the "still running after 2 s" reason expected below.
  const suite::ProcessResult run = run_driver(
      {"--bin-dir", bin.string(), "--programs",
       // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one argument over two lines
       "real-direct,maskreal-direct,charmatch-direct,boolprod-direct,boolprod-flipped,"
       "boolprod-sweep,ratiosum",
       "--orders", "5,7", "--runs", "2", "--timeout", "2", "--output", out.string(), "--no-plot"});
  ASSERT_TRUE(run.started) << run.start_error;
  // Status 1 means that the driver did its work and some rows failed. The tests below expect 0
  // when all rows pass and 2 when the options are refused.
  EXPECT_TRUE(run.exited && run.exit_status == 1) << run.exit_status << '\n' << run.err;

  // Every row is in the table, and each failed one has its reason below it.
  for (const char* line :
       {"real-direct            5  0.19781250D+05         ok ",
        "real-direct            7  0.20725775D+06         ok ",
        "maskreal-direct        5  0.12345678D+00         FAIL\n",
        "charmatch-direct       5  -                      FAIL\n",
        "ratiosum               -  -                      FAIL\n",
        "11 of 13 rows failed:\n",
        // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one line over two
        "  maskreal-direct 5: wrong record: printed \"  0.12345678D+00\\n\", expected "
        "\"  0.75000000D+03\\n\"\n",
        "  charmatch-direct 7: crashed: killed by signal 6",
        "  boolprod-direct 5: timed out: still running after 2 s\n",
        "  boolprod-sweep 7: cannot start ",
        R"(  boolprod-flipped 7: wrong record: printed "\xff\xfe not a record\n", expected)",
        "  ratiosum -: exit status 3: fixture: cannot go on\n"}) {
    // Each fragment may stand anywhere in the output, so the order of the lines is not checked
    // here.
    EXPECT_NE(run.out.find(line), std::string::npos) << "missing: " << line << "\n" << run.out;
  }

  // The results files hold every row, and each failed row with its reason.
  const nlohmann::json json = json_of(out / "suite.json");
  ASSERT_FALSE(json.is_discarded());
  // Fatal on purpose, as is the same check on the CSV: the loop below indexes both by the same r.
  ASSERT_EQ(json["rows"].size(), 13U);
  EXPECT_EQ(json["failed_rows"], 11);
  const auto csv = csv_rows(out / "suite.csv");
  ASSERT_EQ(csv.size(), 13U);
  for (std::size_t r = 0; r < csv.size(); ++r) {
    // Rows are paired by position, so the JSON and CSV writers must keep the same row order.
    const nlohmann::json& row = json["rows"][r];
    const bool ok = row["program"] == "real-direct";
    EXPECT_EQ(row["check"], ok ? "ok" : "failed") << row.dump();
    // A reason is present exactly when the row failed.
    EXPECT_EQ(row["reason"].get<std::string>().empty(), ok) << row.dump();
    EXPECT_EQ(csv[r].at("program"), row["program"].get<std::string>());
    EXPECT_EQ(csv[r].at("check"), row["check"].get<std::string>());
    EXPECT_EQ(csv[r].at("reason"), row["reason"].get<std::string>());
    EXPECT_EQ(csv[r].at("walk"), "faithful");
    if (row["program"] != "boolprod-flipped") { // its bytes are replaced in the JSON
      EXPECT_EQ(csv[r].at("output"), row["output"].get<std::string>());
    }
    // Only ratiosum has a null order, which the CSV writes as an empty field. For the others
    // dump() turns the number 5 into the text 5.
    EXPECT_EQ(csv[r].at("order"), row["order"].is_null() ? "" : row["order"].dump());
    // A failed row has no time keys at all, even if its program ran for a while. contains() is
    // used because operator[] must not be asked for an absent key of a const JSON object.
    EXPECT_EQ(row.contains("wall_seconds"), ok) << row.dump();
  }
}

// The name real selects a whole family of three programs, so two orders and the single row of
// ratiosum make 7 rows.
TEST_F(Driver, TimesPassingRowsAndWritesTheFamilyRatios) {
  const fs::path out = folder_ / "out";
  const suite::ProcessResult run =
      run_driver({"--programs", "real,ratiosum", "--orders", "3,40", "--runs", "3", "--output",
                  out.string(), "--no-plot"});
  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_TRUE(run.exited && run.exit_status == 0) << run.out << run.err;
  EXPECT_NE(run.out.find("All 7 rows printed the expected record.\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("real family, relative to real-direct\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  maskreal-direct    "), std::string::npos) << run.out;
  // The progress goes to standard error, one line per row off a terminal.
  EXPECT_NE(run.err.find("[7/7] ratiosum: a warm-up and 3 counted runs"), std::string::npos)
      << run.err;

  const nlohmann::json json = json_of(out / "suite.json");
  ASSERT_FALSE(json.is_discarded());
  for (const char* key : {"compiler", "compiler_version", "build_type", "flags", "revision"}) {
    EXPECT_FALSE(json["build"][key].get<std::string>().empty()) << key;
  }
  // The tests run on a build that keeps every stated loop nest, and say so.
  EXPECT_EQ(json["build"]["walk"], "faithful");
  // From its build tree, the driver runs the programs beside it and names their level.
  EXPECT_EQ(json["build"]["target_choice"], "the level this build was compiled for");
  EXPECT_NE(run.out.find(", faithful walk, " + json["build"]["target"].get<std::string>() +
                         " (the level this build was compiled for), revision "),
            std::string::npos)
      << run.out;
  EXPECT_FALSE(json["machine"]["cpu_model"].get<std::string>().empty());
  EXPECT_GE(json["machine"]["cores"].get<int>(), 1);
  EXPECT_EQ(json["settings"]["runs"], 3);
  ASSERT_EQ(json["rows"].size(), 7U);
  for (const nlohmann::json& row : json["rows"]) {
    EXPECT_EQ(row["check"], "ok") << row.dump();
    EXPECT_EQ(row["output"], row["expected"]) << row.dump();
    // The warm-up run named in the progress line is not counted, so this is 3 and not 4.
    EXPECT_EQ(row["runs"], 3) << row.dump();
    for (const char* time : {"wall_seconds", "user_seconds", "system_seconds"}) {
      const nlohmann::json& spread = row[time];
      // Equality is allowed because samples may coincide: a short program can show the same user
      // or system time in every run. Only the wall time is required to be above zero further down.
      EXPECT_LE(spread["min"].get<double>(), spread["median"].get<double>()) << row.dump();
      EXPECT_LE(spread["median"].get<double>(), spread["max"].get<double>()) << row.dump();
    }
    EXPECT_GT(row["wall_seconds"]["min"].get<double>(), 0.0);
    EXPECT_GT(row["peak_rss_kib"].get<long>(), 0);
    if (row["program"] == "real-direct") {
      // An exact comparison is fine here, as the baseline is divided by itself.
      EXPECT_EQ(row["ratio_to_baseline"], 1.0);
    } else if (row["program"] == "ratiosum") {
      // ratiosum has no baseline to be compared with. Its key is present but null, unlike the time
      // keys of a failed row, which are left out.
      EXPECT_TRUE(row["ratio_to_baseline"].is_null());
    } else {
      // How fast a program is depends on the machine, so only the sign of the ratio can be tested.
      EXPECT_GT(row["ratio_to_baseline"].get<double>(), 0.0);
    }
  }
  const auto csv = csv_rows(out / "suite.csv");
  ASSERT_EQ(csv.size(), 7U);
  for (const auto& row : csv) {
    EXPECT_EQ(row.at("check"), "ok");
    EXPECT_EQ(row.at("runs"), "3");
    EXPECT_FALSE(row.at("wall_median_s").empty());
    EXPECT_EQ(row.at("compiler"), json["build"]["compiler"].get<std::string>());
  }
}

TEST_F(Driver, DrawsThePlotsWhereGnuplotIsInstalled) {
  if (!suite::find_in_path("gnuplot")) {
    GTEST_SKIP() << "gnuplot is not installed";
  }
  const fs::path out = folder_ / "out";
  const suite::ProcessResult run = run_driver(
      {"--programs", "real,bool", "--orders", "5,20,40", "--runs", "1", "--output", out.string()});
  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_TRUE(run.exited && run.exit_status == 0) << run.out << run.err;
  EXPECT_NE(text_of(out / "times.svg").find("<svg"), std::string::npos);
  // These eight bytes are the PNG signature. The hex escapes end where they should because P and
  // the backslash are not hex digits; a digit or a letter from a to f put right after one would be
  // drawn into it.
  EXPECT_TRUE(text_of(out / "times.png").starts_with("\x89PNG\r\n\x1a\n"));
  // One block of data per program.
  const std::string data = text_of(out / "times.dat");
  for (const char* program : {"real-direct", "maskreal-direct", "boolprod-wide"}) {
    // The "# " before the name and the " (" after it pin down the whole name. Without the first,
    // real-direct would also be found inside maskreal-direct.
    EXPECT_NE(data.find(std::string("# ") + program + " ("), std::string::npos) << program;
  }
}

TEST_F(Driver, RefusesBadOptionsWithADiagnostic) {
  const std::vector<std::vector<std::string>> cases{
      {"--programs", "real-direct,nonesuch"},
      {"--size", "huge"},
      {"--orders", "0"},
      {"--orders", "five"},
      {"--size", "quick", "--orders", "5"},
      {"--runs", "0"},
      {"--timeout", "-1"},
      {"--programs", "real", "--orders", "501"}, // above every selected capacity
      {"--no-such-option"},
      {"compare", "only-one.json"},
      {"verify", "--jobs", "0"},
      {"--target", "nonesuch"}, // the build tree holds its own level only
      {"--target", "x86-64", "--bin-dir", "."},
      {"verify", "--target", "nonesuch"},
  };
  for (const auto& arguments : cases) {
    std::vector<std::string> full = arguments;
    // Sends any results to a known folder, so that the last check of the loop looks where a
    // wrongly accepted run would have written them.
    full.insert(full.end(), {"--output", (folder_ / "out").string()});
    // compare keeps its arguments as they are, so that the missing second file is the only thing
    // wrong with the call.
    if (arguments[0] == "compare") {
      full = arguments;
    }
    const suite::ProcessResult run = run_driver(full);
    ASSERT_TRUE(run.started) << run.start_error;
    // Status 2 sets a refused command line apart from status 1, which reports failed rows.
    EXPECT_TRUE(run.exited && run.exit_status == 2) << arguments[0] << ": " << run.exit_status;
    EXPECT_FALSE(run.err.empty()) << arguments[0];
    // All cases share one folder, so a file written by one case would make the later ones fail
    // too.
    EXPECT_FALSE(fs::exists(folder_ / "out" / "suite.json")) << arguments[0];
  }
}

TEST_F(Driver, ComparesTwoResultsFiles) {
  const fs::path a = folder_ / "a";
  const fs::path b = folder_ / "b";
  // Both runs use the same settings and so have the same rows, which is why the comparison must
  // not print "only in" below.
  for (const fs::path& out : {a, b}) {
    const suite::ProcessResult run = run_driver({"--programs", "bool", "--orders", "30", "--runs",
                                                 "1", "--output", out.string(), "--no-plot"});
    ASSERT_TRUE(run.exited && run.exit_status == 0) << run.out << run.err;
  }
  const suite::ProcessResult compare =
      run_driver({"compare", (a / "suite.json").string(), (b / "suite.json").string()});
  ASSERT_TRUE(compare.exited && compare.exit_status == 0) << compare.err;
  for (const char* program : {"boolprod-direct", "boolprod-flipped", "boolprod-sweep",
                              "boolprod-wide"}) {
    EXPECT_NE(compare.out.find(std::string(program)), std::string::npos) << compare.out;
  }
  EXPECT_EQ(compare.out.find("only in"), std::string::npos) << compare.out;

  // The first file is good and the second was never made, so the error has to name the second.
  const suite::ProcessResult missing =
      run_driver({"compare", (a / "suite.json").string(), (folder_ / "none.json").string()});
  EXPECT_TRUE(missing.exited && missing.exit_status == 2);
  EXPECT_NE(missing.err.find("none.json: cannot be read"), std::string::npos) << missing.err;
}

TEST_F(Driver, VerifyReportsEachMismatch) {
  const fs::path bin = programs({{"real-direct", real("real-direct")},
                                 {"charmatch-sweep", real("charmatch-sweep")},
                                 {"maskreal-direct", fixture("fixture_wrong_record")}});
  // Orders 1, 2 and 3 give nine runs for the three programs. Order 600 is above the capacity of
  // the two real programs and is dropped for them without an error; only charmatch-sweep runs it,
  // which makes 10.
  const suite::ProcessResult run =
      run_driver({"verify", "--bin-dir", bin.string(), "--programs",
                  "real-direct,charmatch-sweep,maskreal-direct", "--orders", "1,2,3,600", "-j", "3"});
  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_TRUE(run.exited && run.exit_status == 1) << run.out << run.err;
  // The fixture prints 0.12345678D+00 whatever the order, and the right records for 1, 2 and 3 are
  // 0, 8 and 54, so each of its three runs is a mismatch.
  for (const char* line : {"maskreal-direct 1: wrong record", "maskreal-direct 2: wrong record",
                           "maskreal-direct 3: wrong record",
                           "Verified 10 runs of 3 programs on 3 workers: 3 failed.\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << '\n' << run.out;
  }
  // Only mismatches are listed.
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("maskreal-direct ") || line.starts_with("Verified ")) << line;
  }
}

TEST_F(Driver, VerifyPassesOnTheRealPrograms) {
  // With no --programs, verify takes the whole catalog: ten programs at six orders and one run of
  // ratiosum make the 61 runs expected below. Order 500 is still accepted by all ten, while 501 is
  // refused for the real family.
  const suite::ProcessResult run =
      run_driver({"verify", "--orders", "1,6,11,12,97,500"});
  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_TRUE(run.exited && run.exit_status == 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Verified 61 runs of 11 programs"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("every record is the expected one"), std::string::npos) << run.out;
}

} // namespace
