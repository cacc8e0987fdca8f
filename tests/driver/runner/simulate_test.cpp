// Counting under cachegrind: the geometries it can simulate, the totals read
// from its output file, and real simulated runs of the suite's programs.
#include "driver/runner/simulate.hpp"

#include "driver/programs/catalog.hpp"
#include "driver/programs/oracle.hpp"
#include "driver/programs/work_checks.hpp"

#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <optional>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace {

using loopwalk::CacheGeometry;
using loopwalk::SimulatedCounts;

constexpr std::int64_t kib = 1024;
constexpr std::int64_t mib = 1024 * kib;

// A parameter's "name" field as the test's name.
constexpr auto named = [](const auto& parameter) { return std::string(parameter.param.name); };

// A geometry is written as size in bytes, ways and bytes per line. The sets follow from these: 32
// KiB in 8 ways of 64-byte lines has 32768 / (8 * 64) = 64 sets.
struct GeometryCase {
  const char* name;
  const char* what;
  CacheGeometry machine;
  CacheGeometry simulated;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the description in place
// of the struct's raw bytes.
void PrintTo(const GeometryCase& given, std::ostream* out) { *out << given.what; }

class SimulableGeometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(SimulableGeometry, KeepsTheSizeWithPowerOfTwoSetsAndLines) {
  const GeometryCase& given = GetParam();
  // The sets go down to a power of two and the ways go up to make good the size. 6 KiB in 8 ways
  // has 12 sets; with 8 sets a way holds 512 bytes, so 12 ways keep the 6 KiB. Only whole ways can
  // be added: with 16384 sets a way holds 1 MiB, so 19.25 MiB becomes 19 ways and loses 256 KiB.
  const CacheGeometry simulated = loopwalk::simulable_geometry(given.machine);
  EXPECT_EQ(simulated, given.simulated) << given.what;
  // std::has_single_bit takes unsigned types only, hence the casts. It is false for zero, so a
  // geometry without sets fails here too.
  EXPECT_TRUE(std::has_single_bit(static_cast<std::uint64_t>(simulated.sets()))) << given.what;
  EXPECT_TRUE(std::has_single_bit(static_cast<std::uint64_t>(simulated.line_bytes))) << given.what;
  // An 8-byte line is a power of two but still too short. Raised to 16 bytes at the same size and
  // ways, 4 KiB in 4 ways goes from 128 sets to 64.
  EXPECT_GE(simulated.line_bytes, 16) << given.what;
}

INSTANTIATE_TEST_SUITE_P(
    Caches, SimulableGeometry,
    ::testing::Values(
        GeometryCase{"L1_32KiB", "32 KiB 8-way L1, 64 sets", {32 * kib, 8, 64}, {32 * kib, 8, 64}},
        GeometryCase{"L3_16MiB", "16 MiB 16-way L3, 16384 sets", {16 * mib, 16, 64}, {16 * mib, 16, 64}},
        GeometryCase{"L1_48KiB", "48 KiB 12-way L1, 64 sets", {48 * kib, 12, 64}, {48 * kib, 12, 64}},
        GeometryCase{"Sets12", "6 KiB 8-way, 12 sets: 8 sets of 12 ways", {6 * kib, 8, 64}, {6 * kib, 12, 64}},
        GeometryCase{"Sets28672", "19.25 MiB 11-way L3, 28672 sets: 16384 sets of 19 ways",
                     {19 * mib + 256 * kib, 11, 64}, {19 * mib, 19, 64}},
        GeometryCase{"Line8", "8-byte lines: 16-byte lines", {4 * kib, 4, 8}, {4 * kib, 4, 16}},
        GeometryCase{"Line100", "100-byte lines: 128-byte lines", {64 * kib, 4, 100}, {64 * kib, 4, 128}}));

// The totals line of a run of boolprod-direct, with cache and branch
// simulation, around the per-function lines cachegrind writes before it.
constexpr const char* cachegrind_output =
    "desc: I1 cache:         32768 B, 64 B, 8-way associative\n"
    "desc: D1 cache:         32768 B, 64 B, 8-way associative\n"
    "desc: LL cache:         16777216 B, 64 B, 16-way associative\n"
    "cmd: boolprod-direct\n"
    "events: Ir I1mr ILmr Dr D1mr DLmr Dw D1mw DLmw Bc Bcm Bi Bim\n"
    "fl=./csu/../csu/libc-start.c\n"
    "fn=__libc_start_main@@GLIBC_2.34\n"
    "128 2 1 1 2 0 0 0 0 0 0 0 0 0\n"
    "summary: 108413934 2035 1934 27839755 108653 7362 355219 95561 6336 40291389 283943 5435 1331\n";

TEST(CachegrindTotals, AreReadByEventName) {
  const auto totals = loopwalk::parse_cachegrind_totals(cachegrind_output);
  // The streamed std::get runs only when the assertion fails, which is when the variant holds the
  // reason. Evaluated on success, it would throw.
  ASSERT_TRUE(std::holds_alternative<SimulatedCounts>(totals)) << std::get<std::string>(totals);
  // The fields do not follow the order of the events line: Ir, Dr and Dw come first, then the L1
  // misses D1mr and D1mw. The last-level misses are the sum of DLmr and DLmw, without the
  // instruction side's ILmr, and the branch counts are the conditional Bc and Bcm, without Bi and
  // Bim. Reading by position would mix these up.
  const SimulatedCounts expected{108413934, 27839755, 355219, 108653, 95561,
                                 7362 + 6336, 40291389, 283943};
  EXPECT_EQ(std::get<SimulatedCounts>(totals), expected);
}

struct BrokenOutput {
  const char* name;
  const char* what;
  const char* text;
  // Part of the refusal's text; it may stand anywhere in it.
  const char* reason;
};

void PrintTo(const BrokenOutput& given, std::ostream* out) { *out << given.what; }

class CachegrindTotalsRefused : public ::testing::TestWithParam<BrokenOutput> {};

TEST_P(CachegrindTotalsRefused, WithTheReason) {
  const auto totals = loopwalk::parse_cachegrind_totals(GetParam().text);
  ASSERT_TRUE(std::holds_alternative<std::string>(totals)) << GetParam().what;
  EXPECT_NE(std::get<std::string>(totals).find(GetParam().reason), std::string::npos)
      << GetParam().what << ": " << std::get<std::string>(totals);
}

// The case without branch simulation has nine events and nine totals, so nothing but the absent Bc
// can refuse it: a counter that was not simulated is an error, not a zero. The last two cases lack
// most events as well, yet the reason has to name the miscounted or malformed total. A total like
// 1e3 must not pass as 1 or as 1000.
INSTANTIATE_TEST_SUITE_P(
    Outputs, CachegrindTotalsRefused,
    ::testing::Values(
        BrokenOutput{"Empty", "empty", "", "no \"events:\" and \"summary:\""},
        BrokenOutput{"NoSummary", "no summary", "events: Ir Dr\n", "no \"events:\" and \"summary:\""},
        BrokenOutput{"NoBranchSimulation", "without branch simulation",
                     "events: Ir I1mr ILmr Dr D1mr DLmr Dw D1mw DLmw\nsummary: 1 2 3 4 5 6 7 8 9\n",
                     "no Bc total"},
        BrokenOutput{"TotalMissing", "a total missing", "events: Ir Dr\nsummary: 10\n", "1 totals for 2 events"},
        BrokenOutput{"TotalNotACount", "a total not a count", "events: Ir Dr\nsummary: 10 1e3\n", "Dr is not a count: 1e3"}),
    named);

// What valgrind says when it meets an instruction it cannot decode, before
// it raises SIGILL in the program.
struct ValgrindLog {
  const char* name;
  const char* text;
  // Empty when the log names no undecodable instruction, even if the program died of SIGILL.
  std::optional<std::string> undecodable;
};

void PrintTo(const ValgrindLog& given, std::ostream* out) { *out << given.name; }

class UndecodableInstruction : public ::testing::TestWithParam<ValgrindLog> {};

TEST_P(UndecodableInstruction, IsNamedFromTheLog) {
  EXPECT_EQ(loopwalk::undecodable_instruction(GetParam().text), GetParam().undecodable);
}

// The first log's bytes begin with 0x62, the EVEX prefix that AVX-512 instructions carry, and get
// the general phrase. The bytes beginning with 0xC4, a VEX prefix, are quoted instead, cut to the
// first four. The SIGILL line alone proves nothing about decoding, since a program can raise that
// signal itself.
INSTANTIATE_TEST_SUITE_P(
    Logs, UndecodableInstruction,
    ::testing::Values(
        ValgrindLog{"Evex",
                    "==7== Cachegrind, a cache and branch-prediction profiler\n"
                    "vex amd64->IR: unhandled instruction bytes: 0x62 0xF2 0x7D 0x48 0x7C 0xC2 0x48 0x81\n"
                    "vex amd64->IR:   REX=0 REX.W=0 REX.R=0 REX.X=0 REX.B=0\n"
                    "==7== Process terminating with default action of signal 4 (SIGILL)\n",
                    "this build's AVX-512 instructions"},
        ValgrindLog{"OtherInstruction", "vex amd64->IR: unhandled instruction bytes: 0xC4 0xE2 0x79 0x18 0x05 0x10\n",
                    "the instruction 0xC4 0xE2 0x79 0x18... of this build"},
        ValgrindLog{"ProgramsOwnSigill", "==7== Process terminating with default action of signal 4 (SIGILL)\n",
                    std::nullopt},
        ValgrindLog{"Empty", "", std::nullopt}),
    named);

// This machine's caches as cachegrind takes them; the small D1 shows that the
// geometry given is the one simulated.
const loopwalk::SimulatedCaches usual_caches{{32 * kib, 8, 64}, {32 * kib, 8, 64}, {16 * mib, 16, 64}};

class SimulatedRun : public ::testing::Test {
protected:
  void SetUp() override {
    const auto valgrind = loopwalk::find_in_path("valgrind");
    if (!valgrind) {
      // A skip in SetUp also keeps the test's body from running, so no body sees a setup without
      // the path of valgrind.
      GTEST_SKIP() << "valgrind is not on PATH";
    }
    setup_.valgrind = *valgrind;
    setup_.caches = usual_caches;
  }

