// The built driver's compare, export and history commands on the results of
// real runs, as a user or a CI job runs them.
#include "driver/cli/values.hpp"
#include "driver/commands/run_output.hpp"
#include "driver/programs/catalog.hpp"
#include "driver/report/counters_json.hpp"
#include "support/programs.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using testing_support::run_driver;

// Parses the whole file at once. A path that cannot be opened gives empty input, which the parser
// reports by throwing, so a missing file ends the calling test with an exception rather than
// yielding an empty object.
nlohmann::json json_of(const fs::path& path) { return nlohmann::json::parse(std::ifstream(path)); }

// Counts newline characters, not pieces of text: "a\nb" has 1 and an empty string 0. The tests
// below expect 1 of a refusal's standard error, so a second diagnostic, or a line break inside a
// path that was echoed raw, makes them fail.
std::size_t lines_in(const std::string& text) {
  return static_cast<std::size_t>(std::ranges::count(text, '\n'));
}

// One timed run of the truth-value family at n = 30, into <folder>/build,
// recorded in <folder>/history.sqlite with --db; and one of three families
// at n = 30 for the comparisons, whose wall times are replaced by fixed ones
// 1 % apart (start-ups from 4 ms, kernels from 10 ms), so that the
// comparisons below do not depend on how loaded the machine was, and written
// again slower: one program's kernel, as a build slower there would have
// written them; every row, as the same build on a machine that slowed down;
// or the process start, in every row.
class Commands : public ::testing::Test {
protected:
  // Runs once, before the first test of the suite, so the two real runs are paid for once and the
  // tests share their files. An ASSERT that fails here returns early and leaves the later files
  // unwritten. The tests treat these files as fixed input; one that damages a results file first
  // writes a copy under another name.
  static void SetUpTestSuite() {
    // Must come first: base_folder() and file() dereference scratch_, which is null until this
    // line.
    scratch_ = new testing_support::ScratchFolder;
    fs::create_directories(base_folder()); // the history's folder, which a run does not make
    // The figures here are what later tests count on: four programs at order 30, with a start-up
    // row for each, make 8 rows, and -k 5 gives each row 5 samples. A change to -p, -n or -k
    // changes the sizes expected of the exports, the orders a history refusal lists and the output
    // expected of the exported command.
    const loopwalk::ProcessResult run =
        run_driver({"-p", "bool", "-n", "30", "-k", "5", "-o", (base_folder() / "build").string(), "--no-plot",
                    "--db", (base_folder() / "history.sqlite").string()});
    ASSERT_TRUE(run.exited && run.exit_status == 0) << run.err;
    const fs::path families = file("families");
    // Recorded in no history, so that the shared database starts with the first run alone and the
    // history test can count on it.
    const loopwalk::ProcessResult three = run_driver(
        {"-p", "bool,char,real", "-n", "30", "-k", "5", "-o", families.string(), "--no-plot", "--no-history"});
    ASSERT_TRUE(three.exited && three.exit_status == 0) << three.err;
    // Each file below is derived from this one run, so the rows, programs and build facts agree
    // and nothing but the wall times differs between the files compared.
    const fs::path source = families / "suite.json";
    write_fixed(source, compared_base(), fixed_seconds);
    write_fixed(source, file("same.json"), fixed_seconds);
    // The kernel rows of boolprod-direct go from 10 ms to 15 ms; its start-up row, order 0, stays
    // at 4 ms. That leaves one row out of twenty changed, at a ratio of 1.5.
    write_fixed(source, file("slower.json"), [](const nlohmann::json& row) {
      return fixed_seconds(row) * (row["program"] == "boolprod-direct" && row["order"] != 0 ? 1.5 : 1.0);
    });
    // Start-ups become 4.8 ms and kernels 12 ms. With the start-up taken off, a kernel goes from
    // 10 - 4 = 6 ms to 12 - 4.8 = 7.2 ms, which is again 1.2, so every kernel moves by the same
    // factor and no single program stands out.
    write_fixed(source, file("moved.json"), [](const nlohmann::json& row) { return fixed_seconds(row) * 1.2; });
    // The process start 0.8 ms slower, in every row.
    write_fixed(source, file("startups.json"), [](const nlohmann::json& row) { return fixed_seconds(row) + 0.0008; });
  }
  // Deleting the folder object here, rather than leaving it to the end of the process, ties its
  // life to the suite's; the null pointer lets a later SetUpTestSuite start afresh, as when the
  // tests are repeated in one process.
  static void TearDownTestSuite() {
    delete scratch_;
    scratch_ = nullptr;
  }

  // Holds the first run and its history side by side: the run in build, the database one level up.
  static fs::path base_folder() { return scratch_->path() / "base"; }
  // The results of the real run, with times as measured: for tests that need genuine samples but
  // must not depend on how long they took.
  static fs::path base() { return base_folder() / "build" / "suite.json"; }
  // The reference for comparisons, with the fixed times; base() would make their outcome depend on
  // the machine's load.
  static fs::path compared_base() { return file("compared-base.json"); }
  // A path in the suite's scratch folder, not created here. The folder is shared by the tests of
  // the suite, so a name used by two of them would be the same file.
  static fs::path file(const char* name) { return scratch_->path() / name; }

private:
  // A start-up of 4 ms, a kernel row of 10 ms.
  static double fixed_seconds(const nlohmann::json& row) { return row["order"] == 0 ? 0.004 : 0.01; }

  // The source's rows with each row's runs from the given time on, 1 % apart.
  static void write_fixed(const fs::path& source, const fs::path& path,
                          const std::function<double(const nlohmann::json& row)>& seconds) {
    // Read anew on each call, so one variant's times never carry over into the next. Wall times
    // alone are replaced; the other fields of a sample stay as the run measured them.
    nlohmann::json json = json_of(source);
    for (nlohmann::json& row : json["rows"]) {
      double wall = seconds(row);
      // Five samples from 10 ms become 10, 10.1, 10.201, 10.303 and 10.406 ms. The spread is the
      // same in each row and file, so the samples of two files differ by the chosen factor exactly
      // where their starting values do, and intervals can still be computed from samples that are
      // not all equal.
      for (nlohmann::json& sample : row["samples"]) {
        sample["wall_seconds"] = wall;
        wall *= 1.01;
      }
    }
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a driver process opens it.
    std::ofstream(path) << json.dump();
  }
  // A pointer, as the folder is to be made when the suite starts and removed when it ends, not
  // during static initialisation. Static, as gtest makes a new fixture object for each test while
  // the files are to be shared.
  static testing_support::ScratchFolder* scratch_;
};

testing_support::ScratchFolder* Commands::scratch_ = nullptr;

