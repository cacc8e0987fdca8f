// loopwalk counters as its users run it: on the real programs, and on
// stand-ins that print a wrong record or the right one without doing the
// work their program is defined to do.
#include "driver/programs/catalog.hpp"
#include "support/programs.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Callers pass only what follows `counters`, which goes in front here. The vector is taken by
// value because it is changed and then moved into the options.
loopwalk::ProcessResult run_counters(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "counters");
  loopwalk::ProcessOptions options;
  options.arguments = std::move(arguments);
  options.timeout = std::chrono::minutes(5);
  return loopwalk::run_process(testing_support::program_path("loopwalk"), options);
}

// With exceptions turned off, a missing, empty or malformed file gives a discarded value instead
// of a throw. Tests assert on is_discarded() so that such a file is a plain failure and not a type
// error at the first index.
nlohmann::json json_of(const fs::path& path) {
  std::ifstream in(path);
  return nlohmann::json::parse(in, nullptr, false);
}

// The pointer leads into `json`, so it holds only while that value is alive and unchanged. `json`
// must be an object with a `rows` array. Program and order together name one row, and the first
// match wins.
const nlohmann::json* row_of(const nlohmann::json& json, std::string_view program, int order) {
  for (const nlohmann::json& row : json["rows"]) {
    if (row["program"] == program && row["order"] == order) {
      return &row;
    }
  }
  // Null means the run wrote no such row, so callers assert on the pointer before they read
  // through it.
  return nullptr;
}

// Each test gets a scratch folder of its own for its programs and results. Where valgrind is
// missing the whole fixture is skipped, the test of refused orders included.
class CountersCommand : public ::testing::Test {
protected:
  // A skip raised in SetUp keeps the test body from running at all, so the bodies can take the
  // simulator for granted.
  void SetUp() override {
    if (!loopwalk::find_in_path("valgrind")) {
      GTEST_SKIP() << "valgrind is not on PATH";
    }
  }

  testing_support::ScratchFolder scratch_;
  // Bound to scratch_'s path when the fixture is built. Members are initialised in the order they
  // are declared, so scratch_ has to stay above this one.
  const fs::path& folder_ = scratch_.path();
};