  // The counts of a run, after checking its record.
  SimulatedCounts counts_of(std::string_view program, std::int32_t n, const std::string& record) {
    const loopwalk::SimulatedRun run = loopwalk::simulate_run(setup_, path_of_(program), n);
    EXPECT_TRUE(run.process.succeeded()) << program << " at n = " << n << ": " << run.process.err;
    EXPECT_EQ(run.process.out, record + "\n") << program << " at n = " << n;
    EXPECT_EQ(run.process.err, "") << program << " at n = " << n;
    if (!run.counts) {
      ADD_FAILURE() << run.no_counts;
      return {};
    }
    return *run.counts;
  }

  loopwalk::SimulationSetup setup_;
  // The counts held to bounds are those of the named level, the same code
  // on every machine; a stated-work check takes the programs the counters
  // command counts.
  std::filesystem::path (*path_of_)(std::string_view) = testing_support::figures_program_path;
};

TEST_F(SimulatedRun, GivesTheSameCountsEveryTime) {
  const SimulatedCounts first = counts_of("charmatch-direct", 30, loopwalk::oracle::charmatch(30));
  const SimulatedCounts second = counts_of("charmatch-direct", 30, loopwalk::oracle::charmatch(30));
  EXPECT_EQ(first, second);
  // Two failed runs would both return default counts and compare equal, so the counts also have to
  // be above zero.
  EXPECT_GT(first.instructions, 0);
  EXPECT_GT(first.mispredicted_branches, 0);
  EXPECT_GT(first.ll_misses, 0);
}

TEST_F(SimulatedRun, LessTheZeroRunCountsTheKernelsSteps) {
  // 27000 steps of the k loops, one read of x and of y at each until the
  // first unequal pair; the zero run reads and writes the same way otherwise.
  const SimulatedCounts kernel =
      counts_of("charmatch-direct", 30, loopwalk::oracle::charmatch(30)) - counts_of("charmatch-direct", 0, loopwalk::oracle::charmatch(0));
  // 30 * 30 * 30 = 27000, so the bounds allow between 1 and 20 instructions a step, 540000 at
  // most.
  EXPECT_GE(kernel.instructions, 27'000);
  EXPECT_LT(kernel.instructions, 20 * 27'000);
  // One write for each of the 900 pairs (i, j) is the least the kernel may do.
  EXPECT_GE(kernel.data_writes, 30 * 30);
}

// A branch over a few instructions counts as a branch, and the
// instructions it skips as not run. g++'s boolprod-direct compares x(i, k)
// and branches at every step, and only where x(i, k) is true (a third of
// the steps at n = 90, whose rows all start the fill's pattern afresh)
// tests the element and branches again: 2 + 2/3 + 2/9 instructions a step
// and a turn's 6 every eight steps. Counted as if every step ran the
// skipped test, it shows about one branch a step and 5.5 instructions.
TEST_F(SimulatedRun, CountsTheCodeABranchSkipsAsNotRun) {
  // The programs are built by the compiler that builds this test.
#if defined(__clang__) || !defined(__GNUC__)
  GTEST_SKIP() << "the branches stated are those of g++'s code";
#endif
  const std::int64_t order = 90;
  const std::int64_t steps = order * order * order;
  const SimulatedCounts kernel =
      counts_of("boolprod-direct", 90, loopwalk::oracle::boolprod(90)) -
      counts_of("boolprod-direct", 0, loopwalk::oracle::boolprod(0));
  EXPECT_GE(kernel.conditional_branches, steps * 4 / 3);
  EXPECT_LT(kernel.instructions, steps * 5);
}

TEST_F(SimulatedRun, SimulatesTheGeometryGiven) {
  // Down the rows of x at n = 200 the row-major walk of boolprod-direct
  // keeps 200 lines of x live; a 4 KiB L1 holds 64.
  const SimulatedCounts usual = counts_of("boolprod-direct", 200, loopwalk::oracle::boolprod(200));
  // Only the D1 cache changes, from 512 lines to 4096 / 64 = 64. The 200 live lines fit the first
  // and not the second. Each test has its own fixture object, so the change does not reach other
  // tests.
  setup_.caches.d1 = {4 * kib, 8, 64};
  const SimulatedCounts small = counts_of("boolprod-direct", 200, loopwalk::oracle::boolprod(200));
  // The cache geometry affects what is counted as a miss, not what the program executes. Equal
  // instruction counts show that both runs did the same work.
  EXPECT_EQ(small.instructions, usual.instructions);
  EXPECT_GT(small.l1d_read_misses, 4 * usual.l1d_read_misses);
}

TEST_F(SimulatedRun, PassesThroughHowTheProgramFailed) {
  // There is nothing to run here, so the message that names the program has to come through in the
  // run's standard error.
  const loopwalk::SimulatedRun missing =
      loopwalk::simulate_run(setup_, testing_support::simulated_program_path("no-such-program"), 1);
  EXPECT_FALSE(missing.process.succeeded());
  EXPECT_NE(missing.process.err.find("no-such-program"), std::string::npos) << missing.process.err;
  EXPECT_FALSE(missing.counts);

  // This program does start, then refuses the order and exits by itself. Its non-zero status and
  // its own message must come through, with nothing from valgrind in front of the message.
  const loopwalk::SimulatedRun too_large =
      loopwalk::simulate_run(setup_, testing_support::simulated_program_path("boolprod-sweep"), 501);
  EXPECT_TRUE(too_large.process.exited);
  EXPECT_NE(too_large.process.exit_status, 0);
  EXPECT_EQ(too_large.process.out, "");
  EXPECT_TRUE(too_large.process.err.starts_with("boolprod-sweep: ")) << too_large.process.err;
}

// valgrind decodes instructions in software, so it refuses an AVX-512 build
// on every processor, with or without AVX-512; a run that reaches no such
// instruction is counted.
TEST_F(SimulatedRun, SaysWhichInstructionsItCannotDecode) {
  // At order 10 the kernel runs and reaches an instruction valgrind cannot decode, so the program
  // ends before it prints a record. The order 0 run below stops short of such instructions and is
  // counted as usual.
  const loopwalk::SimulatedRun kernel = loopwalk::simulate_run(setup_, LOOPWALK_AVX512_PROGRAM, 10);
  EXPECT_FALSE(kernel.process.succeeded());
  EXPECT_EQ(kernel.process.out, "");
  EXPECT_EQ(kernel.undecodable, "this build's AVX-512 instructions") << kernel.process.err;

  const loopwalk::SimulatedRun start_up = loopwalk::simulate_run(setup_, LOOPWALK_AVX512_PROGRAM, 0);
  EXPECT_TRUE(start_up.process.succeeded()) << start_up.process.err;
  EXPECT_FALSE(start_up.undecodable);
  EXPECT_TRUE(start_up.counts) << start_up.no_counts;
}

class StatedWork : public SimulatedRun, public ::testing::WithParamInterface<const loopwalk::ProgramInfo*> {
protected:
  StatedWork() { path_of_ = testing_support::simulated_program_path; }
};

// The build under test keeps every loop nest, so its kernels do the work
// their registered checks demand at every order, small ones included.
TEST_P(StatedWork, IsDoneByThisBuild) {
#ifndef LOOPWALK_FAITHFUL_WALK
  // GTEST_SKIP returns from the test, so in such a build the rest is compiled but not run.
  GTEST_SKIP() << "an unconstrained build need not do the stated work";
#endif
  const loopwalk::ProgramInfo& program = *GetParam();
  const loopwalk::WorkCheck* check = loopwalk::find_work_check(program.work_check);
  // checked_programs only makes sure that the name is not empty. A name that find_work_check does
  // not know ends the test here, before the pointer is used.
  ASSERT_NE(check, nullptr) << program.work_check;
  // One run at order 0 serves all the orders below: taking its counts away leaves those of the
  // kernel, which is what the work checks judge.
  const SimulatedCounts start_up = counts_of(program.name, 0, program.record(0));
  for (const std::int32_t n : {1, 13, 60}) {
    const SimulatedCounts kernel = counts_of(program.name, n, program.record(n)) - start_up;
    const auto violation = check->violation(kernel, n);
    EXPECT_FALSE(violation) << program.name << " at n = " << n << ": " << *violation;
  }
}

std::vector<const loopwalk::ProgramInfo*> checked_programs() {
  std::vector<const loopwalk::ProgramInfo*> checked;
  // Bound by reference, so the pointers collected are to the catalog's own entries and not to a
  // loop copy. The entries have to outlive the tests that use them.
  for (const loopwalk::ProgramInfo& program : loopwalk::all_programs()) {
    if (!program.work_check.empty()) {
      checked.push_back(&program);
    }
  }
  return checked;
}

INSTANTIATE_TEST_SUITE_P(Programs, StatedWork, ::testing::ValuesIn(checked_programs()),
                         [](const auto& parameter) {
                           // GoogleTest accepts only letters, digits and underscores in these
                           // names, so boolprod-direct becomes boolprod_direct.
                           std::string name(parameter.param->name);
                           std::ranges::replace(name, '-', '_');
                           return name;
                         });

} // namespace