// Works on the fixed-time files alone, so that the ratios, and with them the exit statuses, are
// known beforehand.
TEST_F(Commands, CompareEndsWithOneOnlyPastAGivenThreshold) {
  const std::string base_file = compared_base().string();
  const std::string same = file("same.json").string();
  const std::string slower = file("slower.json").string();
  struct Case {
    std::vector<std::string> arguments;
    int status;
  };
  // The statuses expected: 0 when nothing is reported as a failure, 1 when a row is slower than
  // the threshold allows, 2 when an input cannot be read, and 3 when the kernels moved together as
  // on a changed machine. With both a moved and a truly slower file the result is 1, so a real
  // slowdown is not hidden behind a changed machine. A threshold of 60 lets the 50 % slowdown
  // pass.
  const Case cases[] = {
      {{"compare", base_file, same, slower, "--threshold", "5"}, 1},
      {{"compare", base_file, same, "--threshold", "5"}, 0},
      {{"compare", base_file, slower}, 0}, // no threshold: a report, not a guard
      {{"compare", base_file, slower, "--threshold", "60"}, 0},
      {{"compare", base_file, file("absent.json").string()}, 2},
      {{"compare", base_file, file("moved.json").string(), "--threshold", "5"}, 3},
      {{"compare", base_file, file("moved.json").string(), slower, "--threshold", "5"}, 1},
      {{"compare", base_file, file("startups.json").string(), "--threshold", "5"}, 0}, // start-ups inform
  };
  for (const Case& c : cases) {
    const loopwalk::ProcessResult run = run_driver(c.arguments);
    EXPECT_TRUE(run.exited && run.exit_status == c.status)
        << c.arguments.back() << ": " << run.exit_status << '\n' << run.out << run.err;
  }
  // The files get letters in the order given: A is the base, B the unchanged copy and C the slower
  // one. The overall figure for C is the tenth root of 1.5, about 1.0414, as one kernel ratio of
  // the ten is 1.5 and the other nine are 1.
  const loopwalk::ProcessResult guarded =
      run_driver({"compare", base_file, same, slower, "--threshold", "5"});
  EXPECT_NE(guarded.out.find("Slower than A by more than 5 %:\n"), std::string::npos) << guarded.out;
  EXPECT_NE(guarded.out.find("\n  C: boolprod-direct 30 at 1.500 x A\n"), std::string::npos) << guarded.out;
  // The trailing blank matters: it ends the order, so the pattern matches a start-up row, order 0,
  // and no longer order.
  EXPECT_EQ(guarded.out.find("  C: boolprod-direct 0 "), std::string::npos)
      << "the start-ups of a slower build are not:\n" << guarded.out;
  EXPECT_EQ(guarded.out.find("  B: "), std::string::npos) << "the same times are not slower";
  // 1.5 over ten kernel rows; over the twenty with the start-ups it would be 1.021.
  EXPECT_NE(guarded.out.find("  overall           C/A 1.041 ["), std::string::npos)
      << "the start-ups are not in the geometric mean:\n" << guarded.out;
  EXPECT_NE(run_driver({"compare", base_file, file("absent.json").string()}).err.find("absent.json: cannot be read"),
            std::string::npos);
  // Without a threshold, the note about the machine is still printed. Its interval has no width,
  // [1.200, 1.200], because the ten kernel ratios are all the same 7.2 / 6.
  const loopwalk::ProcessResult moved = run_driver({"compare", base_file, file("moved.json").string()});
  EXPECT_NE(moved.out.find("Note: the machine changed between A and B: its kernels may all have moved: the median of "
                          "their ratios to A, start-ups taken off, 1.200 [1.200, 1.200] over 10 rows"),
            std::string::npos)
      << moved.out;
  EXPECT_EQ(moved.out.find("slower\n"), std::string::npos) << "no row marked:\n" << moved.out;
}

// Each kind of file has a format number of its own, so a file of another
// kind is refused for what it is, by every reader of a run's results, rather
// than for its number or as a malformed timed run.
TEST_F(Commands, EveryReaderRefusesAFileOfAnotherKindForWhatItIs) {
  struct Kind {
    const char* name;
    const char* json;
    std::string says;
  };
  // The format numbers differ from one kind to the next, so a reader that looked at the number
  // first would give another message. "sketch" is a kind that the driver does not have, and is to
  // be quoted back rather than taken for a timed run.
  const Kind kinds[] = {
      {"counters", R"({"suite": "loopwalk", "kind": "counters", "format": 1, "rows": []})",
       "is a counters file, written by loopwalk counters, not a timed run's results"},
      {"unknown", R"({"suite": "loopwalk", "kind": "sketch", "format": 3, "rows": []})",
       R"(is a loopwalk file of the kind "sketch", which this loopwalk does not read, not a timed run's results)"},
  };
  for (const Kind& kind : kinds) {
    const fs::path folder = file(kind.name);
    fs::create_directories(folder);
    // Named suite.json because report is given the folder and looks for that name inside it, while
    // the other three commands take the file itself. One file therefore serves all four, and the
    // diagnostic names the same path in each.
    const fs::path given = folder / "suite.json";
    std::ofstream(given) << kind.json;
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"compare", base().string(), given.string()},
          std::vector<std::string>{"export", "--format", "markdown", given.string()},
          std::vector<std::string>{"history", "--db", file("kinds.sqlite").string(), "--add", given.string()},
          std::vector<std::string>{"report", folder.string()}}) {
      const loopwalk::ProcessResult run = run_driver(command);
      EXPECT_TRUE(run.exited && run.exit_status == 2) << command[0] << ": " << run.exit_status << '\n' << run.err;
      // Compared from the first character, so nothing may be printed before the diagnostic, and
      // the file's path must come ahead of what is wrong with it.
      EXPECT_TRUE(run.err.starts_with("loopwalk: " + given.string() + ": " + kind.says))
          << command[0] << ": " << run.err;
      EXPECT_EQ(lines_in(run.err), 1U) << run.err;
    }
  }
  // A run of two builds is read by compare, export and history (see the
  // driver's tests), but is no timed run's suite.json for report.
  const fs::path paired = file("paired");
  // In a folder of its own, as the file must be called suite.json for report to find it.
  fs::create_directories(paired);
  std::ofstream(paired / "suite.json") << R"({"suite": "loopwalk", "kind": "paired builds", "format": 5, "builds": []})";
  const loopwalk::ProcessResult report = run_driver({"report", paired.string()});
  EXPECT_TRUE(report.exited && report.exit_status == 2) << report.err;
  EXPECT_TRUE(report.err.starts_with("loopwalk: " + (paired / "suite.json").string() +
                                     ": is the paired runs of two builds, written by loopwalk compare --run, not a "
                                     "timed run's results"))
      << report.err;
}

// Two counters files of one row, the second counting 20 % more
// instructions, as loopwalk counters writes them.
void write_counts(const fs::path& path, std::int64_t instructions) {
  // Goes through the driver's own types and its own writer instead of JSON typed in here, so the
  // file follows the writer's layout when that changes. The first of the eight counts is the
  // instruction count; the others are the same in each file, so two files differ in nothing but
  // instructions.
  loopwalk::CounterResults results;
  results.completion = loopwalk::Completion::complete;
  results.build.walk = "faithful";
  loopwalk::CounterRow row;
  row.program = "boolprod-sweep";
  row.family = "bool";
  row.order = 100;
  row.source = "simulated";
  row.counts = loopwalk::event_counts({instructions, 800, 350, 8, 39, 76, 1750, 179});
  results.rows = {row};
  std::ofstream(path) << loopwalk::report::counters_json_text(results);
}

