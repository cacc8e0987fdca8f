// What the kernels run on and how their trials become the limits.
#include "driver/measures/limit_kernels.hpp"
#include "support/machine_caches.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using loopwalk::KernelTrial;
using loopwalk::KernelTrials;
using loopwalk::MemoryLevel;

// Binary units, in bytes, because expected working sets are shares of cache sizes: half of 48 KiB
// is 24 × 1024 = 24,576, the very number the kernels' program is given as an argument.
constexpr std::uint64_t kib = 1024;
constexpr std::uint64_t mib = kib * kib;

using loopwalk::testing::cache_of;

// A machine's caches and the streams expected from them. `streams` is compared position by
// position, so it must run from the nearest level out to memory.
struct LevelCase {
  std::string name;
  std::vector<loopwalk::Cache> caches;
  std::vector<std::pair<MemoryLevel, std::uint64_t>> streams; // each level's working set
};

TEST(StreamLevels, FillAShareOfEachDataCacheAndGoWellBeyondTheLargest) {
  // L1 and L2 streams take half their cache (48 KiB gives 24 KiB, 1 MiB gives 512 KiB) and L3 a
  // quarter (32 MiB gives 8 MiB). The memory stream is eight times the 32 MiB L3, or 256 MiB;
  // eight times a 2 MiB L2 would be only 16 MiB, so the floor of 64 MiB applies, as it does with
  // no data cache at all.
  const std::vector<LevelCase> cases{
      {"three levels",
       {cache_of(1, "Data", 48 * kib), cache_of(1, "Instruction", 32 * kib), cache_of(2, "Unified", mib),
        cache_of(3, "Unified", 32 * mib)},
       {{MemoryLevel::l1, 24 * kib}, {MemoryLevel::l2, 512 * kib}, {MemoryLevel::l3, 8 * mib},
        {MemoryLevel::memory, 256 * mib}}},
      {"no L3: memory from L2, at least 64 MiB",
       {cache_of(1, "Data", 32 * kib), cache_of(2, "Unified", 2 * mib)},
       {{MemoryLevel::l1, 16 * kib}, {MemoryLevel::l2, mib}, {MemoryLevel::memory, 64 * mib}}},
      {"no caches known: memory alone", {}, {{MemoryLevel::memory, 64 * mib}}},
      {"an instruction cache is no data level", {cache_of(1, "Instruction", 32 * kib)},
       {{MemoryLevel::memory, 64 * mib}}},
  };
  for (const LevelCase& test : cases) {
    loopwalk::Machine machine;
    machine.caches = test.caches;
    const std::vector<loopwalk::LevelBandwidth> levels = loopwalk::stream_levels(machine);
    // Must hold before the loop, which indexes both lists by the same position.
    ASSERT_EQ(levels.size(), test.streams.size()) << test.name;
    for (std::size_t index = 0; index < levels.size(); ++index) {
      EXPECT_EQ(levels[index].level, test.streams[index].first) << test.name;
      EXPECT_EQ(levels[index].stream_bytes, test.streams[index].second) << test.name;
    }
    // Memory comes last, and a capacity of 0 marks it as unbounded; each case expects at least
    // this one level, so `back()` has an element.
    EXPECT_EQ(levels.back().capacity_bytes, 0U) << test.name << ": memory has no capacity";
  }
}

TEST(LimitsPlan, RunsEveryStreamAtEveryLevelWithTheProgramsArguments) {
  loopwalk::Machine machine;
  machine.caches = {cache_of(1, "Data", 48 * kib), cache_of(2, "Unified", mib)};
  const loopwalk::LimitsPlan plan = loopwalk::limits_plan(machine);
  // These two caches give three levels, L1, L2 and memory, hence nine stream runs. A count of
  // exactly 1 catches a missing run as well as a repeated one.
  for (const std::string kernel : {"load", "store", "copy"}) {
    for (const loopwalk::LevelBandwidth& level : plan.levels) {
      EXPECT_EQ(std::ranges::count_if(plan.runs,
                                      [&](const loopwalk::KernelRun& run) {
                                        return run.kernel == kernel && run.working_set_bytes == level.stream_bytes;
                                      }),
                1)
          << kernel << " at " << loopwalk::level_name(level.level);
    }
  }
  // The arguments are positional: kernel, bytes, trial time, trials. Sizes go out as plain decimal
  // digits with no unit.
  const loopwalk::KernelRun copy{"copy", 24 * kib};
  EXPECT_EQ(loopwalk::kernel_arguments(copy, plan),
            (std::vector<std::string>{"copy", "24576", std::to_string(plan.trial_time.count()),
                                      std::to_string(plan.trials)}));
}

