// The kernels' program at a tiny size, and the built driver's limits
// subcommand: what it keeps and prints, and how it refuses.
#include "driver/measures/limit_kernels.hpp"
#include "driver/model/history.hpp"
#include "driver/model/machine_limits_json.hpp"
#include "driver/runner/limits_run.hpp"
#include "support/programs.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testing_support::program_path;
using testing_support::run_driver;

// The path arrives as a macro, so the build has to define it for this file to compile. The
// description serves twice: as the limits put into a history and as the expected figures when they
// are read back.
fs::path described_machine() { return LOOPWALK_LIMITS_FIXTURE; }

// Figures that only say the kernels ran and measured something; no timing
// target: the trials are far too short for that.
TEST(LimitKernels, ATinyRunGivesPositiveFiguresThatFallFromL1ToMemory) {
  // The plan is made for the machine the test runs on, so its levels differ from one machine to
  // another. Only the repetitions are cut down, to 2 invocations of 3 trials of 100 microseconds,
  // to keep the test short.
  loopwalk::LimitsPlan plan = loopwalk::limits_plan(loopwalk::read_machine());
  plan.invocations = 2;
  plan.trials = 3;
  plan.trial_time = std::chrono::microseconds(100);
  const loopwalk::MachineLimits limits = loopwalk::limits_from(
      plan, loopwalk::run_kernels(plan, program_path(loopwalk::limits_program_name)), "single");
  for (const loopwalk::stats::Estimate* figure :
       {&limits.add_latency_ns, &limits.scalar_op_ns, &limits.compare_ns, &limits.store_ns, &limits.taken_branch_ns,
        &limits.not_taken_branch_ns, &limits.mispredicted_branch_ns, &limits.page_first_touch_ns}) {
    EXPECT_GT(figure->value, 0);
    // The bounds may equal the figure, as so few trials can agree exactly.
    EXPECT_LE(figure->low, figure->value);
    EXPECT_GE(figure->high, figure->value);
  }
  // A page the kernel must find, clear and map costs more than a store to L1.
  EXPECT_GT(limits.page_first_touch_ns.value, limits.store_ns.value);
  // `bandwidth_at` gives a null pointer for a level the limits do not hold. Memory is required,
  // but a machine may report no L1 data cache, and then only the comparison of levels is skipped;
  // the checks above have already run.
  const loopwalk::LevelBandwidth* l1 = limits.bandwidth_at(loopwalk::MemoryLevel::l1);
  const loopwalk::LevelBandwidth* memory = limits.bandwidth_at(loopwalk::MemoryLevel::memory);
  ASSERT_NE(memory, nullptr);
  if (l1 == nullptr) {
    GTEST_SKIP() << "this machine reports no L1 data cache";
  }
  EXPECT_GE(l1->load_bytes_per_ns.value, memory->load_bytes_per_ns.value);
  EXPECT_GE(l1->store_bytes_per_ns.value, memory->store_bytes_per_ns.value);
  EXPECT_GE(l1->copy_bytes_per_ns.value, memory->copy_bytes_per_ns.value);
}

TEST(LimitKernels, TheProgramRefusesWhatItCannotRun) {
  // Arguments are the kernel, the working set in bytes, the trial time and the number of trials.
  // After the first two cases, which have too few, each list spoils one of them: an unknown name,
  // sizes of 0 and 64, a negative time, and a count with a letter after its digits.
  const std::vector<std::vector<std::string>> refused{
      {},
      {"load", "4096", "100"},
      {"no-such-kernel", "4096", "100", "3"},
      {"load", "0", "100", "3"},
      {"load", "64", "100", "3"}, // less than a step of the stream's lanes
      {"load", "4096", "-5", "3"},
      {"load", "4096", "100", "3x"},
  };
  for (const std::vector<std::string>& arguments : refused) {
    loopwalk::ProcessOptions options;
    options.arguments = arguments;
    const loopwalk::ProcessResult run = loopwalk::run_process(program_path(loopwalk::limits_program_name), options);
    // Joins the arguments so that a failure names its case; for the empty list the text is empty.
    std::string words;
    for (const std::string& argument : arguments) {
      words += ' ' + argument;
    }
    // A refusal is status 2 with nothing on standard output, where trials would be printed, and
    // the reason on standard error.
    EXPECT_EQ(run.exit_status, 2) << words;
    EXPECT_EQ(run.out, "") << words;
    EXPECT_NE(run.err.find("loopwalk-limits: "), std::string::npos) << words;
  }
}

// The history at `path` keeping the fixed description as this machine's.
void keep_as_this_machines(const fs::path& path) {
  loopwalk::MachineLimitsSet limits = loopwalk::read_limits_file(described_machine());
  const loopwalk::Machine machine = loopwalk::read_machine();
  // The processor and host are what the driver looks limits up by, so the fixture's own are
  // overwritten. The fallback words matter as well: on a machine that reports no name, the set is
  // found only if the driver uses the same ones.
  limits.provenance.cpu_model = machine.cpu_model.value_or("unknown processor");
  limits.provenance.host = machine.host.value_or("unknown host");
  // The temporary `History` is gone at the end of this statement, so the driver started afterwards
  // does not share the database with this process.
  loopwalk::History(path).store_limits(limits);
}