TEST_F(Commands, CompareTakesCountersFilesAndRefusesToMixThemWithTimedRuns) {
  const fs::path base_counts = file("base-counters.json");
  const fs::path more_counts = file("more-counters.json");
  write_counts(base_counts, 10000);
  write_counts(more_counts, 12000);
  // 12000 over 10000 is 1.2, past the 5 % allowed, hence status 1. A file compared with itself has
  // the ratio 1 and passes the same threshold.
  const loopwalk::ProcessResult guarded =
      run_driver({"compare", base_counts.string(), more_counts.string(), "--threshold", "5"});
  EXPECT_TRUE(guarded.exited && guarded.exit_status == 1) << guarded.exit_status << '\n' << guarded.err;
  EXPECT_NE(guarded.out.find("B: boolprod-sweep 100 instructions at 1.200 x A"), std::string::npos) << guarded.out;
  const loopwalk::ProcessResult same = run_driver({"compare", base_counts.string(), base_counts.string(), "--threshold", "5"});
  EXPECT_TRUE(same.exited && same.exit_status == 0) << same.exit_status << '\n' << same.err << same.out;

  // The counters file comes first and sets what is compared, so the refusal names the timed run as
  // the file that holds no counts.
  const loopwalk::ProcessResult mixed = run_driver({"compare", base_counts.string(), base().string()});
  EXPECT_TRUE(mixed.exited && mixed.exit_status == 2) << mixed.exit_status;
  EXPECT_NE(mixed.err.find("suite.json: holds no counts"), std::string::npos) << mixed.err;
  EXPECT_TRUE(mixed.out.empty()) << "no comparison is printed:\n" << mixed.out;
  // Both inputs are valid here, and the same pair compares well above; it is the option that is
  // refused.
  const loopwalk::ProcessResult plotted =
      run_driver({"compare", base_counts.string(), more_counts.string(), "--plot", file("counts-plot").string()});
  EXPECT_TRUE(plotted.exited && plotted.exit_status == 2) << plotted.exit_status;
  EXPECT_NE(plotted.err.find("--plot draws timed runs only"), std::string::npos) << plotted.err;
}

TEST_F(Commands, CompareWritesEachFormatAndItsPlot) {
  const std::string base_file = compared_base().string();
  const std::string slower = file("slower.json").string();
  const loopwalk::ProcessResult csv = run_driver({"compare", base_file, slower, "--format", "csv"});
  ASSERT_TRUE(csv.exited && csv.exit_status == 0) << csv.err;
  // A header, then each of 10 rows and 10 start-up rows in 2 files.
  EXPECT_EQ(lines_in(csv.out), 1U + 20U * 2U) << csv.out;
  // No threshold is given, and the JSON still lists the slower row among its regressions; the
  // threshold test shows that such a comparison ends with status 0 all the same.
  const loopwalk::ProcessResult json = run_driver({"compare", base_file, slower, "--format", "json"});
  EXPECT_EQ(nlohmann::json::parse(json.out).at("regressions").size(), 1U) << "boolprod-direct 30:\n" << json.out;
  const loopwalk::ProcessResult markdown =
      run_driver({"compare", base_file, slower, "--format", "markdown"});
  EXPECT_NE(markdown.out.find("| boolprod-sweep | 30 |"), std::string::npos) << markdown.out;

  // Drawing needs gnuplot, so this part runs only where it is on PATH. Without it the test passes
  // on the three text formats alone.
  if (loopwalk::find_in_path("gnuplot")) {
    const fs::path folder = file("compare-plot");
    const loopwalk::ProcessResult plotted =
        run_driver({"compare", base_file, slower, "--plot", folder.string()});
    EXPECT_TRUE(plotted.exited && plotted.exit_status == 0) << plotted.err;
    EXPECT_GT(fs::file_size(folder / "compare.svg"), 0U);
    EXPECT_GT(fs::file_size(folder / "compare.png"), 0U);
  }
}

TEST_F(Commands, ExportWritesEveryKeptRunInEachLayout) {
  // Reads the measured run, not the fixed times, so the checks are on counts, names and layout and
  // not on any duration.
  const loopwalk::ProcessResult gbench = run_driver({"export", "--format", "gbench", base().string()});
  ASSERT_TRUE(gbench.exited && gbench.exit_status == 0) << gbench.err;
  // Per row (4, and 4 start-up rows) one entry of its five runs and four aggregates.
  EXPECT_EQ(nlohmann::json::parse(gbench.out).at("benchmarks").size(), 8U * (1U + 4U));
  const loopwalk::ProcessResult hyperfine = run_driver({"export", "--format", "hyperfine", base().string()});
  const nlohmann::json results = nlohmann::json::parse(hyperfine.out).at("results");
  ASSERT_EQ(results.size(), 8U);
  for (const nlohmann::json& result : results) {
    EXPECT_EQ(result.at("times").size(), 5U) << result.dump();
  }
  // A command runs in sh, from anywhere, and prints the row's record.
  const nlohmann::json& timed = results[1];
  // The exported command is a line of shell text, so it goes to sh as one -c argument; splitting
  // it here would not test its quoting. It is a kernel row that is run, results[1], as its output
  // is compared with that of order 30.
  loopwalk::ProcessOptions shell;
  shell.arguments = {"-c", timed.at("command").get<std::string>()};
  const loopwalk::ProcessResult again = loopwalk::run_process("/bin/sh", shell);
  const loopwalk::ProgramInfo* program =
      loopwalk::find_program(timed.at("parameters").at("program").get<std::string>());
  // Checked before the pointer is used below: a name that is not in the catalogue finds no
  // program.
  ASSERT_NE(program, nullptr) << timed.dump();
  EXPECT_EQ(again.out, loopwalk::expected_output(*program, 30)) << timed.at("command") << again.err;
  const loopwalk::ProcessResult markdown = run_driver({"export", "--format", "markdown", base().string()});
  EXPECT_NE(markdown.out.find("| boolprod-wide | bool | 30 |"), std::string::npos) << markdown.out;
  // With the net times, the time per step and the ratio tables with their
  // intervals, from the pairs; the baseline has no ratio to itself.
  EXPECT_NE(markdown.out.find("| net (ms) | net 95 % interval (ms) | net ns/step | ratio |"), std::string::npos);
  EXPECT_NE(markdown.out.find("bool family, relative to boolprod-direct:"), std::string::npos) << markdown.out;
  EXPECT_NE(markdown.out.find("| boolprod-flipped | "), std::string::npos) << markdown.out;
  EXPECT_EQ(markdown.out.find("| boolprod-direct | 1.00"), std::string::npos) << markdown.out;

  // A file of the first layout kept no samples to export.
  nlohmann::json old = json_of(base());
  // The rows still hold their "samples" from the copy; the refusal below shows that the reader
  // goes by the format number and does not take them up. The summary added to each row is what the
  // first layout has in their place.
  old["format"] = 1;
  for (nlohmann::json& row : old["rows"]) {
    row["check"] = "ok";
    row["wall_seconds"] = {{"median", 0.01}, {"min", 0.009}, {"max", 0.011}};
  }
  std::ofstream(file("first-layout.json")) << old.dump();
  const loopwalk::ProcessResult refused =
      run_driver({"export", "--format", "gbench", file("first-layout.json").string()});
  EXPECT_TRUE(refused.exited && refused.exit_status == 2);
  EXPECT_NE(refused.err.find("no row kept its samples"), std::string::npos) << refused.err;
  // Unlike an export, a comparison can do with the median of each row. It therefore succeeds, and
  // says that the samples are lacking.
  const loopwalk::ProcessResult compared =
      run_driver({"compare", file("first-layout.json").string(), base().string()});
  EXPECT_TRUE(compared.exited && compared.exit_status == 0) << compared.err;
  EXPECT_NE(compared.out.find("kept no samples"), std::string::npos) << compared.out;
}

