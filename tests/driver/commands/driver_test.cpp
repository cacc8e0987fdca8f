// The built driver as its users run it: against the real programs, against
// a table of misbehaving programs put in their place, and with its folder,
// its files and its standard output in the way.
#include "driver/measures/affinity.hpp"
#include "driver/model/history.hpp"
#include "driver/model/results.hpp"
#include "support/file_text.hpp"
#include "support/programs.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testing_support::run_driver;

using testing_support::text_of;

// Splits CSV text into records of fields: quoted fields may hold commas,
// doubled quotes and line ends.
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  // A small state machine: `quoted` says whether commas and line ends are data or separators. The
  // text x,"a,""b""" and a line end give one record with the fields x and a,"b".
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      // Two quotes in a row inside a quoted field stand for one. This test has to come before the
      // one for a closing quote, and the extra step of `i` passes over the second quote.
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
      // A string that was moved from holds an unspecified value, so it is emptied before the next
      // field is built in it. The same goes for the record below.
      field.clear();
    } else if (c == '\n') {
      record.push_back(std::move(field));
      field.clear();
      records.push_back(std::move(record));
      record.clear();
    } else {
      field += c;
    }
  }
  EXPECT_FALSE(quoted) << "unterminated quoted field";
  // A record is stored when its line end is read. Anything left over here is a last line without
  // one, which would otherwise be dropped without a word.
  EXPECT_TRUE(field.empty() && record.empty()) << "the last record has no line end";
  return records;
}

