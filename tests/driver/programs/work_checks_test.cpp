// The stated-work checks over counts: on figures measured with cachegrind
// from faithful and broken builds, and on this build's own programs.
#include "driver/programs/work_checks.hpp"

#include "driver/programs/catalog.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using loopwalk::SimulatedCounts;

TEST(WorkChecks, AreFoundByTheirNames) {
  std::set<std::string_view> names;
  for (const loopwalk::WorkCheck& check : loopwalk::all_work_checks()) {
    // Compares addresses: the lookup must return the registry's own entry and not a copy, so
    // pointers to checks can be compared and kept.
    EXPECT_EQ(loopwalk::find_work_check(check.name), &check);
    EXPECT_FALSE(check.states.empty()) << check.name;
    names.insert(check.name);
  }
  // A set drops repeats, so two checks with one name would make it smaller than the registry.
  EXPECT_EQ(names.size(), loopwalk::all_work_checks().size()) << "two checks share a name";
  EXPECT_EQ(loopwalk::find_work_check("no-such-check"), nullptr);
}

// A typo in a registration would leave a program unchecked without a word.
TEST(WorkChecks, AreTheOnesTheRegistryNames) {
  // Counted so that the five programs named below are shown to be the only ones with a check.
  // Giving another program a check means adding it here too.
  std::size_t checked = 0;
  for (const loopwalk::ProgramInfo& program : loopwalk::all_programs()) {
    if (!program.work_check.empty()) {
      EXPECT_NE(loopwalk::find_work_check(program.work_check), nullptr) << program.name << ": " << program.work_check;
      ++checked;
    }
  }
  EXPECT_EQ(loopwalk::find_program("charmatch-sweep")->work_check, "writes-every-step");
  EXPECT_EQ(loopwalk::find_program("charmatch-direct")->work_check, "runs-every-step");
  EXPECT_EQ(loopwalk::find_program("charmatch-flipped")->work_check, "stops-at-first-unequal-pair");
  EXPECT_EQ(loopwalk::find_program("boolprod-sweep")->work_check, "skips-false-columns");
  EXPECT_EQ(loopwalk::find_program("boolprod-wide")->work_check, "skips-false-columns");
  EXPECT_EQ(checked, 5U);
}

// Kernel counts (instructions, data reads, data writes; the misses and
// branches play no part) measured at n = 100 under cachegrind.
SimulatedCounts kernel(std::int64_t instructions, std::int64_t reads, std::int64_t writes) {
  // Filled by position: the three counts given come first, and the other five fields are zero.
  return {instructions, reads, writes, 0, 0, 0, 0, 0};
}

// The name becomes part of the test's name, where GoogleTest takes only letters, digits and
// underscores and wants no repeats within a suite. The readable description is therefore a field
// of its own.
struct CountsCase {
  const char* name;
  const char* what;
  const char* check;
  SimulatedCounts counts;
  std::int32_t n;
  const char* violation; // a word of the reason, or nullptr when the counts keep the work
};

// GoogleTest finds this through the argument's type, so it must stay in the namespace of
// CountsCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const CountsCase& given, std::ostream* out) { *out << given.what; }

class WorkCheckOnCounts : public ::testing::TestWithParam<CountsCase> {};

TEST_P(WorkCheckOnCounts, HoldsOrSaysWhy) {
  const CountsCase& given = GetParam();
  const loopwalk::WorkCheck* check = loopwalk::find_work_check(given.check);
  ASSERT_NE(check, nullptr) << given.check;
  // Returns the reason as an optional string, empty when the counts keep the stated work. The
  // order goes along because the bounds depend on it: a limit of n^3 is 1,000,000 steps at n = 100
  // but 1 at n = 1.
  const auto violation = check->violation(given.counts, given.n);
  if (given.violation == nullptr) {
    EXPECT_FALSE(violation) << given.what << ": " << *violation;
  } else {
    // ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(violation) << given.what;
    EXPECT_NE(violation->find(given.violation), std::string::npos) << given.what << ": " << *violation;
  }
}