// Starts from the one run recorded by SetUpTestSuite and adds one more, so the counts below hold
// as long as no other test adds a run to the shared database.
TEST_F(Commands, EveryTimedRunIsRecordedAndTheHistoryShowsAProgramAcrossThem) {
  const fs::path database = base_folder() / "history.sqlite";
  ASSERT_TRUE(fs::exists(database)) << "the run is recorded in the file --db names";
  const fs::path other = file("other.sqlite");
  // Recorded in a database of its own, as a run from another machine would be, to give --merge
  // something the shared database does not hold yet: 1 run there and 1 here make the 2 reported
  // below.
  const loopwalk::ProcessResult second = run_driver({"-p", "boolprod-direct", "-n", "30", "-k", "3", "-o",
                                                  file("second").string(), "--no-plot", "--db",
                                                  other.string()});
  ASSERT_TRUE(second.exited && second.exit_status == 0) << second.err;
  const loopwalk::ProcessResult unrecorded = run_driver({"-p", "boolprod-direct", "-n", "30", "-k", "1", "-o",
                                                      file("third/build").string(), "--no-plot",
                                                      "--no-history"});
  ASSERT_TRUE(unrecorded.exited && unrecorded.exit_status == 0) << unrecorded.err;
  EXPECT_FALSE(fs::exists(file("third") / "history.sqlite"));

  const loopwalk::ProcessResult merged =
      run_driver({"history", "--db", database.string(), "--merge", other.string()});
  ASSERT_TRUE(merged.exited && merged.exit_status == 0) << merged.err;
  EXPECT_NE(merged.out.find("Merged 1 run from"), std::string::npos) << merged.out;
  EXPECT_NE(merged.out.find("2 runs recorded"), std::string::npos) << merged.out;

  const loopwalk::ProcessResult shown =
      run_driver({"history", "--db", database.string(), "-p", "boolprod-direct", "-n", "30"});
  ASSERT_TRUE(shown.exited && shown.exit_status == 0) << shown.err;
  EXPECT_NE(shown.out.find("boolprod-direct 30: median wall time in 2 recorded runs"), std::string::npos)
      << shown.out;
  // The data file of a program's history goes next to the database, not into the working folder.
  EXPECT_TRUE(fs::exists(base_folder() / "history-boolprod-direct-30.dat")) << shown.out;

  // Order 31 was never run. The refusal lists the orders that could be asked for, and 0 is among
  // them because start-up rows are recorded like the others.
  const loopwalk::ProcessResult none =
      run_driver({"history", "--db", database.string(), "-p", "boolprod-direct", "-n", "31"});
  EXPECT_TRUE(none.exited && none.exit_status == 2);
  EXPECT_EQ(none.err, "loopwalk: boolprod-direct 31: no recorded run has this program at this order (recorded: 0, 30)\n");
  // A program's history is kept per order: without one, which to give.
  const loopwalk::ProcessResult no_order = run_driver({"history", "--db", database.string(), "-p", "boolprod-direct"});
  EXPECT_TRUE(no_order.exited && no_order.exit_status == 2);
  EXPECT_EQ(no_order.err, "loopwalk: boolprod-direct: give the order with -n, as its history is kept per order "
                          "(recorded: 0, 30)\n");
  // ratiosum was not recorded here either, but the answer is about the option: no order could ever
  // be right for a program that reads none.
  const loopwalk::ProcessResult unrun = run_driver({"history", "--db", database.string(), "-p", "ratiosum", "-n", "5"});
  EXPECT_EQ(unrun.err, "loopwalk: ratiosum: reads no order, so its history has none: leave out -n\n");
  // The file given as a database is a JSON results file, so it exists and can be read but is no
  // history; the refusal has to name it.
  const loopwalk::ProcessResult foreign =
      run_driver({"history", "--db", base().string()});
  EXPECT_TRUE(foreign.exited && foreign.exit_status == 2) << foreign.out;
  EXPECT_TRUE(foreign.err.starts_with("loopwalk: " + base().string())) << foreign.err;
}

// A history is started only by what writes one, and a timed run finds out
// before its first row that it cannot record.
TEST_F(Commands, HistoryIsNeverCreatedByReadingAndATimedRunChecksItFirst) {
  // A name that does not exist, as a typing error would give. Opening a database often creates it,
  // so the test also checks that no empty file is left behind, which later would look like a
  // history without runs.
  const fs::path mistyped = file("histroy.sqlite");
  const loopwalk::ProcessResult listed = run_driver({"history", "--db", mistyped.string()});
  EXPECT_TRUE(listed.exited && listed.exit_status == 2) << listed.out;
  EXPECT_EQ(listed.err, "loopwalk: no history yet in " + mistyped.string() +
                            ": every timed run records itself there (run loopwalk first, or give the file with --db)\n");
  EXPECT_FALSE(fs::exists(mistyped));

  // A folder that cannot be made, as a file stands in its place.
  const fs::path in_the_way = file("in-the-way");
  // With a plain file in place of the folder, making the database fails for any user, root
  // included, which taking away permissions would not ensure.
  std::ofstream(in_the_way) << "a file\n";
  const fs::path out = file("unrecorded");
  const loopwalk::ProcessResult timed = run_driver({"-p", "boolprod-direct", "-n", "30", "-k", "1", "-o", out.string(),
                                                    "--db", (in_the_way / "history.sqlite").string()});
  EXPECT_TRUE(timed.exited && timed.exit_status == 2) << timed.err;
  EXPECT_TRUE(timed.err.starts_with("loopwalk: the run could not be recorded: ")) << timed.err;
  EXPECT_EQ(lines_in(timed.err), 1U) << timed.err;
  // The results file would exist had the programs been timed first. Its absence shows that the
  // history was checked before time was spent on a run that could not be recorded.
  EXPECT_FALSE(fs::exists(out / "suite.json")) << "the run went on";
}