TEST(LimitsCommand, CachedPrintsTheSetKeptForThisMachineAndWritesItWhenAsked) {
  const testing_support::ScratchFolder scratch;
  const fs::path history = scratch.path() / "history.sqlite";
  keep_as_this_machines(history);
  const fs::path output = scratch.path() / "kept.json";
  const loopwalk::ProcessResult run =
      run_driver({"limits", "--cached", "--db", history.string(), "-o", output.string()});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The sizes in these labels belong to the fixture and not to the machine running the test, so
  // they hold on any host.
  for (const std::string row : {"dependent double add", "mispredicted branch, extra", "L1 (24 KiB) load",
                                "memory (256 MiB) copy, read + written", "95 % interval"}) {
    EXPECT_NE(run.out.find(row), std::string::npos) << row << " in\n" << run.out;
  }
  // Exact equality is meant: the figure passes through the database and the written JSON without
  // being rounded.
  EXPECT_EQ(loopwalk::read_limits_file(output).states.front().add_latency_ns.value,
            loopwalk::read_limits_file(described_machine()).states.front().add_latency_ns.value);
}

// One refused command line: `name` labels failures, and `message` is a part of the single line
// expected on standard error.
struct Refusal {
  std::string name;
  std::vector<std::string> arguments;
  std::string message;
};

TEST(LimitsCommand, RefusesWithOneLineAndWritesNothing) {
  const testing_support::ScratchFolder scratch;
  // Constructing a `History` is enough to leave a valid database with no limits in it, which is a
  // different refusal from a path with no file.
  const fs::path empty_history = scratch.path() / "empty.sqlite";
  (void)loopwalk::History(empty_history);
  const fs::path corrupt = scratch.path() / "corrupt.sqlite";
  std::ofstream(corrupt) << "not a database at all, but long enough to be read as one";
  // A kernels' program that prints something else than trials.
  const fs::path broken = scratch.path() / "broken";
  fs::create_directory(broken);
  // The stream is a temporary, closed at the end of the statement, so the script is completely
  // written before it is made executable and run.
  std::ofstream(broken / "loopwalk-limits") << "#!/bin/sh\necho nonsense\n";
  fs::permissions(broken / "loopwalk-limits", fs::perms::owner_all);
  const fs::path nothing = scratch.path() / "nothing";
  fs::create_directory(nothing);
  const fs::path output = scratch.path() / "limits.json";
  // Shared by the two cases whose kernels' program is absent or broken, and examined after the
  // loop.
  const fs::path history = scratch.path() / "history.sqlite";

  // The cases that measure also pass `-o`, so a file written too early would show. In the nonsense
  // case the raw string holds a backslash and an `n`, as the driver prints the output escaped; its
  // "5 lines" is the number of trials the driver asks of one invocation, so changing that default
  // changes this text.
  const std::vector<Refusal> refusals{
      {"no history", {"limits", "--cached", "--db", (scratch.path() / "none.sqlite").string()},
       "none.sqlite: no such history, so no limits are kept"},
      {"a history without this machine", {"limits", "--cached", "--db", empty_history.string()},
       "keeps no limits of this machine"},
      {"a history that is no database", {"limits", "--cached", "--db", corrupt.string()},
       "corrupt.sqlite: file is not a database"},
      {"no kernels' program",
       {"limits", "--bin-dir", nothing.string(), "--db", history.string(), "-o", output.string()},
       "loopwalk-limits: no such program"},
      {"a kernels' program that prints no trials",
       {"limits", "--bin-dir", broken.string(), "--db", history.string(), "-o", output.string()},
       R"(printed "nonsense\n", not 5 lines of units, nanoseconds and the clock's witness)"},
      {"a history in no folder",
       {"limits", "--db", (scratch.path() / "none" / "h.sqlite").string(), "-o", output.string()},
       "the limits could not be kept"},
      {"--cached with --no-history", {"limits", "--cached", "--no-history"}, "--no-history"},
      {"--cached with --pin", {"limits", "--cached", "--pin", "0"}, "--pin"},
  };
  for (const Refusal& refusal : refusals) {
    const loopwalk::ProcessResult run = run_driver(refusal.arguments);
    EXPECT_EQ(run.exit_status, 2) << refusal.name << ": " << run.err;
    EXPECT_NE(run.err.find(refusal.message), std::string::npos) << refusal.name << ": " << run.err;
    // Exactly one newline means one complete line, with no usage text or second error after it.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << refusal.name << ": " << run.err;
    EXPECT_FALSE(fs::exists(output)) << refusal.name;
  }
  // The driver may or may not have created the file before it failed; either is accepted, as long
  // as no limits are kept in it for this machine.
  if (fs::exists(history)) {
    EXPECT_FALSE(loopwalk::History(history, loopwalk::HistoryAccess::read).cached_limits(
        loopwalk::read_machine().cpu_model.value_or("unknown processor"),
        loopwalk::read_machine().host.value_or("unknown host")));
  }
}

} // namespace