// The same counts can be right for one check and wrong for another: 4,503,168 instructions pass
// runs-every-step at n = 100, being above 1,000,000, but fail stops-at-first-unequal-pair in
// FullScan, where a walk that stops early needs far fewer. The cases at n = 1, 5 and 10 guard
// against bounds so tight that small orders, where fixed costs weigh more, would fail.
// ReadsForFalseY keeps the writes of the faithful BoolSweepGcc, 356,346, so only its reads can
// break the check.
INSTANTIATE_TEST_SUITE_P(
    Measured, WorkCheckOnCounts,
    ::testing::Values(
        CountsCase{"SweepGcc", "charmatch-sweep, g++", "writes-every-step", kernel(5'596'750, 1'233'290, 1'024'443), 100,
                   nullptr},
        CountsCase{"SweepClang", "charmatch-sweep, clang++", "writes-every-step", kernel(9'468'625, 1'230'905, 1'023'043), 100,
                   nullptr},
        CountsCase{"SweepPathSplit", "charmatch-sweep, g++ with path splitting", "writes-every-step",
                   kernel(4'757'169, 746'793, 526'567), 100, "526567 data writes, fewer than the n^3 = 1000000"},
        CountsCase{"SweepOrder1", "charmatch-sweep at n = 1", "writes-every-step", kernel(200, 22, 20), 1, nullptr},
        CountsCase{"DirectGcc", "charmatch-direct, g++", "runs-every-step", kernel(4'503'168, 233'291, 31'944), 100, nullptr},
        CountsCase{"DirectLoopSplit", "charmatch-direct, g++ with loop splitting", "runs-every-step",
                   kernel(636'624, 225'891, 31'945), 100, "636624 instructions, fewer than the n^3 = 1000000"},
        CountsCase{"FlippedGcc", "charmatch-flipped, g++", "stops-at-first-unequal-pair", kernel(673'151, 235'989, 43'646), 100,
                   nullptr},
        CountsCase{"FlippedClang", "charmatch-flipped, clang++", "stops-at-first-unequal-pair",
                   kernel(1'261'722, 230'805, 40'242), 100, nullptr},
        CountsCase{"FlippedClangOrder10", "charmatch-flipped, clang++, n = 10", "stops-at-first-unequal-pair", kernel(7'241, 1'128, 604),
                   10, nullptr},
        CountsCase{"FullScan", "a scan of all n pairs, as charmatch-direct's", "stops-at-first-unequal-pair",
                   kernel(4'503'168, 233'291, 31'944), 100, "past their first unequal pair"},
        CountsCase{"BoolSweepGcc", "boolprod-sweep, g++", "skips-false-columns", kernel(2'114'660, 593'372, 356'346), 100, nullptr},
        CountsCase{"BoolWideClang", "boolprod-wide, clang++", "skips-false-columns", kernel(2'904'769, 592'786, 356'544), 100,
                   nullptr},
        CountsCase{"BoolSweepOrder5", "boolprod-sweep, g++, n = 5", "skips-false-columns", kernel(2'826, 219, 135), 5, nullptr},
        CountsCase{"WritesForFalseY", "a sweep that writes for a false y(k, j) too", "skips-false-columns",
                   kernel(6'000'000, 2'000'000, 1'030'000), 100, "elements were written where y(k, j) is false"},
        CountsCase{"ReadsForFalseY", "a sweep that reads x for a false y(k, j) too", "skips-false-columns",
                   kernel(6'000'000, 2'000'000, 356'346), 100, "elements were read where y(k, j) is false"}),
    [](const auto& parameter) { return std::string(parameter.param.name); });

// Stand-ins that print the right record without doing the work: their run at
// n does what their run at 0 does, so the kernel's counts (the difference)
// are those of formatting another number, a few dozen instructions. Every
// check fails each of them at the orders the quick counters run.
INSTANTIATE_TEST_SUITE_P(
    StandIns, WorkCheckOnCounts,
    ::testing::Values(
        CountsCase{"SweepStandIn", "a charmatch-sweep that prints its count", "writes-every-step", kernel(55, 12, 6), 10,
                   "fewer than the n^3"},
        CountsCase{"DirectStandIn", "a charmatch-direct that prints its count", "runs-every-step", kernel(55, 12, 6), 10,
                   "fewer than the n^3"},
        CountsCase{"FlippedStandIn", "a charmatch-flipped that prints its count", "stops-at-first-unequal-pair",
                   kernel(55, 12, 6), 10, "the elements were not scanned"},
        CountsCase{"FlippedStandInOrder40", "a charmatch-flipped that prints its count, n = 40",
                   "stops-at-first-unequal-pair", kernel(55, 12, 6), 40, "the elements were not scanned"},
        CountsCase{"BoolStandIn", "a boolprod-sweep or -wide that prints its sum", "skips-false-columns", kernel(55, 2, 1), 10,
                   "the product was not formed"},
        CountsCase{"BoolStandInOrder40", "a boolprod-sweep or -wide that prints its sum, n = 40", "skips-false-columns",
                   kernel(55, 12, 6), 40, "the product was not formed"}),
    [](const auto& parameter) { return std::string(parameter.param.name); });

} // namespace