// A history file named on the command line goes in a folder that exists;
// reading one never writes it; a file that is no database is named.
TEST_F(Commands, HistoryFilesAreReadAsTheyAreAndNamedWhenRefused) {
  const fs::path missing = file("no-such-folder");
  const fs::path empty = file("empty.sqlite");
  // Opening and closing creates the file without contents. SQLite takes a file of 0 bytes for an
  // empty database, so this one is valid and holds no runs.
  std::ofstream(empty).close(); // 0 bytes
  const fs::path corrupt = file("corrupt.sqlite");
  // Long enough to be read as a database header, and not one, so it fails on its contents rather
  // than on its size.
  std::ofstream(corrupt) << std::string(4096, 'x');
  const fs::path database = base_folder() / "history.sqlite";
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string said; // in standard error, or in standard output when the status is 0
  };
  // The missing folder is tried by both kinds of writer, --add and a timed run. The empty database
  // is a success when listed, with 0 runs, but a refusal when asked for one program. In the merge
  // it is the source that is corrupt, and the message must name that file and not the valid
  // database beside it.
  const Case cases[] = {
      {{"history", "--db", (missing / "h.sqlite").string(), "--add", base().string()},
       2,
       "loopwalk: " + (missing / "h.sqlite").string() + ": there is no folder " + missing.string()},
      {{"-p", "boolprod-direct", "-n", "30", "-k", "1", "--no-plot", "-o", file("unrecorded-run").string(), "--db",
        (missing / "h.sqlite").string()},
       2,
       "there is no folder " + missing.string()},
      {{"history", "--db", empty.string()}, 0, "0 runs recorded"},
      {{"history", "--db", empty.string(), "-p", "boolprod-direct", "-n", "30"}, 2, "no recorded run"},
      {{"history", "--db", database.string(), "--merge", corrupt.string()},
       2,
       "loopwalk: " + corrupt.string() + ": file is not a database"},
  };
  for (const Case& c : cases) {
    const loopwalk::ProcessResult run = run_driver(c.arguments);
    EXPECT_TRUE(run.exited && run.exit_status == c.status) << c.arguments[2] << ": " << run.exit_status << run.err;
    // A listing that succeeds goes to standard output and a refusal to standard error, so the
    // status expected also decides which stream is searched.
    EXPECT_NE((c.status == 0 ? run.out : run.err).find(c.said), std::string::npos)
        << c.arguments[2] << ":\n" << run.out << run.err;
  }
  // Neither writer may make the missing folder on its way to refusing it, or a mistyped path would
  // quietly start a second history.
  EXPECT_FALSE(fs::exists(missing));
  // Reading must not set up tables in the file, which would make it grow from 0 bytes.
  EXPECT_EQ(fs::file_size(empty), 0U) << "listing wrote the file";
}

// The timed run wrote its report; report writes it again from the folder,
// and refuses a folder it cannot write one from, on one line.
TEST_F(Commands, ReportIsWrittenByTheRunAndAgainFromItsFolder) {
  const fs::path folder = base_folder() / "build";
  const fs::path page = folder / "report.html";
  ASSERT_TRUE(fs::exists(page));
  // Removed so that the page found afterwards can only be the one that report writes, not the one
  // left by the timed run.
  fs::remove(page);
  const fs::path history = base_folder() / "history.sqlite";
  const loopwalk::ProcessResult written = run_driver({"report", folder.string(), "--db", history.string()});
  EXPECT_TRUE(written.exited && written.exit_status == 0) << written.err;
  EXPECT_EQ(written.out, "Written: " + page.string() + "\n");
  EXPECT_EQ(written.err, "");
  std::ostringstream text;
  text << std::ifstream(page).rdbuf();
  for (const char* part : {"boolprod-wide", "bool family, relative to boolprod-direct",
                           "No counters run in this folder", "holds no earlier run of this compiler"}) {
    EXPECT_NE(text.str().find(part), std::string::npos) << part;
  }

  const fs::path empty = file("no-results");
  fs::create_directories(empty);
  const fs::path broken = file("broken-results");
  fs::create_directories(broken);
  std::ofstream(broken / "suite.json") << "{\"rows\": ";
  struct Case {
    fs::path folder;
    std::string message;
  };
  // Four different reasons: nothing at the path, a file where a folder belongs, a folder without
  // results, and a results file cut off in the middle. In the last case the message names the file
  // inside the folder rather than the folder given.
  const std::vector<Case> cases{
      {file("absent"), file("absent").string() + ": no such folder"},
      {base(), base().string() + ": is not a folder: give the folder a timed run wrote"},
      {empty, empty.string() +
                  ": holds no suite.json nor builds.json: give the folder a timed run or a compare --run wrote"},
      {broken, (broken / "suite.json").string() + ": not valid JSON: "},
  };
  // A counters file or history that cannot be read leaves its part out, and says so.
  const fs::path unreadable = file("unreadable-parts");
  fs::create_directories(unreadable);
  // A copy in a folder of its own, so that the page written here and the bad counters file do not
  // touch the shared run's folder.
  fs::copy_file(base(), unreadable / "suite.json");
  std::ofstream(unreadable / "counters.json") << "{}";
  const fs::path not_a_history = file("not-a-history.sqlite");
  std::ofstream(not_a_history) << "plain text\n";
  const loopwalk::ProcessResult partial =
      run_driver({"report", unreadable.string(), "--db", not_a_history.string()});
  EXPECT_TRUE(partial.exited && partial.exit_status == 0) << partial.err;
  // One line for the counters file and one for the history. Both parts are optional, so the status
  // stays 0 and the page is still written from the results.
  EXPECT_EQ(lines_in(partial.err), 2U) << partial.err;
  std::ostringstream partial_page;
  partial_page << std::ifstream(unreadable / "report.html").rdbuf();
  // Each problem is to be told twice, on standard error and as a note in the page, so that a
  // reader of the page alone sees why a part is absent. For the history just the path is checked,
  // not the reason after it.
  for (const std::string& note : {(unreadable / "counters.json").string() + ": does not hold the counts",
                                  not_a_history.string() + ": "}) {
    EXPECT_NE(partial.err.find("loopwalk: " + note), std::string::npos) << partial.err;
    EXPECT_NE(partial_page.str().find("<p class=\"note\">" + note), std::string::npos) << note;
  }

  for (const Case& c : cases) {
    const loopwalk::ProcessResult refused = run_driver({"report", c.folder.string()});
    EXPECT_TRUE(refused.exited && refused.exit_status == 2) << refused.err;
    EXPECT_TRUE(refused.err.starts_with("loopwalk: " + c.message)) << refused.err;
    EXPECT_EQ(lines_in(refused.err), 1U) << refused.err;
    // For the case whose "folder" is itself a file, this path leads through a file; exists()
    // answers false for that and does not throw.
    EXPECT_FALSE(fs::exists(c.folder / "report.html"));
  }
}