// The CSV records as maps from column name to field, checking that every
// record has as many fields as the header.
std::vector<std::map<std::string, std::string>> csv_rows(const fs::path& path) {
  const auto records = parse_csv(text_of(path));
  std::vector<std::map<std::string, std::string>> rows;
  if (records.empty()) {
    // Records a failure and goes on with no rows, because a function that returns a value cannot
    // use the ASSERT macros. Callers then see a size of 0.
    ADD_FAILURE() << path << " is empty";
    return rows;
  }
  // Record 0 is the header, which supplies the keys, so the data starts at 1.
  for (std::size_t r = 1; r < records.size(); ++r) {
    EXPECT_EQ(records[r].size(), records[0].size()) << "record " << r;
    std::map<std::string, std::string> row;
    // Bounded by both lengths, so a record of the wrong size is reported above and still mapped as
    // far as it goes, without reading past either vector.
    for (std::size_t f = 0; f < records[r].size() && f < records[0].size(); ++f) {
      row[records[0][f]] = records[r][f];
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Text that is not valid JSON comes back as a discarded value and not as an exception.
nlohmann::json json_of(const fs::path& path) {
  return nlohmann::json::parse(text_of(path), nullptr, false);
}

// The console's text with each wrapped line joined again: its continuations
// start with two blanks.
std::string unwrapped(std::string text) {
  // Replaces the line end and two blanks by one blank, so "target\n  x" becomes "target x". The
  // search resumes at the same place because the text after it has moved up by two characters.
  for (std::size_t at = text.find("\n  "); at != std::string::npos; at = text.find("\n  ", at)) {
    text.replace(at, 3, " ");
  }
  return text;
}

// A fresh folder per test, removed afterwards.
class Driver : public ::testing::Test {
protected:

  // A folder of programs: each name links to a fixture or a real program.
  fs::path programs(const std::map<std::string, fs::path>& links) {
    // The folder is always `bin`, and create_symlink throws if the name is taken, so a program can
    // be linked once in a test. A program left out of `links` is simply absent from the folder.
    fs::path bin = folder_ / "bin";
    fs::create_directories(bin);
    for (const auto& [name, target] : links) {
      fs::create_symlink(target, bin / name);
    }
    return bin;
  }

  static fs::path fixture(const std::string& name) { return fs::path(LOOPWALK_FIXTURE_DIR) / name; }
  static fs::path real(const std::string& name) { return testing_support::program_path(name); }

  testing_support::ScratchFolder scratch_;
  // Refers to scratch_'s path, so scratch_ has to be declared first. Derived fixtures build their
  // own paths from this one.
  const fs::path& folder_ = scratch_.path();
};

// A fake program: a fixture, or a shell script written into the folder.
struct Fake {
  const char* slot;       // the real program's name it stands in for
  std::string fixture;    // a fixture executable, or
  std::string script;     // the body of a shell script
  const char* check;      // the row's expected verdict
  std::string reason;     // the start of its expected reason
};

// One run over eleven programs, ten of which misbehave in a way of their own. Each must get its
// own verdict and reason, a hang or a flood of output must not stop the others, and the console,
// suite.json and suite.csv must agree on the outcome.
TEST_F(Driver, JudgesEveryMisbehavingProgramAndGoesOn) {
  const std::vector<Fake> fakes{
      // Ends with the right record, leaving a child that holds its output.
      {"real-direct", "", "cat >/dev/null; echo '  0.19781250D+05'; sleep 30 &", "ok", ""},
      {"maskreal-direct", "fixture_wrong_record", "", "failed",
       R"(wrong record: printed "  0.12345678D+00\n", expected "  0.75000000D+03\n")"},
      {"charmatch-direct", "fixture_crash", "", "failed", "crashed: killed by signal 6"},
      {"boolprod-direct", "fixture_hang", "", "failed", "timed out: still running after 2 s"},
      {"ratiosum", "fixture_exit_status", "", "failed", "exit status 3: fixture: cannot go on"},
      {"boolprod-flipped", "fixture_binary_output", "", "failed",
       R"(wrong record: printed "\xff\xfe not a record\n", expected)"},
      {"maskreal-flipped", "", R"(printf '\033]0;owned\007\033[2J\r\000tail\n' >&2; exit 1)", "failed",
       R"(exit status 1: \x1b]0;owned\x07\x1b[2J\r\x00tail)"},
      {"charmatch-flipped", "", "cat /dev/zero", "failed", "timed out: still running after 2 s"},
      {"charmatch-sweep", "", "cat >/dev/null; echo '         5'; echo late >&2", "failed",
       R"(wrote to standard error: "late")"},
      {"boolprod-wide", "", "head -c 20000000 /dev/zero | tr '\\000' 7", "failed",
       "wrong record: printed \"" + std::string(256, '7') + "... (20000000 bytes)\""},
      // boolprod-sweep is not in the folder at all.
      {"boolprod-sweep", "", "", "failed", "cannot start "},
  };
  std::map<std::string, fs::path> links;
  fs::create_directories(folder_ / "scripts");
  for (const Fake& fake : fakes) {
    // A fixture is linked as it is, and a script is written out first. A fake with neither gets no
    // link, which is how boolprod-sweep comes to be missing.
    if (!fake.fixture.empty()) {
      links[fake.slot] = fixture(fake.fixture);
    } else if (!fake.script.empty()) {
      const fs::path script = folder_ / "scripts" / fake.slot;
      // The temporary stream is closed at the end of this statement, so the script is complete and
      // no longer open for writing when the driver runs it.
      std::ofstream(script) << "#!/bin/sh\n" << fake.script << '\n';
      // A newly written file has no execute permission, and the driver has to be able to start it.
      fs::permissions(script, fs::perms::owner_all);
      links[fake.slot] = script;
    }
  }
  const fs::path bin = programs(links);
  const fs::path out = folder_ / "out";
  const loopwalk::ProcessResult run = run_driver({"--bin-dir", bin.string(), "--orders", "5", "--runs", "2",
                                               "--timeout", "2", "--output", out.string(), "--no-plot"});
  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_TRUE(run.exited && run.exit_status == 1) << run.exit_status << '\n' << run.err;
  // Every matrix program also runs at order 0, its start-up; only
  // real-direct's row at order 5 passes (its script prints that record at
  // order 0 too).
  EXPECT_NE(run.out.find("20 of 21 rows failed:\n"), std::string::npos) << run.out;
  // Nothing a program printed reaches the terminal raw.
  EXPECT_EQ(run.out.find_first_of("\x1b\x07\r"), std::string::npos);
  // Searched for on its own: the set given to find_first_of above is a C string, which would end
  // at a NUL.
  EXPECT_EQ(run.out.find('\0'), std::string::npos);
  // boolprod-wide alone prints 20,000,000 bytes, so this bound fails if a record is quoted without
  // being cut.
  EXPECT_LT(run.out.size(), 20'000U);

  const nlohmann::json json = json_of(out / "suite.json");
  ASSERT_FALSE(json.is_discarded());
  EXPECT_EQ(json["status"], "complete");
  // Eleven rows, one for each fake, and ten at order 0, since ratiosum reads no order and so has
  // no start-up row: 21 in all.
  ASSERT_EQ(json["rows"].size(), fakes.size() + 10);
  const auto csv = csv_rows(out / "suite.csv");
  ASSERT_EQ(csv.size(), fakes.size() + 10);
  for (const Fake& fake : fakes) {
    const nlohmann::json* row = nullptr;
    for (const nlohmann::json& candidate : json["rows"]) {
      // Picks the row that was asked for and passes over the start-up row. ratiosum's order is
      // null, which is not equal to 0, so its row is found too.
      if (candidate["program"] == fake.slot && candidate["order"] != 0) {
        row = &candidate;
      }
    }
    ASSERT_NE(row, nullptr) << fake.slot;
    SCOPED_TRACE(row->dump());
    EXPECT_EQ((*row)["check"], fake.check);
    const std::string reason = (*row)["reason"].get<std::string>();
    // For the one program that passes the expected reason is empty, and an empty text is found in
    // any string. Its verdict is checked above and its summary below.
    EXPECT_NE(reason.find(fake.reason), std::string::npos);
    if (!fake.reason.empty()) {
      // Rebuilds the line the console should show: two blanks, the program, its order or a dash
      // where it has none, and the same reason as in the JSON.
      const std::string line =
          "  " + std::string(fake.slot) + (row->at("order").is_null() ? " -: " : " 5: ") + reason + "\n";
      EXPECT_NE(run.out.find(line), std::string::npos) << line;
    }
    // A row has a summary exactly when it passed: failed rows give no times.
    EXPECT_EQ((*row)["summary"].is_null(), !fake.reason.empty());
  }
  // Both files list the rows in the same order, so they are compared by index. A null order is
  // written as NA in the CSV.
  for (std::size_t r = 0; r < csv.size(); ++r) {
    const nlohmann::json& row = json["rows"][r];
    EXPECT_EQ(csv[r].at("program"), row["program"].get<std::string>());
    EXPECT_EQ(csv[r].at("check"), row["check"].get<std::string>());
    EXPECT_EQ(csv[r].at("reason"), row["reason"].get<std::string>());
    EXPECT_EQ(csv[r].at("output"), row["output"].get<std::string>());
    EXPECT_EQ(csv[r].at("walk"), "faithful");
    EXPECT_EQ(csv[r].at("order"), row["order"].is_null() ? "NA" : row["order"].dump());
  }
  // A program that prints 20 MB makes no 20 MB results files.
  EXPECT_LT(fs::file_size(out / "suite.json"), 64U * 1024U);
  EXPECT_LT(fs::file_size(out / "suite.csv"), 64U * 1024U);
}

// The three programs of the real family at two orders give six rows, their start-ups three more
// and ratiosum one, which makes ten. The console, the progress, the JSON and the CSV of this one
// run are then checked against each other.
TEST_F(Driver, TimesPassingRowsAndWritesTheFamilyRatios) {
  const fs::path out = folder_ / "out";
  const loopwalk::ProcessResult run =
      run_driver({"--programs", "real,ratiosum", "--orders", "3,40", "--runs", "3", "--output",
                  out.string(), "--no-plot"});
  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_TRUE(run.exited && run.exit_status == 0) << run.out << run.err;
  // Six rows and the three programs' start-up rows, and ratiosum.
  EXPECT_NE(run.out.find("All 10 rows printed the expected record.\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("real family, relative to real-direct\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  maskreal-direct    "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nMachine: "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\n3 rounds, seed "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("; in the 3 that every row ran, "), std::string::npos) << run.out;
  // The progress goes to standard error; off a terminal, the first line of
  // the warm-up and of the rounds, then a line for each tenth of the run, the
  // estimate of the time left beside its bound.
  EXPECT_NE(run.err.find("warm-up: real-direct 0"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("warm-up: maskreal-direct 0"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("round 1 of at most 3: 0 of 10 rows done  ("), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" rows done, about "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(" left (at most "), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\x1b'), std::string::npos) << "no escape off a terminal";

  const nlohmann::json json = json_of(out / "suite.json");
  ASSERT_FALSE(json.is_discarded());
  EXPECT_EQ(json["format"], 4);
  EXPECT_EQ(json["status"], "complete");
  for (const char* key : {"compiler", "compiler_version", "build_type", "target", "flags", "revision"}) {
    // An absent or non-string value makes get<std::string> throw, so this checks that each field
    // is there as well as that it is filled.
    EXPECT_FALSE(json["build"][key].get<std::string>().empty()) << key;
  }
  // The tests run on a build that keeps every stated loop nest, and say so.
  EXPECT_EQ(json["build"]["walk"], "faithful");
  EXPECT_NE(run.out.find(", faithful walk, target "), std::string::npos) << run.out;
  // The revision is the one fixed when the driver was built.
  const loopwalk::ProcessResult version = run_driver({"--version"});
  EXPECT_TRUE(version.exited && version.exit_status == 0);
  EXPECT_TRUE(version.out.starts_with("loopwalk 1.0.0\nrevision:   " + json["build"]["revision"].get<std::string>() +
                                      "\n"))
      << version.out;
  // From its build tree the driver runs the programs beside it, of the level
  // --version names, and says why.
  const std::string target = json["build"]["target"].get<std::string>();
  const std::string why = ", the level this build was compiled for";
  // Has to hold before the suffix is cut off below: on a shorter text the subtraction would wrap
  // around.
  ASSERT_TRUE(target.ends_with(why)) << target;
  // Without the suffix, "x86-64-v3, the level this build was compiled for" would leave
  // "x86-64-v3", which is the form --version prints.
  EXPECT_NE(version.out.find("\ntarget:     " + target.substr(0, target.size() - why.size()) + "\n"),
            std::string::npos)
      << version.out;
  // The line may be wrapped on the console, so it is joined again before the search.
  EXPECT_NE(unwrapped(run.out).find(", faithful walk, target " + target + ", revision "), std::string::npos)
      << run.out;
  EXPECT_FALSE(json["machine"]["cpu_model"].get<std::string>().empty());
  EXPECT_GE(json["machine"]["cores"].get<int>(), 1);
  EXPECT_TRUE(json["machine"]["caches"].is_array());
  EXPECT_TRUE(json["final_load"].is_array() || json["final_load"].is_null());
  EXPECT_EQ(json["settings"]["min_runs"], 3);
  EXPECT_EQ(json["settings"]["max_runs"], 3);
  EXPECT_TRUE(json["settings"]["seed"].is_number_integer());
  // One factor for each of the three rounds.
  EXPECT_EQ(json["round_factors"].size(), 3U);
  ASSERT_EQ(json["rows"].size(), 10U);
  for (const nlohmann::json& row : json["rows"]) {
    EXPECT_EQ(row["check"], "ok") << row.dump();
    EXPECT_EQ(row["output"], row["expected"]) << row.dump();
    // Every counted run is kept, and the summary is worked out from them.
    ASSERT_EQ(row["samples"].size(), 3U) << row.dump();
    const nlohmann::json& summary = row["summary"];
    EXPECT_EQ(summary["runs"], 3) << row.dump();
    for (const char* time : {"wall_seconds", "cpu_seconds"}) {
      const nlohmann::json& spread = summary[time];
      // Four checks make one chain: min <= low <= median <= high <= max. The interval has to
      // enclose the median and stay within the times that were measured.
      EXPECT_LE(spread["min"].get<double>(), spread["interval"]["low"].get<double>()) << row.dump();
      EXPECT_LE(spread["interval"]["low"].get<double>(), spread["median"].get<double>()) << row.dump();
      EXPECT_LE(spread["median"].get<double>(), spread["interval"]["high"].get<double>()) << row.dump();
      EXPECT_LE(spread["interval"]["high"].get<double>(), spread["max"].get<double>()) << row.dump();
    }
    EXPECT_EQ(row["stopped"], "run limit reached") << row.dump();
    // Every row with an order above 0 has its program's start-up taken off.
    EXPECT_EQ(row["net"].is_null(), row["order"].is_null() || row["order"] == 0) << row.dump();
    EXPECT_GT(summary["wall_seconds"]["min"].get<double>(), 0.0);
    EXPECT_GT(summary["peak_rss_kib"].get<long>(), 0);
    for (const nlohmann::json& sample : row["samples"]) {
      EXPECT_GE(sample["wall_seconds"].get<double>(), summary["wall_seconds"]["min"].get<double>());
      EXPECT_GT(sample["peak_rss_kib"].get<long>(), 0);
    }
    // A ratio for each row with a baseline at its order, from one pair per
    // round.
    if (row["program"] == "ratiosum" || row["order"] == 0 || row["program"] == "real-direct") {
      EXPECT_TRUE(row["ratio_to_baseline"].is_null());
      EXPECT_TRUE(row["pairs"].empty()) << row.dump();
    } else {
      EXPECT_GT(row["ratio_to_baseline"].get<double>(), 0.0);
      // Three rounds give three pairs, one run beside its baseline in each.
      EXPECT_EQ(row["pairs"].size(), 3U) << row.dump();
    }
  }
  const auto csv = csv_rows(out / "suite.csv");
  ASSERT_EQ(csv.size(), 10U);
  for (const auto& row : csv) {
    EXPECT_EQ(row.at("check"), "ok");
    EXPECT_EQ(row.at("runs"), "3");
    EXPECT_FALSE(row.at("wall_median_s").empty());
    EXPECT_EQ(row.at("compiler"), json["build"]["compiler"].get<std::string>());
  }
}

// The log of the programs themselves shows the order of the runs, which the results files do not
// hold. The test cuts that log into blocks and rounds, then checks that the pair is adjacent, that
// its order alternates, and that the padding is constant within a block.
TEST_F(Driver, RunsEachRowRightNextToItsBaselineInTurnsFirstAndSecond) {
  // Every program logs its name and order as it starts, and on a line of
  // its own the length of the block's environment padding, then runs as
  // itself.
  const fs::path log = folder_ / "log";
  const auto logging = [&](const std::string& name) {
    fs::path spy = folder_ / ("log-" + name);
    // A path written to a stream comes out in double quotes, which the shell then reads as one
    // word. `read` uses up the order from standard input, so the script has to pipe it on to the
    // real program.
    std::ofstream(spy) << "#!/bin/sh\nread n\necho " << name << " $n >> " << log
                       << "\necho ${#LOOPWALK_BLOCK_PADDING} >> " << log << "\necho $n | exec " << real(name)
                       << '\n';
    fs::permissions(spy, fs::perms::owner_all);
    return spy;
  };
  // maskreal-flipped fails at once: real-direct, its baseline too, runs
  // beside it in round 1, and still once a round after that.
  const fs::path failing = folder_ / "failing";
  std::ofstream(failing) << "#!/bin/sh\nexit 3\n";
  fs::permissions(failing, fs::perms::owner_all);
  const fs::path bin = programs({{"real-direct", logging("real-direct")},
                                 {"maskreal-direct", logging("maskreal-direct")},
                                 {"maskreal-flipped", failing}});
  const fs::path out = folder_ / "out";
  const loopwalk::ProcessResult run = run_driver({"--bin-dir", bin.string(), "-p", "real", "-n", "5", "--runs", "4",
                                                  "--seed", "7", "--output", out.string(), "--no-plot"});
  // Status 1 comes from maskreal-flipped, which fails by design; the other rows are judged below.
  ASSERT_TRUE(run.exited && run.exit_status == 1) << run.out << run.err;
  std::vector<std::string> runs;
  std::vector<std::size_t> paddings;
  std::istringstream lines(text_of(log));
  // Reads the log two lines at a time, the run first and then its padding length. A last line
  // without its partner ends the loop.
  for (std::string line, padding; std::getline(lines, line) && std::getline(lines, padding);) {
    runs.push_back(line);
    paddings.push_back(std::stoul(padding));
  }
  // Each block of two rounds starts with a warm-up of the two programs, then
  // rounds of the two start-ups and the pair.
  const std::vector<std::size_t> runs_per_round{5, 4, 4, 4};
  // Both warm-ups of two runs, 5 + 4 runs in the first block and 4 + 4 in the second: 21 in all.
  // The iterators below walk exactly this many entries, so a wrong count has to stop the test
  // here.
  ASSERT_EQ(runs.size(), 2U + 9 + 2 + 8) << text_of(log);
  auto first = runs.begin();
  for (std::size_t round = 0; round < runs_per_round.size(); ++round) {
    // Rounds 0 and 2 open a block. The two warm-up runs may come in either order, so they are
    // compared as a set.
    if (round % 2 == 0) {
      EXPECT_EQ(std::set<std::string>(first, first + 2), (std::set<std::string>{"real-direct 0", "maskreal-direct 0"}))
          << "the warm-up of block " << round / 2 << '\n'
          << text_of(log);
      first += 2;
    }
    const auto last = first + static_cast<std::ptrdiff_t>(runs_per_round[round]);
    // In even rounds the baseline goes first and in odd rounds second, so neither program has the
    // advantage of its place.
    const std::vector<std::string> in_turn = round % 2 == 0
                                                 ? std::vector<std::string>{"real-direct 5", "maskreal-direct 5"}
                                                 : std::vector<std::string>{"maskreal-direct 5", "real-direct 5"};
    // Finds the two runs directly after one another anywhere in the round. The search gives back
    // `last` when they are not adjacent or come in the wrong order.
    EXPECT_NE(std::search(first, last, in_turn.begin(), in_turn.end()), last)
        << "round " << round << '\n'
        << text_of(log);
    first = last;
  }
  // Blocks of two rounds, each with one padding of its own for every run in
  // it, its warm-up's too, a whole number of 16-byte steps below a page.
  const auto block_start = paddings.begin();
  // The first block has 2 warm-up runs and 9 counted ones, so the second begins at entry 11.
  const auto second_block = block_start + 2 + 9;
  EXPECT_TRUE(std::all_of(block_start, second_block, [&](std::size_t length) { return length == *block_start; }))
      << text_of(log);
  EXPECT_TRUE(std::all_of(second_block, paddings.end(), [&](std::size_t length) { return length == *second_block; }))
      << text_of(log);
  EXPECT_NE(*block_start, *second_block) << text_of(log);
  for (const std::size_t length : paddings) {
    EXPECT_EQ(length % 16, 0U);
    EXPECT_LT(length, 4096U);
  }
  const nlohmann::json json = json_of(out / "suite.json");
  for (const nlohmann::json& row : json["rows"]) {
    if (row["program"] == "real-direct" && row["order"] == 5) {
      // One sample for each of the four rounds, although round 1 ran real-direct twice at this
      // order.
      EXPECT_EQ(row["samples"].size(), 4U) << row.dump();
    }
    if (row["program"] == "maskreal-direct" && row["order"] == 5) {
      ASSERT_EQ(row["pairs"].size(), 4U) << row.dump();
      for (std::size_t round = 0; round < 4; ++round) {
        EXPECT_EQ(row["pairs"][round]["round"], round);
        // The results have to tell the same story as the log: baseline first in rounds 0 and 2,
        // second in 1 and 3.
        EXPECT_EQ(row["pairs"][round]["baseline_first"], round % 2 == 0);
      }
    }
  }
  EXPECT_EQ(json["settings"]["rounds_per_block"], 2);
  ASSERT_EQ(json["family_ratios"].size(), 1U);
  EXPECT_EQ(json["family_ratios"][0]["ratio_ci95_over"], "blocks");
  // Four rounds in blocks of two make two blocks, the unit over which the interval is taken.
  EXPECT_EQ(json["family_ratios"][0]["blocks"], 2);
}

// Programs that log the path they run as and whether its bytes are their
// build's, then run as the real ones; with `stop_at`, maskreal-direct at
// that order also sends the driver (its launcher's parent) a SIGTERM, once.
class BlockCopiesOfTheDriver : public Driver {
protected:
  // Each script logs the path it was started by, then compares itself byte for byte with the file
  // of its name in the build's folder and logs "differs" if they are not the same. Last it hands
  // the order to the real program.
  fs::path logging_programs(const std::string& stop_at = "") {
    const fs::path bin = folder_ / "bin";
    fs::create_directories(folder_ / "scripts");
    std::map<std::string, fs::path> links;
    for (const std::string name : {"real-direct", "maskreal-direct"}) {
      links[name] = folder_ / "scripts" / name;
      std::ofstream script(links[name]);
      script << "#!/bin/sh\nread n\necho \"$0\" >> " << log_ << "\ncmp -s \"$0\" " << (bin / name)
             << " || echo differs >> " << log_ << '\n';
      if (name == "maskreal-direct" && !stop_at.empty()) {
        // mkdir succeeds for one caller only, so the signal is sent once even if the program runs
        // again at this order. Field 4 of /proc/PID/stat is a parent's id: read for the script's
        // own parent, the launcher, it gives the driver.
        script << "if [ \"$n\" = " << stop_at << " ] && mkdir " << (folder_ / "stopped") << " 2>/dev/null; then\n"
               << "  kill -TERM $(cut -d' ' -f4 /proc/$PPID/stat)\nfi\n";
      }
      script << "echo $n | exec " << real(name) << '\n';
      // Closed by hand because the stream is still in scope: the text must be on disk before the
      // script can run.
      script.close();
      fs::permissions(links[name], fs::perms::owner_all);
    }
    return programs(links);
  }

  // Gives one entry for each logged line, that is a path or the word "differs".
  std::vector<std::string> logged() const {
    std::vector<std::string> lines;
    std::istringstream text(text_of(log_));
    for (std::string line; std::getline(text, line);) {
      lines.push_back(line);
    }
    return lines;
  }

  std::vector<fs::path> left_in_temporary() const {
    // Lists whatever is in the temporary folder at the time, and is empty when the driver has
    // cleaned up after itself.
    return {fs::directory_iterator(temporary_), fs::directory_iterator()};
  }

  // The folder has to exist before the driver starts, since it is handed over as TMPDIR and the
  // driver makes its own folder inside it.
  void SetUp() override { fs::create_directories(temporary_); }

  const fs::path log_ = folder_ / "log";
  const fs::path temporary_ = folder_ / "tmp";
  // Built from temporary_, which therefore has to be declared before it. Given to run_driver as an
  // extra variable, it keeps the copies apart from those of other tests.
  const std::string tmpdir_ = "TMPDIR=" + temporary_.string();
};

// Six rounds at two to a block make three blocks, and each must run from a folder that no other
// block used. The temporary paths are a matter of the run alone, so the results name the build's
// folder and the console does not show them.
TEST_F(BlockCopiesOfTheDriver, EachBlockRunsFreshCopiesAndTheResultsNameTheBuildsFolder) {
  const fs::path bin = logging_programs();
  const fs::path out = folder_ / "out";
  const loopwalk::ProcessResult run =
      run_driver({"--bin-dir", bin.string(), "-p", "real-direct,maskreal-direct", "-n", "5", "--runs", "6", "--seed",
                  "3", "--output", out.string(), "--no-plot", "--no-history"},
                 {tmpdir_});
  ASSERT_TRUE(run.exited && run.exit_status == 0) << run.out << run.err;
  // Three blocks, each from a folder of its own in the temporary folder,
  // which the run removed; every copy held its build's bytes.
  std::set<fs::path> blocks;
  for (const std::string& line : logged()) {
    ASSERT_NE(line, "differs") << text_of(log_);
    const fs::path program(line);
    // Four steps up from a program lie the folder of programs, the block's folder, the run's
    // folder and then the temporary folder itself.
    EXPECT_EQ(program.parent_path().parent_path().parent_path().parent_path(), temporary_) << line;
    // The folder two levels above the program tells the blocks apart; the set keeps each once.
    blocks.insert(program.parent_path().parent_path());
  }
  EXPECT_EQ(blocks.size(), 3U) << text_of(log_);
  EXPECT_TRUE(left_in_temporary().empty());
  const nlohmann::json json = json_of(out / "suite.json");
  EXPECT_EQ(json["settings"]["bin_dir"], bin.string());
  EXPECT_EQ(run.out.find(temporary_.string()), std::string::npos) << run.out;
}

// maskreal-direct signals the driver when it runs at order 5, so the signal comes while copies are
// certain to be there. Both commands that time programs are tried.
TEST_F(BlockCopiesOfTheDriver, ASignalLeavesNoCopies) {
  const fs::path bin = logging_programs("5");
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"--bin-dir", bin.string(), "-p", "real-direct,maskreal-direct", "-n", "5",
                                 "--output", (folder_ / "out").string(), "--no-plot", "--no-history"},
        std::vector<std::string>{"compare", "--run", "-p", "real-direct,maskreal-direct", "-n", "5", "--output",
                                 (folder_ / "builds").string(), bin.string(), bin.string()}}) {
    // The marker of the previous command would make mkdir fail, and the second command would then
    // run to its end without a signal.
    fs::remove_all(folder_ / "stopped");
    const loopwalk::ProcessResult run = run_driver(command, {tmpdir_});
    // Status 128 + 15 = 143, reached by an ordinary exit and not by dying of the signal, so the
    // driver had the chance to remove its copies.
    EXPECT_TRUE(run.exited && run.exit_status == 128 + SIGTERM) << command[0] << ' ' << run.exit_status << run.err;
    // The marker shows that the script did get as far as sending the signal.
    EXPECT_TRUE(fs::exists(folder_ / "stopped")) << command[0];
    EXPECT_TRUE(left_in_temporary().empty()) << command[0];
  }
}

// TMPDIR names a folder that does not exist. The failure belongs to the command and not to a
// program, so the status is 2, no results file is written and no program is started.
TEST_F(BlockCopiesOfTheDriver, NoPlaceForTheCopiesIsOneDiagnosticAndNoResults) {
  const fs::path bin = logging_programs();
  const std::string missing = "TMPDIR=" + (folder_ / "missing").string();
  struct Case {
    std::vector<std::string> arguments;
    fs::path results;
  };
  const std::vector<Case> cases{
      {{"--bin-dir", bin.string(), "-p", "real-direct", "-n", "5", "--output", (folder_ / "out").string(),
        "--no-plot", "--no-history"},
       folder_ / "out" / "suite.json"},
      {{"compare", "--run", "-p", "real-direct", "-n", "5", "--output", (folder_ / "builds").string(), bin.string(),
        bin.string()},
       folder_ / "builds" / "builds.json"},
  };
  for (const Case& c : cases) {
    const loopwalk::ProcessResult run = run_driver(c.arguments, {missing});
    EXPECT_TRUE(run.exited && run.exit_status == 2) << run.exit_status << run.err;
    // Compared whole and not searched, so a second diagnostic or a progress line would fail it as
    // well.
    EXPECT_EQ(run.err, "loopwalk: cannot make a temporary folder in " + (folder_ / "missing").string() + ": " +
                           std::make_error_code(std::errc::no_such_file_or_directory).message() + "\n");
    EXPECT_FALSE(fs::exists(c.results)) << c.results;
    // Each program logs as soon as it starts, so a missing log means that none did.
    EXPECT_FALSE(fs::exists(log_)) << "a program ran";
  }
}

TEST_F(Driver, DrawsThePlotsWhereGnuplotIsInstalled) {
  // The plots need the real gnuplot, so the test is skipped where it is not installed.
  if (!loopwalk::find_in_path("gnuplot")) {
    GTEST_SKIP() << "gnuplot is not installed";
  }
  const fs::path out = folder_ / "out";
  const loopwalk::ProcessResult run = run_driver(
      {"--programs", "real,bool", "--orders", "5,20,40", "--runs", "1", "--output", out.string()});
  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_TRUE(run.exited && run.exit_status == 0) << run.out << run.err;
  for (const char* picture : {"times", "steps"}) {
    // Looks for the root element in the SVG, and below for the eight signature bytes that begin
    // each PNG file. An empty or cut picture would have neither.
    EXPECT_NE(text_of(out / (std::string(picture) + ".svg")).find("<svg"), std::string::npos);
    EXPECT_TRUE(text_of(out / (std::string(picture) + ".png")).starts_with("\x89PNG\r\n\x1a\n"));
  }
  // One block of data per program.
  const std::string data = text_of(out / "times.dat");
  for (const char* program : {"real-direct", "maskreal-direct", "boolprod-wide"}) {
    EXPECT_NE(data.find(std::string("# ") + program + " ("), std::string::npos) << program;
  }
}

// Each case has to end with status 2 before anything is written. The checks cover names, orders,
// limits, processors and targets, for timed runs as well as for subcommands.
TEST_F(Driver, RefusesBadOptionsWithAOneLineDiagnostic) {
  const std::vector<std::vector<std::string>> cases{
      {"--programs", "real-direct,nonesuch"},
      {"--programs", ","},
      {"--orders", "0x10"},
      {"--timeout", "nan"},
      {"--programs", "real", "--orders", "501"}, // above every selected capacity
      {"--programs", "ratiosum", "--pin", "1023"}, // not one the driver may run on
      {"--no-such-option"},
      {"compare", "only-one.json"},
      {"verify", "--jobs", "0"},
      {"--target", "nonesuch"}, // a build tree holds its own level only
      {"--target", "x86-64", "--bin-dir", "."},
      {"verify", "--target", "nonesuch"},
  };
  const fs::path out = folder_ / "out";
  for (const auto& arguments : cases) {
    std::vector<std::string> full = arguments;
    // compare and verify are given without --output. The other cases get a folder, so that its
    // absence afterwards proves something.
    if (arguments[0] != "compare" && arguments[0] != "verify") {
      full.insert(full.end(), {"--output", out.string()});
    }
    const loopwalk::ProcessResult run = run_driver(full);
    ASSERT_TRUE(run.started) << run.start_error;
    EXPECT_TRUE(run.exited && run.exit_status == 2) << arguments[0] << ": " << run.exit_status;
    // Every line a diagnostic of the driver.
    std::istringstream lines(run.err);
    for (std::string line; std::getline(lines, line);) {
      EXPECT_TRUE(line.starts_with("loopwalk: ")) << run.err;
    }
    // Also fails when nothing was printed, which the loop above would let pass because it has no
    // line to look at.
    EXPECT_TRUE(run.err.ends_with("\n")) << run.err;
    EXPECT_FALSE(fs::exists(out)) << arguments[0];
  }
}

// The fake program reports its own affinity as the kernel sees it, and that is compared with what
// the settings and the console claim.
TEST_F(Driver, PinsEveryRunToOneProcessorUnlessToldNotToAndRecordsIt) {
  // A fake program that tells, on standard error, where it may run: its row
  // fails, and the reason quotes it.
  const fs::path spy = folder_ / "spy";
  std::ofstream(spy) << "#!/bin/sh\ngrep Cpus_allowed_list /proc/self/status >&2\n";
  fs::permissions(spy, fs::perms::owner_all);
  // The processors this test may use, which the driver inherits. The default is the last of them
  // and --pin is given the first; with one processor allowed both are the same and the cases still
  // hold.
  const std::vector<int> allowed = loopwalk::allowed_processors();
  const std::string first = std::to_string(allowed.front());
  const std::string last = std::to_string(allowed.back());
  struct Case {
    std::vector<std::string> flags;
    nlohmann::json recorded;    // settings.pinned_cpu
    std::string may_run_on;     // the spy's Cpus_allowed_list
    std::string machine_line;   // the end of the Machine: line
  };
  const std::vector<Case> cases{
      {{}, allowed.back(), last, "; every run on processor " + last + "\n"},
      {{"--pin", first}, allowed.front(), first, "; every run on processor " + first + "\n"},
      {{"--no-pin"}, nullptr, loopwalk::processor_list(allowed), "; runs not pinned to a processor\n"},
  };
  const fs::path out = folder_ / "out";
  // Made once outside the loop, because linking the same name again would throw.
  const fs::path bin = programs({{"ratiosum", spy}});
  for (const Case& pinning : cases) {
    std::vector<std::string> arguments{"--bin-dir", bin.string(), "-p", "ratiosum",
                                       "--runs", "1", "--output", out.string(), "--no-plot"};
    arguments.insert(arguments.end(), pinning.flags.begin(), pinning.flags.end());
    const loopwalk::ProcessResult run = run_driver(arguments);
    // Writing to standard error fails the row, so status 1 is the expected end here, and the
    // reason carries the list back to the test.
    ASSERT_TRUE(run.exited && run.exit_status == 1) << run.out << run.err;
    const nlohmann::json json = json_of(out / "suite.json");
    // The nullptr of the unpinned case becomes a JSON null, so the setting has to be null there
    // and a number in the others.
    EXPECT_EQ(json["settings"]["pinned_cpu"], pinning.recorded);
    // The tab that grep prints appears in the reason as a backslash and a t, since control
    // characters are escaped.
    EXPECT_EQ(json["rows"][0]["reason"],
              "warm-up: wrote to standard error: \"Cpus_allowed_list:\\t" + pinning.may_run_on + "\"");
    EXPECT_NE(unwrapped(run.out).find(pinning.machine_line), std::string::npos) << run.out;
  }
}

// Looks at suite.json from inside the run, through one of the timed programs, to show that a run
// cut off later would still leave readable results.
TEST_F(Driver, SavesTheResultsAfterEveryRoundMarkedIncomplete) {
  const fs::path out = folder_ / "out";
  const fs::path seen = folder_ / "seen.json";
  // maskreal-direct keeps a copy of the results as they stand whenever it
  // runs, then runs as itself; its last copy is from its run in round 2.
  const fs::path spy = folder_ / "spy";
  // On the early runs there is no file to copy yet, so that error is thrown away; on standard
  // error it would fail the row. The script does not touch standard input, so the real program
  // still reads its order.
  std::ofstream(spy) << "#!/bin/sh\ncp " << (out / "suite.json") << ' ' << seen << " 2>/dev/null\nexec "
                     << real("maskreal-direct") << '\n';
  fs::permissions(spy, fs::perms::owner_all);
  const fs::path bin = programs({{"real-direct", real("real-direct")}, {"maskreal-direct", spy}});
  const loopwalk::ProcessResult run = run_driver({"--bin-dir", bin.string(), "-p", "real-direct,maskreal-direct", "-n",
                                               "5", "--runs", "2", "--output", out.string(), "--no-plot"});
  ASSERT_TRUE(run.exited && run.exit_status == 0) << run.out << run.err;
  const nlohmann::json during = json_of(seen);
  ASSERT_FALSE(during.is_discarded());
  EXPECT_EQ(during["status"], "incomplete");
  // Two programs at order 5 and at 0. Each has one sample, because the copy was made during round
  // 2, when only round 1 had been saved.
  ASSERT_EQ(during["rows"].size(), 4U);
  for (const nlohmann::json& row : during["rows"]) {
    EXPECT_EQ(row["samples"].size(), 1U) << row.dump();
  }
  const nlohmann::json after = json_of(out / "suite.json");
  EXPECT_EQ(after["status"], "complete");
  for (const nlohmann::json& row : after["rows"]) {
    // The finished file holds both rounds, so the saved state was replaced and not left at the
    // first.
    EXPECT_EQ(row["samples"].size(), 2U) << row.dump();
  }
}

// Starts the driver without waiting for it, so that the test can signal it.
class RunningDriver {
public:
  // `path_first`, when given, goes first on the driver's PATH.
  RunningDriver(const std::vector<std::string>& arguments, const fs::path& folder, const fs::path& path_first = {})
      : out_(folder / "driver.out"), err_(folder / "driver.err") {
    // Used both as the file to start and as argv[0].
    const std::string path = testing_support::program_path("loopwalk").string();
    std::vector<std::string> all{path};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of `all`, so that vector must not change from here until
    // the program has been started. The list ends with a null pointer, as posix_spawn requires.
    argv.reserve(all.size() + 1);
    for (std::string& argument : all) {
      argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    // Standard output and error go to files and not to pipes, so the driver cannot block on a full
    // pipe while the test waits for it, and err() can be read at any moment.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Works on a copy of the environment, so the test's own PATH stays as it is.
    std::vector<std::string> variables;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      variables.emplace_back(*variable);
      if (!path_first.empty() && variables.back().starts_with("PATH=")) {
        // Inserted right after the equals sign: "PATH=/usr/bin" becomes "PATH=/x:/usr/bin", so a
        // program in /x is found before the installed one.
        variables.back().insert(std::string_view("PATH=").size(), path_first.string() + ':');
      }
    }
    std::vector<char*> envp;
    envp.reserve(variables.size() + 1);
    for (std::string& variable : variables) {
      envp.push_back(variable.data());
    }
    envp.push_back(nullptr);
    // posix_spawn returns 0 on success and an error number otherwise. pid_ means something only in
    // the first case, which is why started_ guards its use.
    started_ = ::posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
  }
  // A copy would hold the same process id, and both objects would kill and reap it.
  RunningDriver(const RunningDriver&) = delete;
  RunningDriver& operator=(const RunningDriver&) = delete;
  // An assertion that fails leaves the test early, before wait(). The driver is then killed and
  // reaped here, so it does not run on or stay as a zombie.
  ~RunningDriver() {
    if (started_ && !waited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  bool started() const { return started_; }
  // To be called once started() is true and before wait(). With pid_ still 0 the signal would go
  // to the test's own process group, and after the wait the number may belong to another process.
  void signal(int number) const { ::kill(pid_, number); }

  // The wait status.
  int wait() {
    // Blocks without a limit until the driver ends. The result is the raw wait status, to be taken
    // apart with WIFEXITED and WEXITSTATUS.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    // Tells the destructor that the process is already reaped.
    waited_ = true;
    return status;
  }
  std::string err() const { return text_of(err_); }

private:
  fs::path out_;
  fs::path err_;
  // Set by posix_spawn; 0 means that no process has been started.
  pid_t pid_ = 0;
  bool started_ = false;
  bool waited_ = false;
};

// Waits up to ten seconds for a file to hold `lines` lines.
bool wait_for_lines(const fs::path& path, std::size_t lines) {
  // 1000 tries with 10 ms between them make up the ten seconds. The whole file is read again each
  // time, as other processes are still adding to it.
  for (int tries = 0; tries < 1000; ++tries) {
    const std::string text = text_of(path);
    // Counts line ends, so a line that is only partly written does not count yet.
    if (static_cast<std::size_t>(std::ranges::count(text, '\n')) >= lines) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Whether the process has ended, within two seconds: it no longer exists, or
// it is a zombie that only waits for its new parent to reap it.
bool gone(pid_t pid) {
  for (int tries = 0; tries < 200; ++tries) {
    const std::string stat = text_of("/proc/" + std::to_string(pid) + "/stat");
    // In /proc/PID/stat the state follows the program's name, which stands in parentheses and may
    // hold some itself. The last closing one is therefore the end of the name.
    const std::size_t name_end = stat.rfind(')');
    // No parenthesis at all means that the file could not be read because the process is gone. The
    // three characters ") Z" mark a zombie.
    if (name_end == std::string::npos || stat.compare(name_end, 3, ") Z") == 0) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST_F(Driver, ATerminationSignalEndsEveryChildAndKeepsTheResults) {
  // A program that says who it is, starts a child of its own, and waits.
  const fs::path pids = folder_ / "pids";
  const fs::path sleeper = folder_ / "sleeper";
  // `$$` is the script's own id and `$!` that of the sleep it started, so each running program
  // adds two lines to the log. `wait` keeps the script alive as long as its child.
  std::ofstream(sleeper) << "#!/bin/sh\nsleep 300 &\necho $$ >> " << pids << "\necho $! >> " << pids
                         << "\nwait\n";
  fs::permissions(sleeper, fs::perms::owner_all);
  const fs::path bin = programs({{"real-direct", real("real-direct")}, {"charmatch-direct", sleeper}});
  const fs::path out = folder_ / "out";
  struct Case {
    int signal_number;
    std::vector<std::string> arguments;
    // With -j 4 verify has four programs running at once, so eight ids are awaited. The other
    // commands run one at a time and need two.
    std::size_t children; // programs running at once when the signal comes
  };
  const std::vector<Case> cases{
      {SIGINT, {"-p", "real-direct,charmatch-direct", "-n", "100", "--output", out.string(), "--no-plot"}, 1},
      {SIGTERM, {"-p", "real-direct,charmatch-direct", "-n", "100", "--output", out.string(), "--no-plot"}, 1},
      {SIGHUP, {"verify", "-p", "charmatch-direct", "-n", "1,2,3,4,5,6", "-j", "4"}, 4},
      {SIGINT, {"counters", "-p", "real-direct,charmatch-direct", "-n", "100", "-j", "1", "-o", out.string(),
                "--no-plot"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal_number);
    // Ids left from the case before would let the wait below end too early, and an old suite.json
    // could pass for the new one.
    fs::remove(pids);
    fs::remove_all(out);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.end(), {"--bin-dir", bin.string()});
    RunningDriver driver(arguments, folder_);
    ASSERT_TRUE(driver.started());
    // Signals only after every program and its child have written their ids, so that each process
    // there is to clean up is known.
    ASSERT_TRUE(wait_for_lines(pids, 2 * c.children)) << driver.err();
    driver.signal(c.signal_number);
    const int status = driver.wait();
    // 130 for SIGINT, 143 for SIGTERM and 129 for SIGHUP. WIFEXITED asks for an exit of its own,
    // not a death by the signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal_number)
        << status << '\n' << driver.err();
    std::istringstream lines(text_of(pids));
    // Both the programs and the children they started have to be gone, so ending only the direct
    // children is not enough.
    for (pid_t pid = 0; lines >> pid;) {
      EXPECT_TRUE(gone(pid)) << "process " << pid << " is left behind";
    }
    // counters and timed runs leave a file that says the run was interrupted, each in a format of
    // its own. verify is checked on its exit and its processes alone.
    if (c.arguments[0] == "counters") {
      // Still simulating the programs' start-up, so no row was counted.
      const nlohmann::json json = json_of(out / "counters.json");
      EXPECT_EQ(json["status"], "interrupted");
      ASSERT_EQ(json["rows"].size(), 2U);
      EXPECT_EQ(json["rows"][1]["check"], "interrupted");
    } else if (c.arguments[0] != "verify") {
      const loopwalk::Results results = loopwalk::load_results(out / "suite.json");
      EXPECT_EQ(results.completion, loopwalk::Completion::interrupted);
      ASSERT_EQ(results.rows.size(), 2U);
      // Warmed up but never counted: unfinished, not a measured row.
      EXPECT_EQ(results.rows[0].verdict, loopwalk::Verdict::interrupted);
      EXPECT_TRUE(results.rows[0].reason.starts_with("unfinished: interrupted by signal")) << results.rows[0].reason;
      EXPECT_EQ(results.rows[1].verdict, loopwalk::Verdict::interrupted);
    }
  }
}

// The commands that read files stop on a signal whatever they wait for: here
// a FIFO whose writer sends nothing.
TEST_F(Driver, TheReadingCommandsStopOnASignalWhileTheirInputHangs) {
  const fs::path fifo = folder_ / "input.json";
  // Opening a FIFO to read blocks until a writer opens it, and reading blocks while the writer
  // stays silent: an input that hangs without any need for timing.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    int signal_number;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases{
      {SIGTERM, {"compare", fifo.string(), "other.json"}},
      {SIGINT, {"export", "--format", "gbench", fifo.string()}},
      {SIGHUP, {"history", "--db", (folder_ / "h.sqlite").string(), "--add", fifo.string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    RunningDriver driver(c.arguments, folder_);
    ASSERT_TRUE(driver.started());
    // A writer can open the FIFO once the driver holds it open to read.
    int writer = -1;
    for (int tries = 0; tries < 1000 && writer < 0; ++tries) {
      // Without blocking, opening a FIFO to write fails as long as nobody has it open to read.
      // Success therefore shows that the driver has reached its input.
      writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    // Without a writer the signal would not meet the driver in the state this test is about.
    ASSERT_GE(writer, 0) << driver.err();
    driver.signal(c.signal_number);
    // The writer is closed only after the wait. Closing it earlier would give the driver an end of
    // file, and it could stop for that reason.
    const int status = driver.wait();
    ::close(writer);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal_number) << status << '\n' << driver.err();
  }
}

// The commands that end at once on a signal still end gnuplot and leave no
// temporary picture behind: here gnuplot hangs while it draws.
TEST_F(Driver, APlotStoppedByASignalLeavesNoFileBehind) {
  const fs::path run_folder = folder_ / "run";
  const fs::path history = folder_ / "history.sqlite";
  // Makes what the commands below need, a results file and a history with a run in it. It uses the
  // usual PATH and draws nothing itself.
  const loopwalk::ProcessResult run = run_driver({"-p", "real-direct", "-n", "5,10", "--runs", "1", "--output",
                                                  run_folder.string(), "--no-plot", "--db", history.string()});
  ASSERT_TRUE(run.exited && run.exit_status == 0) << run.err;
  const fs::path bin = folder_ / "hanging-gnuplot";
  fs::create_directories(bin);
  const fs::path pids = folder_ / "gnuplot.pids";
  // `exec` keeps the process id, so the id written to the log is that of the sleep which hangs in
  // gnuplot's place.
  std::ofstream(bin / "gnuplot") << "#!/bin/sh\necho $$ >> " << pids << "\nexec sleep 300\n";
  fs::permissions(bin / "gnuplot", fs::perms::owner_all);
  const fs::path plots = folder_ / "plots";
  const std::string results = (run_folder / "suite.json").string();
  struct Case {
    int signal_number;
    std::vector<std::string> arguments;
  };
  const std::vector<Case> cases{
      {SIGINT, {"compare", results, results, "--plot", plots.string()}},
      {SIGTERM, {"history", "--db", history.string(), "-p", "real-direct", "-n", "10", "--plot", plots.string()}},
      {SIGHUP, {"compare", results, results, "--plot", plots.string()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0] + ' ' + std::to_string(c.signal_number));
    fs::remove(pids);
    fs::remove_all(plots);
    // Passes the folder with the fake gnuplot, which goes first on the PATH of this driver alone.
    RunningDriver driver(c.arguments, folder_, bin);
    ASSERT_TRUE(driver.started());
    // The id in the file shows that gnuplot has been started, so the signal arrives in the middle
    // of the drawing.
    ASSERT_TRUE(wait_for_lines(pids, 1)) << driver.err();
    driver.signal(c.signal_number);
    const int status = driver.wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal_number) << status << '\n' << driver.err();
    EXPECT_TRUE(gone(std::stoi(text_of(pids)))) << "gnuplot is left behind";
    for (const auto& entry : fs::directory_iterator(plots)) {
      // A name with a leading dot marks a temporary picture that has not yet taken its final name.
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
  }
}

TEST_F(Driver, RunsIntoOneFolderAtOnceLeaveWholeFiles) {
  const fs::path out = folder_ / "out";
  std::vector<std::unique_ptr<RunningDriver>> drivers;
  for (int run = 0; run < 6; ++run) {
    // RunningDriver writes driver.out and driver.err into the folder it is given, so each of the
    // six needs its own.
    const fs::path own = folder_ / ("driver" + std::to_string(run));
    fs::create_directories(own);
    // Held by pointer because a RunningDriver can be neither copied nor moved, which a vector of
    // the objects themselves would require when it grows.
    drivers.push_back(std::make_unique<RunningDriver>(
        std::vector<std::string>{"-p", "bool", "-n", "5,6,7", "--runs", "1", "--output", out.string(), "--db",
                                 (folder_ / "history.sqlite").string()},
        own));
  }
  // All six were started before the first wait, so they share the output folder and the history
  // while they run.
  for (const auto& driver : drivers) {
    const int status = driver->wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << '\n' << driver->err();
  }
  // A file mixed from two writers would not load or would not be complete, whichever of the six
  // wrote it last.
  const loopwalk::Results results = loopwalk::load_results(out / "suite.json");
  EXPECT_EQ(results.completion, loopwalk::Completion::complete);
  EXPECT_EQ(csv_rows(out / "suite.csv").size(), 16U); // 12 rows and 4 start-up rows
  // All six recorded their run in the one history.
  EXPECT_EQ(loopwalk::History(folder_ / "history.sqlite").run_count(), 6);
  for (const auto& entry : fs::directory_iterator(out)) {
    // No temporary file of any of the six may be left in the shared folder.
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

TEST_F(Driver, ARunRemovesTheFilesOfAnEarlierRunFromItsFolder) {
  const fs::path out = folder_ / "out";
  fs::create_directories(out);
  for (const char* name : {"suite.json", "suite.csv", "report.html", "times.dat", "times.gp", "times.svg",
                           "times.png", "steps.svg", "steps.png", "notes.txt"}) {
    // Every file gets the same short text, so that one which survives can be told from one which
    // was written anew.
    std::ofstream(out / name) << "from an earlier run\n";
  }
  const loopwalk::ProcessResult run =
      run_driver({"-p", "ratiosum", "--runs", "1", "--output", out.string(), "--no-plot"});
  ASSERT_TRUE(run.exited && run.exit_status == 0) << run.out << run.err;
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(out)) {
    left.insert(entry.path().filename().string());
  }
  // Pictures and plot data of the earlier run would no longer match the new results, so they go,
  // while notes.txt is not a file of the driver's and stays. With --no-plot no new ones take their
  // place.
  EXPECT_EQ(left, (std::set<std::string>{"suite.json", "suite.csv", "report.html", "notes.txt"}));
  EXPECT_EQ(json_of(out / "suite.json")["rows"].size(), 1U);
  std::ostringstream page;
  page << std::ifstream(out / "report.html").rdbuf();
  // report.html exists before and after the run, so its name proves nothing and its beginning has
  // to be looked at.
  EXPECT_TRUE(page.str().starts_with("<!DOCTYPE html>")) << "the earlier run's report was left";
}

TEST_F(Driver, AFileSizeLimitGivesADiagnosticAndNoPartFile) {
  struct Case {
    // Handed to `ulimit -f` as it stands, which counts in the shell's own blocks. With dash's 512
    // bytes, 36 comes to 18,432 bytes: above the report's 14 KB and below the 22 KB of steps.png.
    const char* limit_kib;
    std::vector<std::string> arguments;
    std::string diagnostic;
    std::set<std::string> files; // what the folder holds afterwards
  };
  // Shared by all the cases and not emptied between them. The cases that expect no files therefore
  // have to come before the one that leaves some.
  const fs::path out = folder_ / "out";
  // Each block copies the programs it runs, which a limit below a program's
  // size stops before anything is timed; programs that are short scripts
  // starting the real ones are copied under any limit here.
  fs::create_directories(folder_ / "scripts");
  std::map<std::string, fs::path> links;
  for (const std::string name : {"ratiosum", "real-direct"}) {
    links[name] = folder_ / "scripts" / name;
    // `exec` passes standard input and the exit status straight through, so the short script
    // behaves as the real program does.
    std::ofstream(links[name]) << "#!/bin/sh\nexec " << real(name) << '\n';
    fs::permissions(links[name], fs::perms::owner_all);
  }
  const std::string scripts = programs(links).string();
  const std::vector<Case> cases{
      {"1", {"-p", "ratiosum", "--runs", "1", "--no-history"},
       "loopwalk: cannot copy " + real("ratiosum").string() + " into ", {}},
      {"1", {"-p", "ratiosum", "--runs", "1", "--no-history", "--bin-dir", scripts},
       "loopwalk: cannot write " + (out / "suite.json").string() + ": File too large\n", {}},
      // The results and the report (some 14 KB without pictures) fit in 36
      // of dash's 512-byte blocks, the pictures (steps.png some 22 KB) do not. They have their points only where the net time is
      // clearly above 0, which one run at 100 is not always on a busy machine
      // (a slow start-up run takes it all); at 250 it is 20 times the start-up.
      {"36", {"-p", "real-direct", "-n", "100,250", "--runs", "1", "--no-history", "--bin-dir", scripts},
       "loopwalk: the plot was not drawn: gnuplot ",
       {"suite.json", "suite.csv", "report.html", "times.dat", "times.gp"}},
  };
  for (const Case& c : cases) {
    // The case of the pictures needs gnuplot to fail at writing them, so it is passed over where
    // gnuplot is not installed.
    if (c.files.contains("times.dat") && !loopwalk::find_in_path("gnuplot")) {
      continue;
    }
    loopwalk::ProcessOptions options;
    // The first argument after the script becomes $0, here the driver, and the rest become "$@".
    // The limit set by the shell stays in force across `exec`, and the status seen is the driver's
    // own.
    options.arguments = {"-c", std::string("ulimit -f ") + c.limit_kib + R"(; exec "$0" "$@")",
                         testing_support::program_path("loopwalk").string(), "--output", out.string()};
    options.arguments.insert(options.arguments.end(), c.arguments.begin(), c.arguments.end());
    options.timeout = std::chrono::minutes(2);
    const loopwalk::ProcessResult run = loopwalk::run_process("/bin/sh", options);
    ASSERT_TRUE(run.started) << run.start_error;
    // A write past the limit raises SIGXFSZ, which ends a process by default. An exit with 2 shows
    // that the driver met the limit as a failed write and could report it.
    EXPECT_TRUE(run.exited && run.exit_status == 2) << run.exit_status << ' ' << run.signal << '\n' << run.err;
    EXPECT_NE(run.err.find(c.diagnostic), std::string::npos) << run.err;
    // No file cut short, no temporary file left, and no picture listed.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(out)) {
      left.insert(entry.path().filename().string());
    }
    EXPECT_EQ(left, c.files) << c.limit_kib;
    EXPECT_EQ(run.out.find("times.svg"), std::string::npos) << run.out;
    if (!c.files.empty()) {
      // When the pictures fail, the results were already saved whole and keep their status.
      EXPECT_EQ(json_of(out / "suite.json")["status"], "complete");
    }
  }
}

// Without the file descriptors to start a program, no row is at fault: each
// command that runs programs ends with 2 and one diagnostic, and a timed run
// records nothing.
TEST_F(Driver, ADriverThatCannotStartProgramsEndsWithOneDiagnostic) {
  const fs::path history = folder_ / "history.sqlite";
  std::vector<std::vector<std::string>> commands{
      {"-p", "real-direct", "-n", "10,20", "-k", "1", "--no-plot", "--output", (folder_ / "out").string(), "--db",
       history.string()},
      {"verify", "-p", "real-direct", "-n", "10,20", "-j", "2"},
  };
#ifndef LOOPWALK_SANITIZED
  // Sanitized programs cannot run under the simulator, which counters refuses first.
  commands.push_back({"counters", "-p", "real-direct", "-n", "10", "--no-plot", "--output", (folder_ / "counted").string()});
#endif
  for (const std::vector<std::string>& command : commands) {
    loopwalk::ProcessOptions options;
    // Twelve descriptors are enough for the driver itself to start, but not for the pipes of a
    // program it wants to run.
    options.arguments = {"-c", R"(ulimit -n 12; exec "$0" "$@")", testing_support::program_path("loopwalk").string()};
    options.arguments.insert(options.arguments.end(), command.begin(), command.end());
    const loopwalk::ProcessResult run = loopwalk::run_process("/bin/sh", options);
    EXPECT_TRUE(run.exited && run.exit_status == 2) << command[0] << ": " << run.exit_status << '\n' << run.err;
    const std::string diagnostic = "loopwalk: cannot run the programs: cannot create pipes: Too many open files\n";
    EXPECT_TRUE(run.err.ends_with(diagnostic)) << command[0] << ":\n" << run.err;
    // The first "loopwalk: " in the text has to be the one that begins the final diagnostic, so no
    // other came before it. Progress lines without that prefix may precede it.
    EXPECT_EQ(run.err.find("loopwalk: "), run.err.size() - diagnostic.size()) << "one diagnostic:\n" << run.err;
  }
  // The run may have created the history or not, but no run may be recorded in it. It is opened
  // for reading, so the check itself changes nothing.
  EXPECT_TRUE(!fs::exists(history) || loopwalk::History(history, loopwalk::HistoryAccess::read).run_count() == 0);
}

// `help` and `help NAME` print what --help prints, not the help of help.
TEST_F(Driver, HelpSubcommandPrintsTheHelpOfWhatItNames) {
  // Each pair holds a command and the one whose output it must match to the byte.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases{
      {{"help"}, {"--help"}},
      {{"help", "history"}, {"history", "--help"}},
      {{"help", "compare"}, {"compare", "--help"}},
  };
  for (const auto& [asked, flag] : cases) {
    const loopwalk::ProcessResult help = run_driver(asked);
    const loopwalk::ProcessResult expected = run_driver(flag);
    EXPECT_TRUE(help.exited && help.exit_status == 0) << asked.back() << ": " << help.err;
    EXPECT_EQ(help.out, expected.out) << asked.back();
  }
}

TEST_F(Driver, OutputThatCannotBeWrittenIsAFailure) {
  const fs::path out = folder_ / "out";
  const fs::path results = out / "suite.json";
  // Supplies the results files that compare reads below, while standard output still works.
  const loopwalk::ProcessResult first =
      run_driver({"-p", "ratiosum", "--runs", "1", "--output", out.string(), "--no-plot"});
  ASSERT_TRUE(first.exited && first.exit_status == 0) << first.err;
  const std::vector<std::vector<std::string>> commands{
      {"-p", "ratiosum", "--runs", "1", "--output", out.string(), "--no-plot"},
      {"compare", results.string(), results.string()},
      {"verify", "-p", "real-direct", "-n", "1,2"},
      {"--help"},
      {"help", "compare"},
      {"--version"},
  };
  const fs::path driver = testing_support::program_path("loopwalk");
  // For output that fails with an error: status 2 and a diagnostic that names standard output.
  const auto refused = [](const loopwalk::ProcessResult& run, const std::string& what) {
    EXPECT_TRUE(run.exited && run.exit_status == 2) << what << ": " << run.exit_status << ' ' << run.signal;
    EXPECT_NE(run.err.find("loopwalk: cannot write to standard output"), std::string::npos)
        << what << ": " << run.err;
  };
  // Through a shell: standard output closed, or a pipe whose reader has
  // gone before the driver writes; the shell reports the driver's status.
  const auto through_shell = [&](const std::string& script, const std::vector<std::string>& arguments) {
    // The driver becomes $0 of the script and its arguments "$@", so no argument has to be quoted
    // for the shell.
    loopwalk::ProcessOptions options;
    options.arguments = {"-c", script, driver.string()};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    options.timeout = std::chrono::minutes(2);
    return loopwalk::run_process("/bin/sh", options);
  };
  for (const auto& arguments : commands) {
    loopwalk::ProcessOptions full;
    full.arguments = arguments;
    full.sink = loopwalk::OutputSink::file;
    // /dev/full opens like any other file, but each write to it fails as if the disk were full.
    // That error can show up as late as the flush at the end.
    full.output_file = "/dev/full";
    full.timeout = std::chrono::minutes(2);
    refused(loopwalk::run_process(driver, full), arguments[0] + " on /dev/full");

    // `>&-` starts the driver with no standard output at all. What it says about that may differ,
    // so only its prefix and the status are checked.
    const loopwalk::ProcessResult closed = through_shell(R"(exec "$0" "$@" >&-)", arguments);
    EXPECT_TRUE(closed.exited && closed.exit_status == 2) << arguments[0] << " closed: " << closed.exit_status;
    EXPECT_TRUE(closed.err.starts_with("loopwalk: ")) << arguments[0] << " closed: " << closed.err;

    // `:` ends at once and the short sleep gives it time to, so the pipe has no reader when the
    // driver writes. The status of a pipeline is that of its last command, so the driver's own is
    // echoed on standard error.
    const loopwalk::ProcessResult piped =
        through_shell(R"({ sleep 0.2; "$0" "$@"; echo "status $?" >&2; } | :)", arguments);
    EXPECT_EQ(piped.err.find("loopwalk: cannot write"), std::string::npos)
        << arguments[0] << " into a closed pipe ends quietly: " << piped.err;
    EXPECT_TRUE(piped.err.ends_with("status 2\n")) << arguments[0] << " into a closed pipe: " << piped.err;
  }
  // The results of the runs that could not print their table are whole.
  EXPECT_EQ(json_of(results)["status"], "complete");
}

TEST_F(Driver, ComparesTwoResultsFiles) {
  const fs::path a = folder_ / "a";
  const fs::path b = folder_ / "b";
  // Both runs select the same programs and orders, so every row has a partner and "only in" must
  // not appear.
  for (const fs::path& out : {a, b}) {
    const loopwalk::ProcessResult run = run_driver({"--programs", "bool", "--orders", "30", "--runs",
                                                 "1", "--output", out.string(), "--no-plot"});
    ASSERT_TRUE(run.exited && run.exit_status == 0) << run.out << run.err;
  }
  const loopwalk::ProcessResult compare =
      run_driver({"compare", (a / "suite.json").string(), (b / "suite.json").string()});
  ASSERT_TRUE(compare.exited && compare.exit_status == 0) << compare.err;
  for (const char* program : {"boolprod-direct", "boolprod-flipped", "boolprod-sweep",
                              "boolprod-wide"}) {
    EXPECT_NE(compare.out.find(std::string(program)), std::string::npos) << compare.out;
  }
  EXPECT_EQ(compare.out.find("only in"), std::string::npos) << compare.out;

  const loopwalk::ProcessResult missing =
      run_driver({"compare", (a / "suite.json").string(), (folder_ / "none.json").string()});
  // A file that cannot be read ends the command with 2, and the message names the file.
  EXPECT_TRUE(missing.exited && missing.exit_status == 2);
  EXPECT_NE(missing.err.find("none.json: cannot be read"), std::string::npos) << missing.err;

  // An order that is not a 32-bit integer matches no order: the file is refused.
  nlohmann::json changed = json_of(b / "suite.json");
  // The first row, which the diagnostic counts from one and calls row 1. The rest of the file
  // stays valid, so the order alone is to blame.
  changed["rows"][0]["order"] = 30.5;
  std::ofstream(b / "suite.json") << changed.dump();
  const loopwalk::ProcessResult fractional =
      run_driver({"compare", (a / "suite.json").string(), (b / "suite.json").string()});
  EXPECT_TRUE(fractional.exited && fractional.exit_status == 2);
  EXPECT_EQ(fractional.err, "loopwalk: " + (b / "suite.json").string() + ": row 1: \"order\" is not an integer\n");
}

// Two folders of programs timed in one run: B's real-direct does the real
// work, then burns processor time in the shell, a build plainly slower; a
// program that prints the wrong record fails its row in either build.
TEST_F(Driver, ComparesTwoBuildsInOneRunFromAdjacentPairs) {
  // The `programs` helper of the fixture has one fixed folder, and this test needs several side by
  // side, each under its own name.
  const auto folder_of = [&](const std::string& name, const std::map<std::string, fs::path>& links) {
    fs::path bin = folder_ / name;
    fs::create_directories(bin);
    for (const auto& [program, target] : links) {
      fs::create_symlink(target, bin / program);
    }
    return bin;
  };
  const fs::path slow_script = folder_ / "slow-real-direct";
  // The real program reads the order and prints the record first, and `|| exit` passes on its
  // status if it fails. The 2000 turns of the loop then cost time without changing the output.
  std::ofstream(slow_script) << "#!/bin/sh\n\"" << real("real-direct").string()
                             << "\" || exit\ni=0; while [ $i -lt 2000 ]; do i=$((i+1)); done\n";
  fs::permissions(slow_script, fs::perms::owner_all);
  // The base, A in every comparison below. `slow` differs from it in real-direct and `wrong` in
  // charmatch-sweep, so in each the other program shows that an unchanged one is not blamed.
  const fs::path a = folder_of("a", {{"real-direct", real("real-direct")}, {"charmatch-sweep", real("charmatch-sweep")}});
  const fs::path slow = folder_of("slow", {{"real-direct", slow_script}, {"charmatch-sweep", real("charmatch-sweep")}});
  const fs::path wrong =
      folder_of("wrong", {{"real-direct", real("real-direct")}, {"charmatch-sweep", fixture("fixture_wrong_record")}});
  // The base goes first, then the other folders, which get the labels B, C and so on in that
  // order. Every comparison has the same programs at the same order, and `more` adds the options
  // of one case.
  const auto compared_with = [&](const std::vector<fs::path>& others, const std::string& out,
                                  std::vector<std::string> more) {
    std::vector<std::string> arguments{"compare", "--run", a.string()};
    for (const fs::path& other : others) {
      arguments.push_back(other.string());
    }
    for (const char* argument : {"-p", "real-direct,charmatch-sweep", "-n", "10", "-o"}) {
      arguments.emplace_back(argument);
    }
    arguments.push_back((folder_ / out).string());
    arguments.insert(arguments.end(), more.begin(), more.end());
    return run_driver(arguments);
  };
  const auto compared = [&](const fs::path& b, const std::string& out, std::vector<std::string> more) {
    return compared_with({b}, out, std::move(more));
  };

  const fs::path plot = folder_ / "slower-plot";
  const loopwalk::ProcessResult slower =
      compared(slow, "slower", {"--threshold", "5", "--plot", plot.string()});
  // Status 1 is the answer to a build that is slower by more than the threshold, not a sign that
  // the command failed.
  EXPECT_TRUE(slower.exited && slower.exit_status == 1) << slower.out << slower.err;
  EXPECT_NE(slower.out.find("Slower than A by more than 5 %:\n  B: real-direct 10 at "), std::string::npos)
      << slower.out;
  // The start-up is slower as well, because the loop runs at order 0 too. It is marked in the
  // table but does not belong in the list of rows that decide the status.
  EXPECT_EQ(slower.out.find("B: real-direct 0 at"), std::string::npos) << "a start-up informs:\n" << slower.out;
  EXPECT_NE(slower.out.find("slower (start-up)"), std::string::npos) << slower.out;
  EXPECT_NE(slower.out.find("B cpu ms B/A cpu 95 % interval     net change"), std::string::npos) << slower.out;
  EXPECT_EQ(slower.out.find("B: charmatch-sweep 10 at"), std::string::npos) << slower.out;
  if (loopwalk::find_in_path("gnuplot")) {
    EXPECT_TRUE(fs::exists(plot / "compare.svg")) << slower.err;
  }
  const nlohmann::json run = json_of(folder_ / "slower" / "builds.json");
  ASSERT_TRUE(run.is_object()) << text_of(folder_ / "slower" / "builds.json");
  EXPECT_EQ(run["kind"], "paired builds");
  EXPECT_EQ(run["format"], 5);
  EXPECT_EQ(run["status"], "complete");
  ASSERT_EQ(run["builds"].size(), 2U);
  const nlohmann::json& build_a = run["builds"][0];
  const nlohmann::json& build_b = run["builds"][1];
  EXPECT_EQ(build_a["bin_dir"], a.string());
  EXPECT_EQ(build_b["bin_dir"], slow.string());
  ASSERT_EQ(build_a["programs"].size(), 2U);
  // The programs stand in the order they were asked for, real-direct at 0 and charmatch-sweep at
  // 1. The fingerprint follows the file's contents, so it differs for the first and agrees for the
  // second.
  EXPECT_NE(build_a["programs"][0]["fingerprint"], build_b["programs"][0]["fingerprint"]) << "real-direct differs";
  EXPECT_EQ(build_a["programs"][1]["fingerprint"], build_b["programs"][1]["fingerprint"]) << "charmatch-sweep does not";
  ASSERT_EQ(build_b["rows"].size(), 4U) << "each program at 10 and at 0, its start-up";
  for (const nlohmann::json& row : build_b["rows"]) {
    const nlohmann::json& pairs = row["pairs"];
    EXPECT_GE(pairs.size(), 12U) << row["program"];
    const auto firsts = std::ranges::count_if(pairs, [](const nlohmann::json& pair) { return pair["baseline_first"]; });
    // The count lies strictly between none and all of the pairs, so both builds had their turn at
    // going first.
    EXPECT_GT(firsts, 0) << "A ran first in some pairs";
    EXPECT_LT(static_cast<std::size_t>(firsts), pairs.size()) << "and B in others";
  }

  const loopwalk::ProcessResult failed = compared(wrong, "wrong", {});
  EXPECT_TRUE(failed.exited && failed.exit_status == 1) << failed.out << failed.err;
  const nlohmann::json wrong_run = json_of(folder_ / "wrong" / "builds.json");
  // The second build's last row, charmatch-sweep at order 10. Its name is checked next, so a
  // change in the order of the rows shows up as such.
  const nlohmann::json& wrong_row = wrong_run["builds"][1]["rows"][3];
  EXPECT_EQ(wrong_row["program"], "charmatch-sweep");
  EXPECT_EQ(wrong_row["check"], "failed");
  EXPECT_NE(wrong_row["reason"].get<std::string>().find("wrong record"), std::string::npos) << wrong_row;

  // A folder against itself has no slower row to report, and the note warns that no difference was
  // to be expected.
  const loopwalk::ProcessResult same = compared(a, "same", {});
  EXPECT_TRUE(same.exited && same.exit_status == 0) << same.out << same.err;
  EXPECT_NE(same.out.find("Note: A and B ran the same program files"), std::string::npos) << same.out;

  // Three builds, the base twice: only C's slowed program is marked.
  const loopwalk::ProcessResult three = compared_with({a, slow}, "three", {"--threshold", "5"});
  EXPECT_TRUE(three.exited && three.exit_status == 1) << three.out << three.err;
  EXPECT_NE(three.out.find("  C: real-direct 10 at "), std::string::npos) << three.out;
  EXPECT_EQ(three.out.find("  B: "), std::string::npos) << "B is A again:\n" << three.out;
  EXPECT_NE(three.out.find("Note: A and B ran the same program files"), std::string::npos) << three.out;
  EXPECT_NE(three.out.find(" fastest\n"), std::string::npos) << "the table names each row's fastest build";
  const nlohmann::json three_run = json_of(folder_ / "three" / "builds.json");
  ASSERT_EQ(three_run["builds"].size(), 3U) << three_run;
  EXPECT_EQ(three_run["builds"][2]["label"], "C");
  EXPECT_EQ(three_run["builds"][2]["rows"].size(), 4U);
  // Pairs are kept with the build that is compared, so the base has none.
  EXPECT_EQ(three_run["builds"][0]["rows"][1]["pairs"].size(), 0U) << "the base's rows hold no pairs";

  const loopwalk::ProcessResult absent = compared(folder_ / "none", "absent", {});
  EXPECT_TRUE(absent.exited && absent.exit_status == 2);
  // Compared whole, so that the diagnostic is the only thing printed.
  EXPECT_EQ(absent.err, "loopwalk: --run: " + (folder_ / "none").string() + " is not a folder of programs\n");
  const fs::path empty = folder_of("empty", {});
  const loopwalk::ProcessResult nothing = compared(empty, "nothing", {});
  EXPECT_TRUE(nothing.exited && nothing.exit_status == 2) << nothing.out;
  // An existing folder without the first program is refused too, before a single run, so no
  // builds.json is left.
  EXPECT_EQ(nothing.err, "loopwalk: --run: " + empty.string() +
                             " holds no program real-direct, so it is not a folder of the programs to run\n");
  EXPECT_FALSE(fs::exists(folder_ / "nothing" / "builds.json")) << "refused before any round";
}

// The file of a run of two builds is read by every command that reads results.
TEST_F(Driver, ReadsARunOfTwoBuildsWhereverResultsAreRead) {
  // Both builds are the same folder, since this test is about reading the file and not about a
  // difference in speed.
  const fs::path bin = programs({{"real-direct", real("real-direct")}});
  const fs::path out = folder_ / "pairs";
  const loopwalk::ProcessResult run = run_driver(
      {"compare", "--run", bin.string(), bin.string(), "-p", "real-direct", "-n", "10", "-o", out.string()});
  ASSERT_TRUE(run.exited && run.exit_status == 0) << run.out << run.err;
  const fs::path file = out / "builds.json";

  // Alone, the file is compared within itself, its B against its A, from the stored pairs.
  const loopwalk::ProcessResult again = run_driver({"compare", file.string(), "--threshold", "5"});
  EXPECT_TRUE(again.exited && again.exit_status == 0) << again.err;
  EXPECT_NE(again.out.find("B/A cpu"), std::string::npos) << "compared from its pairs, as the run did:\n" << again.out;
  // Given twice, the file counts as four runs: A and B from the first, C and D from the second.
  // The fourth is thus the second one's build B.
  const loopwalk::ProcessResult against_suite = run_driver({"compare", file.string(), file.string()});
  EXPECT_TRUE(against_suite.exited && against_suite.exit_status == 0) << against_suite.err;
  EXPECT_NE(against_suite.out.find("D: " + file.string() + " B"), std::string::npos)
      << "with others, each build is a run of its own:\n" << against_suite.out;

  const loopwalk::ProcessResult exported = run_driver({"export", "--format", "markdown", file.string()});
  EXPECT_TRUE(exported.exited && exported.exit_status == 0) << exported.err;
  EXPECT_NE(exported.out.find("# loopwalk results: " + file.string() + "\n"), std::string::npos) << exported.out;
  // In a table of both builds the label goes before the program's name, as the two rows would
  // otherwise look alike.
  EXPECT_NE(exported.out.find("| A/real-direct | real | 10 |"), std::string::npos) << exported.out;
  EXPECT_NE(exported.out.find("| B/real-direct | real | 10 |"), std::string::npos) << exported.out;

  const loopwalk::ProcessResult report = run_driver({"report", out.string()});
  EXPECT_TRUE(report.exited && report.exit_status == 0) << report.err;
  EXPECT_NE(text_of(out / "report.html").find("<td>real-direct</td><td>10</td>"), std::string::npos);

  const fs::path history = folder_ / "pairs.sqlite";
  const loopwalk::ProcessResult added = run_driver({"history", "--db", history.string(), "--add", file.string()});
  EXPECT_TRUE(added.exited && added.exit_status == 0) << added.err;
  // One file adds two runs to the history, one for each build and in their order.
  EXPECT_NE(added.out.find("Recorded " + file.string() + " A\nRecorded " + file.string() + " B\n"),
            std::string::npos)
      << added.out;

  nlohmann::json old = json_of(file);
  // Only the format number is changed, so the refusal has to rest on the number and not on
  // contents that fail to parse.
  old["format"] = 1;
  std::ofstream(file) << old.dump();
  const loopwalk::ProcessResult refused = run_driver({"compare", file.string()});
  EXPECT_TRUE(refused.exited && refused.exit_status == 2);
  EXPECT_EQ(refused.err, "loopwalk: " + file.string() +
                             ": a run of builds of format 1, but this loopwalk reads format 5 only: run compare "
                             "--run again\n");
}

TEST_F(Driver, VerifyReportsEachMismatch) {
  const fs::path bin = programs({{"real-direct", real("real-direct")},
                                 {"charmatch-sweep", real("charmatch-sweep")},
                                 {"maskreal-direct", fixture("fixture_wrong_record")}});
  // Orders 1, 2 and 3 for three programs give nine runs. Of the three, charmatch-sweep alone takes
  // 600, since the real family stops below 501, so there are ten.
  const loopwalk::ProcessResult run =
      run_driver({"verify", "--bin-dir", bin.string(), "--programs",
                  "real-direct,charmatch-sweep,maskreal-direct", "--orders", "1,2,3,600", "-j", "3"});
  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_TRUE(run.exited && run.exit_status == 1) << run.out << run.err;
  for (const char* line : {"maskreal-direct 1: wrong record", "maskreal-direct 2: wrong record",
                           "maskreal-direct 3: wrong record",
                           "Verified 10 runs of 3 programs on 3 workers: 3 failed.\n"}) {
    EXPECT_NE(run.out.find(line), std::string::npos) << line << '\n' << run.out;
  }
  // Only mismatches are listed.
  std::istringstream lines(run.out);
  // The seven runs that match leave no line of their own: what is printed is the mismatches and
  // the closing count.
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("maskreal-direct ") || line.starts_with("Verified ")) << line;
  }
}

TEST_F(Driver, VerifyPassesOnTheRealPrograms) {
  // Ten programs at six orders make 60 runs, and ratiosum, which reads no order, adds one: 61 runs
  // of 11 programs.
  const loopwalk::ProcessResult run =
      run_driver({"verify", "--orders", "1,6,11,12,97,500"});
  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_TRUE(run.exited && run.exit_status == 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Verified 61 runs of 11 programs"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("every record is the expected one"), std::string::npos) << run.out;
}

} // namespace