TEST_F(CountersCommand, CountsEveryRowWithItsSourceAndTheCachesSimulated) {
  const fs::path out = folder_ / "out";
  // `char` selects a family of three programs. At two orders each they make the six rows expected
  // below, and ratiosum is named on standard error as reading no order.
  const loopwalk::ProcessResult run = run_counters({"--size", "quick", "-p", "char,ratiosum", "-o", out.string()});
  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_TRUE(run.exited && run.exit_status == 0) << run.exit_status << '\n' << run.err << run.out;
  EXPECT_NE(run.err.find("ratiosum reads no order"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("\nSimulated caches: I1 "), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("\nHardware counters: "), std::string::npos) << run.out;
  // The programs counted are those the simulator decodes: the build's own,
  // or their x86-64-v3 build where the build's target has AVX-512.
  EXPECT_NE(run.out.find("\nCounted programs: " + std::string(LOOPWALK_SIMULATED_BIN_DIR) + "\n"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("All 6 rows printed the expected record and did the stated work."), std::string::npos)
      << run.out;

  const nlohmann::json json = json_of(out / "counters.json");
  // Stops here if the file did not parse, since indexing a discarded value by key throws.
  ASSERT_FALSE(json.is_discarded());
  EXPECT_EQ(json["status"], "complete");
  EXPECT_GT(json["caches"]["D1"]["simulated"]["size_bytes"].get<long>(), 0);
  ASSERT_EQ(json["rows"].size(), 6U);
  for (const nlohmann::json& row : json["rows"]) {
    SCOPED_TRACE(row.dump());
    EXPECT_EQ(row["source"], "simulated");
    EXPECT_EQ(row["check"], "ok");
    // The row has to name a stated-work check. Without one, an "ok" would rest on the printed
    // record alone.
    EXPECT_FALSE(row["work_check"].get<std::string>().empty());
    EXPECT_GT(row["counts"]["instructions"].get<long>(), 0);
  }

  std::ifstream csv(out / "counters.csv");
  std::string line;
  std::size_t lines = 0;
  while (std::getline(csv, line)) {
    ++lines;
  }
  // The header and one line for each of the six rows. Counting plain lines is enough as long as no
  // field holds a line end.
  EXPECT_EQ(lines, 7U);
  EXPECT_TRUE(fs::exists(out / "misses.gp"));
}

// One program at one order gives a single row, so rows[0] is the same measurement in both files.
// Each run writes to its own folder, and the whole `counts` objects are compared, so a difference
// in a single counter fails the test.
TEST_F(CountersCommand, GivesTheSameCountsOnEveryRun) {
  std::vector<nlohmann::json> counts;
  for (const char* name : {"first", "second"}) {
    const fs::path out = folder_ / name;
    const loopwalk::ProcessResult run =
        run_counters({"-p", "boolprod-wide", "-n", "30", "-o", out.string(), "--no-plot"});
    ASSERT_TRUE(run.exited && run.exit_status == 0) << run.err;
    counts.push_back(json_of(out / "counters.json")["rows"][0]["counts"]);
  }
  EXPECT_EQ(counts[0], counts[1]);
}

// Makes `bin`/<program> a static program that prints the program's records
// at the orders without doing the work.
void put_stand_in(const fs::path& bin, const loopwalk::ProgramInfo& program, std::initializer_list<std::int32_t> orders) {
  // Callers list order 0 as well as the order they ask for, because a program is also run at 0 for
  // its start-up.
  fs::create_directories(bin);
  const fs::path stand_in = bin / program.name;
  fs::copy_file(fs::path(LOOPWALK_FIXTURE_DIR) / "fixture_stand_in", stand_in);
  // The records file sits beside the copy and takes its name plus `.records`. Each line holds an
  // order, a blank and the record the catalogue gives for that order.
  std::ofstream records(stand_in.string() + ".records");
  for (const std::int32_t order : orders) {
    records << order << ' ' << program.record(order) << '\n';
  }
}

// A stand-in for charmatch-direct that prints the right record at once: the
// record alone does not show it, its counts do.
TEST_F(CountersCommand, FailsARowThatBreaksItsRecordOrItsStatedWork) {
  // Three programs at one order, each with a different fate: the right record without the work, a
  // wrong record, and the real program. Hence "2 of 3 rows failed", with exit status 1.
  const fs::path bin = folder_ / "bin";
  put_stand_in(bin, *loopwalk::find_program("charmatch-direct"), {0, 20});
  fs::create_symlink(fs::path(LOOPWALK_FIXTURE_DIR) / "fixture_wrong_record", bin / "charmatch-flipped");
  // The real program comes from the builds the simulator can decode, so its row can pass and show
  // that the two failures stay in their own rows.
  fs::create_symlink(testing_support::simulated_program_path("charmatch-sweep"), bin / "charmatch-sweep");
  const fs::path out = folder_ / "out";
  const loopwalk::ProcessResult run =
      run_counters({"-p", "char", "-n", "20", "--bin-dir", bin.string(), "-o", out.string(), "--no-plot"});
  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_TRUE(run.exited && run.exit_status == 1) << run.exit_status << '\n' << run.err;
  EXPECT_NE(run.out.find("2 of 3 rows failed:\n"), std::string::npos) << run.out;
  // The progress says what happened to each row.
  EXPECT_NE(run.err.find("charmatch-direct 20 counted, and failed its stated-work check"), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("charmatch-flipped 20 failed"), std::string::npos) << run.err;

  const nlohmann::json json = json_of(out / "counters.json");
  const nlohmann::json* broken = row_of(json, "charmatch-direct", 20);
  const nlohmann::json* wrong = row_of(json, "charmatch-flipped", 20);
  const nlohmann::json* sweep = row_of(json, "charmatch-sweep", 20);
  // All three pointers are read through below, and a missing row would make one of them null.
  ASSERT_TRUE(broken && wrong && sweep);
  EXPECT_EQ((*broken)["check"], "failed");
  EXPECT_TRUE((*broken)["reason"].get<std::string>().starts_with("stated work (runs-every-step): "))
      << (*broken)["reason"];
  // A row that fails its stated-work check still keeps its counts, which are the evidence for the
  // verdict.
  EXPECT_FALSE((*broken)["counts"].empty());
  EXPECT_EQ((*wrong)["check"], "failed");
  EXPECT_NE((*wrong)["reason"].get<std::string>().find("wrong record: printed"), std::string::npos)
      << (*wrong)["reason"];
  EXPECT_EQ((*sweep)["check"], "ok");
}

// Programs of --bin-dir that hold AVX-512 instructions, which the simulator
// cannot decode on any processor: diagnosed as that, and counted from the
// x86-64-v3 build beside them when there is one.
TEST_F(CountersCommand, CountsTheX8664V3BuildBesideOneItCannotDecode) {
  struct Case {
    const char* what;
    // Decides whether an x86-64-v3 folder is made next to the folder given as --bin-dir.
    bool with_v3_beside;
    int status;
    // The whole diagnostic with its line end, so text added after it would fail the search.
    const char* said;
  };
  const std::vector<Case> cases{
      {"with an x86-64-v3 build beside it", true, 0,
       "loopwalk: real-direct: the simulator cannot decode this build's AVX-512 instructions; counting the "
       "x86-64-v3 build instead\n"},
      {"alone", false, 1,
       "loopwalk: real-direct: the simulator cannot decode this build's AVX-512 instructions; no x86-64-v3 "
       "build is beside it to count instead\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A tree for each case. In a shared one, the x86-64-v3 folder of the first case would still be
    // there when the second expects none.
    const testing_support::ScratchFolder tree;
    // The folder's name and place matter: the other build is looked for in `x86-64-v3` under the
    // same parent.
    const fs::path avx512 = tree.path() / "x86-64-v4";
    fs::create_directories(avx512);
    fs::create_symlink(LOOPWALK_AVX512_PROGRAM, avx512 / "real-direct");
    if (c.with_v3_beside) {
      fs::create_directories(tree.path() / "x86-64-v3");
      fs::create_symlink(testing_support::simulated_program_path("real-direct"),
                         tree.path() / "x86-64-v3" / "real-direct");
    }
    const fs::path out = tree.path() / "out";
    const loopwalk::ProcessResult run = run_counters(
        {"-p", "real-direct", "-n", "10", "--bin-dir", avx512.string(), "-o", out.string(), "--no-plot"});
    ASSERT_TRUE(run.started) << run.start_error;
    EXPECT_TRUE(run.exited && run.exit_status == c.status) << run.exit_status << '\n' << run.err << run.out;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;

    const nlohmann::json json = json_of(out / "counters.json");
    ASSERT_FALSE(json.is_discarded());
    const nlohmann::json* row = row_of(json, "real-direct", 10);
    ASSERT_TRUE(row);
    const std::string target = json["build"]["target"];
    if (c.with_v3_beside) {
      EXPECT_EQ((*row)["check"], "ok") << row->dump();
      EXPECT_TRUE(target.starts_with("x86-64-v3, counted in place of the programs of " + avx512.string()))
          << target;
      // The settings name the folder whose programs were counted, not the one given on the command
      // line. The folder that was asked for is still readable in the target text.
      EXPECT_EQ(json["settings"]["bin_dir"], (tree.path() / "x86-64-v3").string());
      EXPECT_NE(run.out.find("\nCounted programs: " + (tree.path() / "x86-64-v3").string() + "\n"),
                std::string::npos)
          << run.out;
    } else {
      EXPECT_EQ((*row)["check"], "failed");
      const std::string reason = (*row)["reason"];
      // Compared whole, with the order in it: the row has to blame the decoding and not a crash or
      // a wrong record.
      EXPECT_EQ(reason, "at n = 10, the simulator cannot decode this build's AVX-512 instructions");
      EXPECT_EQ(json["settings"]["bin_dir"], avx512.string());
    }
  }
}

// charmatch-sweep as g++ builds it without the walk-keeping options: the
// record is right, but the steps of an element that is already false write
// nothing, so its writes fall short of n^3.
TEST_F(CountersCommand, FailsASweepThatSkipsTheWritesOfFalseElements) {
  // At order 60 the sweep owes 60 x 60 x 60 = 216,000 writes, one for each step. The record cannot
  // show that some are left out, so the reason has to come from the writes-every-step check.
  const fs::path bin = folder_ / "bin";
  fs::create_directories(bin);
  fs::create_symlink(LOOPWALK_SWEEP_SKIPPING_WRITES, bin / "charmatch-sweep");
  const fs::path out = folder_ / "out";
  const loopwalk::ProcessResult run = run_counters(
      {"-p", "charmatch-sweep", "-n", "60", "--bin-dir", bin.string(), "-o", out.string(), "--no-plot"});
  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_TRUE(run.exited && run.exit_status == 1) << run.exit_status << '\n' << run.err << run.out;

  const nlohmann::json json = json_of(out / "counters.json");
  const nlohmann::json* sweep = row_of(json, "charmatch-sweep", 60);
  ASSERT_TRUE(sweep);
  EXPECT_EQ((*sweep)["check"], "failed");
  EXPECT_TRUE((*sweep)["reason"].get<std::string>().starts_with("stated work (writes-every-step): "))
      << (*sweep)["reason"];
}

// Neither 0 nor -3 leaves a step to count, so the command is refused with status 2, where a row
// that fails gives 1.
TEST_F(CountersCommand, RefusesOrdersWithNoStepsToCount) {
  const loopwalk::ProcessResult run = run_counters({"-p", "char", "-n", "0,-3", "-o", (folder_ / "out").string()});
  EXPECT_TRUE(run.exited && run.exit_status == 2) << run.exit_status;
  EXPECT_NE(run.err.find("loopwalk: nothing to count"), std::string::npos) << run.err;
}

// The table of stand-ins: for every program with a stated-work check, a
// static program that prints the oracle's record at once. Run under
// cachegrind like the programs, each fails its row on its own check.
TEST_F(CountersCommand, FailsAStandInForEveryCheckedProgram) {
  const fs::path bin = folder_ / "stand-ins";
  constexpr std::int32_t n = 40;
  std::vector<const loopwalk::ProgramInfo*> checked;
  std::string names;
  for (const loopwalk::ProgramInfo& program : loopwalk::all_programs()) {
    if (program.work_check.empty()) {
      continue;
    }
    // The address is used after this loop, so all_programs() has to hand out entries that outlive
    // it.
    checked.push_back(&program);
    // Builds the -p argument: the first name goes in bare and later ones get a comma in front, as
    // in "a,b,c".
    names += (names.empty() ? "" : ",") + std::string(program.name);
    put_stand_in(bin, program, {0, n});
  }
  // Guards against an empty pass: with no checked programs the loop below would test nothing.
  ASSERT_GE(checked.size(), 5U);
  const fs::path out = folder_ / "out";
  const loopwalk::ProcessResult run = run_counters(
      {"-p", names, "-n", std::to_string(n), "--bin-dir", bin.string(), "-o", out.string(), "--no-plot"});
  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_TRUE(run.exited && run.exit_status == 1) << run.exit_status << '\n' << run.err << run.out;
  const nlohmann::json json = json_of(out / "counters.json");
  for (const loopwalk::ProgramInfo* program : checked) {
    SCOPED_TRACE(program->name);
    const nlohmann::json* row = row_of(json, program->name, n);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ((*row)["check"], "failed");
    // The reason must name the check listed for this very program, so failing on another one's
    // check is not enough.
    EXPECT_TRUE((*row)["reason"].get<std::string>().starts_with("stated work (" + std::string(program->work_check) + "): "))
        << (*row)["reason"];
  }
}

} // namespace