TEST(ParseTrials, ReadsLinesOfUnitsNanosecondsAndTheWitnessAndNothingElse) {
  const auto trials = loopwalk::parse_trials("100 450 7000\n8 2 7100\n");
  ASSERT_TRUE(trials);
  ASSERT_EQ(trials->size(), 2U);
  EXPECT_EQ((*trials)[0].units, 100U);
  EXPECT_EQ((*trials)[0].nanoseconds, 450U);
  EXPECT_EQ((*trials)[0].witness_nanoseconds, 7000U);
  EXPECT_EQ((*trials)[1].units, 8U);
  // One fault spoils the whole text, even after a good line. The cases cover a missing final
  // newline, too few or too many fields, a zero in each field, a sign, a doubled space, an
  // exponent and a trailing word. The last number is above 18,446,744,073,709,551,615, the largest
  // 64-bit value, and must be refused rather than wrapped.
  for (const std::string_view bad :
       {"", "100 450 7000", "100 450\n", "100 0 7000\n", "0 450 7000\n", "100 450 0\n", "-1 450 7000\n",
        "100 450 7000 1\n", "100  450 7000\n", "1e3 450 7000\n", "100 450 7000\nfinished\n",
        "100 99999999999999999999 7000\n"}) {
    EXPECT_FALSE(loopwalk::parse_trials(bad)) << '"' << bad << '"';
  }
}

using NsPerUnit = std::function<double(const loopwalk::KernelRun&)>;

// Every kernel of the plan in 4 invocations of 4 trials, taking `ns_per_unit`
// of its own, 1 % longer in each invocation than in the one before; a trial
// for which `slowed` says so in a slow state, 1.5 times as long, its
// witness too.
std::vector<KernelTrials> synthetic_trials(const loopwalk::LimitsPlan& plan, const NsPerUnit& ns_per_unit,
                                           const std::function<bool(std::size_t run, int trial)>& slowed) {
  // The result is indexed by run, then invocation, then trial, with runs in the order of
  // `plan.runs`; that position is what ties a block of trials to its kernel.
  std::vector<KernelTrials> trials;
  for (std::size_t run = 0; run < plan.runs.size(); ++run) {
    KernelTrials invocations;
    for (int invocation = 0; invocation < 4; ++invocation) {
      std::vector<KernelTrial> block;
      for (int trial = 0; trial < 4; ++trial) {
        // `slowed` sees trials numbered 0 to 15 across all four invocations: trial 1 of invocation
        // 2 is number 9.
        const double state = slowed(run, invocation * 4 + trial) ? 1.5 : 1.0;
        // The factors are 1, 1.01, 1.02 and 1.03, with a mean of 1.015, which is why that number
        // appears in the expected figures below.
        const double jitter = 1 + 0.01 * invocation;
        constexpr std::uint64_t units = 1'000'000;
        const double nanoseconds = units * ns_per_unit(plan.runs[run]) * jitter * state;
        // Within the normal state the witness drifts only from 7000 to 7021, while a slow trial
        // starts at 10,500. The small drift must not be taken for a second state, and the large
        // gap must be. For a kernel at 0.5 ns, invocation 1 takes 1,000,000 × 0.5 × 1.01 = 505,000
        // ns.
        block.push_back({units, static_cast<std::uint64_t>(std::llround(nanoseconds)),
                         static_cast<std::uint64_t>(std::llround(7000 * state * (1 + 0.001 * trial)))});
      }
      invocations.push_back(std::move(block));
    }
    trials.push_back(std::move(invocations));
  }
  return trials;
}

// Trials with no slow state, so that only the 1 % steps between invocations widen the intervals.
std::vector<KernelTrials> uniform_trials(const loopwalk::LimitsPlan& plan, const NsPerUnit& ns_per_unit) {
  return synthetic_trials(plan, ns_per_unit, [](std::size_t, int) { return false; });
}