// Whatever keeps a file from being read, the diagnostic names it on one line
// that no byte of its path or contents can split or turn into a terminal's
// command; the reader's memory and time stay bounded on hostile JSON.
// {"rows": [[0, 0, ...], ...]}: `arrays` arrays of `values` zeros each.
void write_zero_arrays(const fs::path& path, int arrays, int values) {
  // Closed on return, so a caller can hand the file to the driver straight away. It is written as
  // text and not built as a JSON value first, which would cost this process the memory that the
  // tests want the driver to refuse.
  std::ofstream out(path);
  out << "{\"rows\": [";
  for (int array = 0; array < arrays; ++array) {
    // The first zero is written together with the bracket, and the loop below adds the other
    // values - 1, each behind a comma. An array therefore has at least one value: a call with 0
    // would write the same as one with 1.
    out << (array == 0 ? "[0" : ",[0");
    for (int value = 1; value < values; ++value) {
      out << ",0";
    }
    out << ']';
  }
  out << "]}";
}

TEST_F(Commands, EveryFileThatCannotBeReadIsNamedOnOneSafeLine) {
  const fs::path folder = file("a-folder");
  fs::create_directories(folder);
  // The name holds an escape sequence that clears a terminal and a line break. The file is never
  // created, so it is its absence that is reported, and the message must show the two bytes as
  // \x1b and \x0a.
  const fs::path hostile = file("a\x1b[2J\nb.json");
  const fs::path deep = file("deep.json");
  // A million opening brackets, never closed. A reader that recursed once per level could run out
  // of stack, so the bound of 64 levels has to stop it before the text is found to be incomplete.
  std::ofstream(deep) << std::string(1'000'000, '[');
  const fs::path broken = file("broken.json");
  // A control byte where a value belongs. A parser's message may quote what it met, so this also
  // tests that the byte does not reach standard error as it is.
  std::ofstream(broken) << "{\"rows\": \x07}";
  const fs::path long_array = file("long-array.json");
  // One value past the bound of 1000000, the smallest array that is refused.
  write_zero_arrays(long_array, 1, 1'000'001);
  // Refused where the samples pass the bound, before the broken rest is read.
  const fs::path many_samples = file("many-samples.json");
  {
    // One zero and a thousand more make 1001 samples, one past the bound, and then comes a byte
    // that is no JSON. The answer expected is about the samples; a reader that parsed the whole
    // file before checking it would complain of the syntax instead.
    std::ofstream out(many_samples);
    out << R"({"suite": "loopwalk", "rows": [{"samples": [0)";
    for (int sample = 1; sample <= 1000; ++sample) {
      out << ",0";
    }
    out << "\x07";
  }
  struct Case {
    fs::path input;
    std::string message;
  };
  const std::vector<Case> cases{
      {folder, folder.string() + ": is a folder, not a results file"},
      {hostile, file("a").string() + R"(\x1b[2J\x0ab.json: cannot be read: No such file or directory)"},
      {deep, deep.string() + ": nested deeper than 64 levels, as no results file is"},
      {broken, broken.string() + ": not valid JSON: "},
      {long_array, long_array.string() + ": an array of more than 1000000 values, as no results file holds"},
      {many_samples, many_samples.string() + R"(: row 1: "samples" holds more than the 1000 runs a row gets)"},
  };
  for (const Case& c : cases) {
    // The same input through two commands, as the message is to come from the reading of the file
    // and not to depend on which command asked for it.
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"compare", c.input.string(), base().string()},
          std::vector<std::string>{"export", "--format", "gbench", c.input.string()}}) {
      const loopwalk::ProcessResult run = run_driver(command);
      EXPECT_TRUE(run.exited && run.exit_status == 2) << command[0] << ": " << run.err;
      EXPECT_TRUE(run.err.starts_with("loopwalk: " + c.message)) << command[0] << ": " << run.err;
      EXPECT_EQ(lines_in(run.err), 1U) << run.err;
      // The last byte is left out because it is the newline that ends the message. Where char is
      // signed, the bytes of a non-ASCII character are negative; the test for byte >= 0 lets them
      // pass instead of taking them for control bytes.
      EXPECT_TRUE(std::ranges::none_of(run.err.substr(0, run.err.size() - 1),
                                       [](char byte) { return byte >= 0 && byte < 0x20; }))
          << run.err;
    }
  }
}