TEST(LimitsFrom, GivesEachKernelsFigureWithAnIntervalAndTheMispredictionOverTheHalfMispredicted) {
  loopwalk::Machine machine;
  machine.caches = {cache_of(1, "Data", 48 * kib)};
  const loopwalk::LimitsPlan plan = loopwalk::limits_plan(machine);
  // Times are per unit, and a stream's unit is a byte, so 0.01 ns means 100 bytes a nanosecond.
  // The random branches differ from the alternating ones by 3 ns, which becomes the
  // misprediction's cost; the kernels not named here all take 0.25 ns.
  const auto ns_per_unit = [](const loopwalk::KernelRun& run) {
    if (run.kernel == "add-chain") {
      return 0.5;
    }
    if (run.kernel == "branch-random") {
      return 3.5;
    }
    if (run.kernel == "branch-alternating") {
      return 0.5;
    }
    if (run.kernel == "load") {
      return run.working_set_bytes == 24 * kib ? 0.01 : 0.04; // 100 and 25 bytes a nanosecond
    }
    return 0.25;
  };
  const loopwalk::MachineLimits limits = loopwalk::limits_from(plan, uniform_trials(plan, ns_per_unit), "single");
  EXPECT_EQ(limits.speed_state, "single");
  // 0.5 × 1.015 = 0.5075, the mean over the four invocations.
  EXPECT_NEAR(limits.add_latency_ns.value, 0.5075, 0.001);
  // Strictly below, and above on the next line: the invocations differ by 1 % each, so an interval
  // of no width would mean that their spread was lost.
  EXPECT_LT(limits.add_latency_ns.low, limits.add_latency_ns.value);
  EXPECT_GT(limits.add_latency_ns.high, limits.add_latency_ns.value);
  EXPECT_NEAR(limits.taken_branch_ns.value, 0.25375, 0.001);
  // (3.5525 - 0.5075) ns a branch, half of them mispredicted.
  EXPECT_NEAR(limits.mispredicted_branch_ns.value, 6.09, 0.01);
  ASSERT_EQ(limits.levels.size(), 2U);
  const loopwalk::LevelBandwidth* l1 = limits.bandwidth_at(MemoryLevel::l1);
  const loopwalk::LevelBandwidth* memory = limits.bandwidth_at(MemoryLevel::memory);
  ASSERT_TRUE(l1 && memory);
  // Capacity is the whole cache, 48 KiB, not the 24 KiB the stream worked on.
  EXPECT_EQ(l1->capacity_bytes, 48 * kib);
  // Bandwidth is the inverse of time, so the longer invocations divide it: 100 / 1.015 is about
  // 98.5 bytes a nanosecond.
  EXPECT_NEAR(l1->load_bytes_per_ns.value, 100 / 1.015, 0.1);
  EXPECT_NEAR(memory->load_bytes_per_ns.value, 25 / 1.015, 0.05);
  EXPECT_NEAR(memory->copy_bytes_per_ns.value, 4 / 1.015, 0.01);
  // This machine has no L2, and an absent level gives a null pointer rather than an empty entry.
  EXPECT_EQ(limits.bandwidth_at(MemoryLevel::l2), nullptr);
}

// `slowed` picks the slow trials by the run's position in the plan and the trial's number from 0
// to 15; `states` lists the expected names, fast before slow.
struct StateCase {
  std::string name;
  std::function<bool(std::size_t run, int trial)> slowed;
  std::vector<std::string> states;
};

TEST(LimitsByState, SplitsTheTrialsByTheirWitnessOnlyWhereEveryKernelHasEnoughInBoth) {
  loopwalk::Machine machine;
  machine.caches = {cache_of(1, "Data", 48 * kib)};
  const loopwalk::LimitsPlan plan = loopwalk::limits_plan(machine);
  // Odd trials slow gives every kernel 8 trials in each state, two of each in every invocation,
  // and a split. If run 0 has none slow, the others' 8 are not enough and all stay together. In
  // the last case only 2 of the 16 trials of run 3 are slow.
  const std::vector<StateCase> cases{
      {"one state", [](std::size_t, int) { return false; }, {"single"}},
      {"half the trials slow", [](std::size_t, int trial) { return trial % 2 == 1; }, {"fast", "slow"}},
      {"one kernel never slow", [](std::size_t run, int trial) { return run != 0 && trial % 2 == 1; }, {"single"}},
      {"a few slow trials, no state of their own", [](std::size_t run, int trial) { return run == 3 && trial < 2; },
       {"single"}},
  };
  const auto ns_per_unit = [](const loopwalk::KernelRun&) { return 0.2; };
  for (const StateCase& test : cases) {
    const std::vector<loopwalk::MachineLimits> states =
        loopwalk::limits_by_state(plan, synthetic_trials(plan, ns_per_unit, test.slowed));
    std::vector<std::string> names;
    names.reserve(states.size());
    for (const loopwalk::MachineLimits& state : states) {
      names.push_back(state.speed_state);
    }
    EXPECT_EQ(names, test.states) << test.name;
    // The names are checked without stopping the test, so this size check also keeps the indexing
    // within bounds. Both states hold trials of every invocation, so each keeps the factor 1.015:
    // 0.2 gives 0.203 ns, and 0.2 × 1.5 = 0.3 gives 0.3045 ns.
    if (states.size() == 2) {
      EXPECT_NEAR(states[0].add_latency_ns.value, 0.2 * 1.015, 0.002) << test.name;
      EXPECT_NEAR(states[1].add_latency_ns.value, 0.3 * 1.015, 0.003) << test.name;
      // The intervals must not touch, which shows that no slow trial was counted among the fast
      // ones.
      EXPECT_LT(states[0].add_latency_ns.high, states[1].add_latency_ns.low) << test.name;
    }
  }
}

} // namespace