// A file too large for the memory the driver may take: the reader frees
// what it read and names the file, rather than the process aborting.
TEST_F(Commands, AFileTooLargeForMemoryIsNamed) {
#ifdef LOOPWALK_SANITIZED
  // A sanitizer reserves far more address space than the limit set below, so the driver could not
  // even start under it.
  GTEST_SKIP() << "the sanitizers' shadow memory does not fit a small address space";
#else
  // Ten arrays of half a million values, each within the bound of a
  // million, take some 80 MB read.
  const fs::path large = file("large.json");
  // Ten arrays of 500,000 keep within the bound on a single array, so the reader does not refuse
  // the file for its shape and goes on until memory runs out.
  write_zero_arrays(large, 10, 500'000);
  for (const std::vector<std::string>& command :
       {std::vector<std::string>{"compare", large.string(), base().string()},
        std::vector<std::string>{"export", "--format", "gbench", large.string()}}) {
    loopwalk::ProcessOptions options;
    // ulimit -v counts in KiB, so 65536 is 64 MiB of address space, less than the values need. It
    // is set in a shell that then turns into the driver through exec: the limit holds for the
    // driver and not for the test process. The argument after the script is $0, the driver's path,
    // and those that follow are "$@".
    options.arguments = {"-c", R"(ulimit -v 65536; exec "$0" "$@")",
                         testing_support::program_path("loopwalk").string()};
    options.arguments.insert(options.arguments.end(), command.begin(), command.end());
    options.timeout = std::chrono::minutes(1);
    const loopwalk::ProcessResult run = loopwalk::run_process("/bin/sh", options);
    EXPECT_TRUE(run.exited && run.exit_status == 2) << command[0] << ": " << run.exit_status << ' ' << run.err;
    // The whole of standard error is compared, so no text from the runtime about an uncaught
    // exception may stand beside the diagnostic.
    EXPECT_EQ(run.err, "loopwalk: " + large.string() + ": too large to read into memory\n") << command[0];
  }
#endif
}

// The misbehaving inputs: figures that cannot be, each read by every
// command that reads its kind of file and refused there with status 2 and
// one line naming the file, the row and the field.
TEST_F(Commands, EveryReaderRefusesAnImpossibleFigureNamingTheFileRowAndField) {
  using Json = nlohmann::json;
  // Which file a case starts from: the timed run as written, the same run turned into the first
  // layout, or a counters file. It also decides which commands are tried, as not all of them take
  // each kind.
  enum class Layout { timed, first, counts };
  // One damage to an otherwise valid file, and a part of the message it must bring. The damage is
  // a plain function pointer, so the lambdas below can capture nothing and work on the JSON they
  // are given.
  struct Case {
    const char* what;
    Layout layout;
    void (*damage)(Json&);
    const char* message;
  };
  // Messages count rows and samples from 1, so rows[1] is row 2. Several values lie just where a
  // simple check would fail: 5e-324 is above zero, yet no time a clock gives; 1e308 is finite;
  // 4294967346 is 2^32 + 50 and would become order 50 if cut to 32 bits, as 50.9 would if rounded
  // down.
  const std::vector<Case> cases{
      {"a negative time", Layout::timed, [](Json& json) { json["rows"][1]["samples"][0]["wall_seconds"] = -0.5; },
       R"(row 2: sample 1: "wall_seconds" is -0.5: a time is never negative)"},
      {"a zero time", Layout::timed, [](Json& json) { json["rows"][1]["samples"][0]["wall_seconds"] = 0; },
       R"(row 2: sample 1: "wall_seconds" is 0: a run takes time, at least 1e-09 s)"},
      {"a time below the clock", Layout::timed,
       [](Json& json) { json["rows"][1]["samples"][0]["wall_seconds"] = 5e-324; },
       R"(row 2: sample 1: "wall_seconds" is 5e-324: a run takes time)"},
      {"a time past any run", Layout::timed, [](Json& json) { json["rows"][1]["samples"][0]["wall_seconds"] = 1e308; },
       R"(row 2: sample 1: "wall_seconds" is 1e+308: beyond the longest run, 86400 s)"},
      {"a negative CPU time", Layout::timed,
       [](Json& json) { json["rows"][1]["samples"][0]["tick_sampled"]["user_seconds"] = -1; },
       R"(row 2: sample 1: "user_seconds" is -1: a time is never negative)"},
      {"a negative memory peak", Layout::timed, [](Json& json) { json["rows"][1]["samples"][0]["peak_rss_kib"] = -4; },
       R"(row 2: sample 1: "peak_rss_kib" is out of range)"},
      {"a row marked ok that never ran", Layout::timed, [](Json& json) { json["rows"][1]["samples"] = Json::array(); },
       R"(row 2: "check" is "ok", but the row has no samples)"},
      {"more samples than a row gets", Layout::timed,
       [](Json& json) {
         // Copies the first sample until there are 1001. Each is valid by itself, so the number of
         // them is the only thing wrong.
         Json& samples = json["rows"][1]["samples"];
         while (samples.size() <= 1000) {
           samples.push_back(samples[0]);
         }
       },
       R"(row 2: "samples" holds more than the 1000 runs a row gets)"},
      {"a row given twice", Layout::timed, [](Json& json) { json["rows"].push_back(json["rows"][1]); },
       "repeats row 2 ("},
      {"a program the suite lacks", Layout::timed, [](Json& json) { json["rows"][1]["program"] = "boolprod-fast"; },
       R"(row 2: "program" is "boolprod-fast", which is no program of the suite)"},
      {"an order beyond the capacity", Layout::timed, [](Json& json) { json["rows"][1]["order"] = 999999; },
       R"(row 2: "order" is 999999, beyond the capacity of boolprod-direct, 500)"},
      {"an order for a program that reads none", Layout::timed,
       [](Json& json) {
         // The family is changed along with the program, so that the two agree and the order is
         // left as the one impossible figure.
         json["rows"][1]["program"] = "ratiosum";
         json["rows"][1]["family"] = "vector";
       },
       R"(row 2: "order" is 30, but ratiosum reads no order)"},
      {"fewer failed rows than fail", Layout::timed,
       [](Json& json) {
         // Row 2 is marked failed while the file's own count says that none did: the reader has to
         // compare the count with the rows, not trust either alone.
         json["rows"][1]["check"] = "failed";
         json["failed_rows"] = 0;
       },
       R"("failed_rows" is 0, but 1 row failed: row 2 (boolprod-direct at order 30))"},
      {"more failed rows than fail", Layout::timed, [](Json& json) { json["failed_rows"] = 2; },
       R"("failed_rows" is 2, but no row failed)"},
      {"a first-layout program the suite lacks", Layout::first,
       [](Json& json) { json["rows"][0]["program"] = "nothing"; },
       R"(row 1: "program" is "nothing", which is no program of the suite)"},
      {"a counted order beyond the capacity", Layout::counts, [](Json& json) { json["rows"][0]["order"] = 999999; },
       R"(row 1: "order" is 999999, beyond the capacity of boolprod-sweep)"},
      {"a counted failure left uncounted", Layout::counts, [](Json& json) { json["failed_rows"] = 1; },
       R"("failed_rows" is 1, but no row failed)"},
      {"an order past 32 bits", Layout::first, [](Json& json) { json["rows"][1]["order"] = 4294967346; },
       R"(row 2: "order" is out of range)"},
      {"a fractional order", Layout::first, [](Json& json) { json["rows"][1]["order"] = 50.9; },
       R"(row 2: "order" is not an integer)"},
      {"a negative median", Layout::first, [](Json& json) { json["rows"][1]["wall_seconds"]["median"] = -0.771; },
       R"(row 2: "median" is -0.771: a time is never negative)"},
      {"a first-layout row given twice", Layout::first, [](Json& json) { json["rows"].push_back(json["rows"][0]); },
       "repeats row 1 ("},
      {"a counted row without instructions", Layout::counts,
       [](Json& json) { json["rows"][0]["counts"]["instructions"] = 0; },
       R"(row 1: "instructions" is 0, but a kernel that ran executes some)"},
      {"a counted row given twice", Layout::counts, [](Json& json) { json["rows"].push_back(json["rows"][0]); },
       "row 2 repeats row 1 (boolprod-sweep at order 100, simulated)"},
  };
  write_counts(file("good-counters.json"), 10000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh copy for each case, so the damage of one does not add to the next.
    Json json = c.layout == Layout::counts ? json_of(file("good-counters.json")) : json_of(base());
    // Takes the timed run back to the first layout before it is damaged: the lower format number,
    // and a summary per row, which the case with the negative median then changes.
    if (c.layout == Layout::first) {
      json["format"] = 1;
      for (Json& row : json["rows"]) {
        row["wall_seconds"] = {{"median", 0.01}, {"min", 0.009}, {"max", 0.011}};
      }
    }
    c.damage(json);
    const fs::path damaged = file("damaged.json");
    std::ofstream(damaged) << json.dump();
    // The undamaged partner has to be of the same kind, as a mix of counts and timed runs is
    // refused for that reason alone and would hide the message looked for.
    const fs::path good = c.layout == Layout::counts ? file("good-counters.json") : base();
    // The damaged file is tried on either side, so both the base and the files compared with it
    // are shown to be checked.
    std::vector<std::vector<std::string>> commands{{"compare", good.string(), damaged.string()},
                                                   {"compare", damaged.string(), good.string()}};
    // A first-layout file is included although it has no samples to export: the message expected
    // shows that its figures are checked before that is found out.
    if (c.layout != Layout::counts) {
      commands.push_back({"export", "--format", "hyperfine", damaged.string()});
    }
    if (c.layout == Layout::timed) {
      // The database named here need not exist. The file to add is bad in each of these cases, and
      // the error must be about that file.
      commands.push_back({"history", "--db", file("refused.sqlite").string(), "--add", damaged.string()});
    }
    for (const std::vector<std::string>& command : commands) {
      const loopwalk::ProcessResult run = run_driver(command);
      EXPECT_TRUE(run.exited && run.exit_status == 2) << command[0] << ": " << run.exit_status << '\n' << run.out;
      EXPECT_TRUE(run.err.starts_with("loopwalk: " + damaged.string() + ": ")) << command[0] << ": " << run.err;
      EXPECT_NE(run.err.find(c.message), std::string::npos) << command[0] << ": " << run.err;
      EXPECT_EQ(lines_in(run.err), 1U) << command[0] << ": " << run.err;
    }
  }
}

// The driver run from a folder of its own, as a user runs it from a project.
loopwalk::ProcessResult run_driver_in(const fs::path& folder, const std::vector<std::string>& arguments) {
  // The shell gets the driver's path as $0 and the folder as $1. It changes into the folder, drops
  // that argument and replaces itself with the driver, which so receives just the arguments given
  // here. If cd fails, the && chain stops and the driver is not run in the wrong place. The change
  // is made in the child, so the working folder of the test process stays as it was.
  loopwalk::ProcessOptions options;
  options.arguments = {"-c", R"(cd "$1" && shift && exec "$0" "$@")",
                       testing_support::program_path("loopwalk").string(), folder.string()};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.timeout = std::chrono::minutes(2);
  return loopwalk::run_process("/bin/sh", options);
}

TEST(History, IsOneFileInTheWorkingFolderWhateverTheOutputFolder) {
  // An empty folder of its own, as the default history path is relative: run from the usual
  // working folder, the test would meet, or add to, a history already there.
  const testing_support::ScratchFolder scratch;
  const loopwalk::ProcessResult empty = run_driver_in(scratch.path(), {"history"});
  EXPECT_TRUE(empty.exited && empty.exit_status == 2) << empty.out;
  EXPECT_EQ(empty.err, "loopwalk: no history yet in results/history.sqlite: every timed run records itself "
                       "there (run loopwalk first, or give the file with --db)\n");
  EXPECT_FALSE(fs::exists(scratch.path() / "results")) << "reading made no file";

  // The output goes two folders down while no --db is given. The listing after it finds the run in
  // the default place, which shows that -o does not move the history.
  const loopwalk::ProcessResult run =
      run_driver_in(scratch.path(), {"-p", "ratiosum", "-k", "1", "-o", "elsewhere/H", "--no-plot"});
  ASSERT_TRUE(run.exited && run.exit_status == 0) << run.err;
  const loopwalk::ProcessResult listed = run_driver_in(scratch.path(), {"history"});
  EXPECT_TRUE(listed.exited && listed.exit_status == 0) << listed.err;
  EXPECT_NE(listed.out.find("1 run recorded"), std::string::npos) << listed.out;
  EXPECT_FALSE(fs::exists(scratch.path() / "elsewhere" / "history.sqlite"));
}

TEST(OutputFolder, NamesTheCompilerAndTheLevelSoThatTwoBuildsNeverShareOne) {
  loopwalk::BuildFacts build;
  build.compiler = "GNU";
  build.compiler_version = "12.2.0";
  build.walk = "faithful";
  loopwalk::Selection selection;
  // The selection keeps pointers into the catalogue, so the catalogue must outlive it. Taking all
  // programs and leaving the orders unset stands for a whole run, which is why no selection is
  // added to the folder names expected below.
  for (const loopwalk::ProgramInfo& program : loopwalk::all_programs()) {
    selection.programs.push_back(&program);
  }
  selection.level = "native";
  EXPECT_EQ(loopwalk::output_folder_of(std::nullopt, build, selection), "results/gcc-12.2.0-native");
  selection.level = "x86-64-v3";
  EXPECT_EQ(loopwalk::output_folder_of(std::nullopt, build, selection), "results/gcc-12.2.0-x86-64-v3");
  // The faithful walk adds nothing to the name and the other one is spelled out, so builds that
  // differ in the walk alone still get separate folders.
  build.walk = "unconstrained";
  EXPECT_EQ(loopwalk::output_folder_of(std::nullopt, build, selection),
            "results/gcc-12.2.0-unconstrained-x86-64-v3");
  // A folder given by the user is taken as it is, with nothing of the build or the level added.
  EXPECT_EQ(loopwalk::output_folder_of(fs::path("H"), build, selection), "H");
}

// A run of part of the suite never writes over a whole run's files.
TEST(OutputFolder, OfPartOfTheSuiteNamesWhatItSelected) {
  loopwalk::BuildFacts build;
  build.compiler = "GNU";
  build.compiler_version = "12.2.0";
  build.walk = "faithful";
  struct Case {
    std::string programs;
    std::optional<std::vector<std::int32_t>> orders;
    std::string folder;
  };
  // Programs are named in the suite's order, not the user's: "bool,real" gives real+bool. A
  // selection that makes up a whole family gets the family's name, as ratiosum alone gives vector.
  // An empty list of programs selects all, so only the orders are named. Forty orders of 1000
  // would add some 200 characters, and the name falls back to "partial".
  const std::vector<Case> cases{
      {"bool,real", std::nullopt, "results/gcc-12.2.0-native-real+bool"},
      {"real-direct,boolprod-wide", std::nullopt, "results/gcc-12.2.0-native-real-direct+boolprod-wide"},
      {"", std::vector<std::int32_t>{50, 100}, "results/gcc-12.2.0-native-n50+100"},
      {"ratiosum", std::vector<std::int32_t>{-1}, "results/gcc-12.2.0-native-vector+n-1"},
      {"", std::vector<std::int32_t>(40, 1000), "results/gcc-12.2.0-native-partial"},
  };
  for (const Case& c : cases) {
    loopwalk::Selection selection;
    // Uses the command line's own parser, so the test covers the order and the grouping that a
    // user's -p would lead to.
    selection.programs = loopwalk::parse_programs("--programs", c.programs);
    selection.orders = c.orders;
    selection.level = "native";
    EXPECT_EQ(loopwalk::output_folder_of(std::nullopt, build, selection), c.folder) << c.programs;
  }
}

TEST(Help, FitsEightyColumnsOffATerminalAndSaysWhatAnOptionExcludes) {
  for (const std::vector<std::string>& arguments :
       std::vector<std::vector<std::string>>{{"--help"}, {"verify", "--help"}, {"counters", "--help"},
                                             {"compare", "--help"}, {"export", "--help"}, {"history", "--help"}}) {
    // The output is captured, not shown on a terminal, so the width cannot come from the window
    // and the fixed 80 columns apply.
    const loopwalk::ProcessResult help = run_driver(arguments);
    ASSERT_TRUE(help.exited && help.exit_status == 0) << arguments[0];
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);) {
      // Counts bytes. A character outside ASCII counts more than once, so the check can be too
      // strict for such a line but does not let a wide one through on that account.
      EXPECT_LE(line.size(), 80U) << arguments[0] << ": " << line;
    }
    // What an option excludes is to be told in its description, as "(not with --size)" below, and
    // not in a separate list under this heading.
    EXPECT_EQ(help.out.find("Excludes:"), std::string::npos) << help.out;
  }
  const loopwalk::ProcessResult help = run_driver({"--help"});
  // The option's name alone, its description beneath, the list kept as lines.
  EXPECT_NE(help.out.find("\n  -n,--orders LIST\n        explicit orders,"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("(not with --size)\n"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("\n          vector: ratiosum\n"), std::string::npos) << help.out;
}

} // namespace
