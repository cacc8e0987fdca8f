// What the kernels run on and how their trials become the limits.
#include "driver/measures/limit_kernels.hpp"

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

constexpr std::uint64_t kib = 1024;
constexpr std::uint64_t mib = kib * kib;

loopwalk::Cache cache(int level, std::string type, std::uint64_t bytes) {
  loopwalk::Cache cache;
  cache.level = level;
  cache.type = std::move(type);
  cache.size_bytes = bytes;
  return cache;
}

struct LevelCase {
  std::string name;
  std::vector<loopwalk::Cache> caches;
  std::vector<std::pair<MemoryLevel, std::uint64_t>> streams; // each level's working set
};

TEST(StreamLevels, FillAShareOfEachDataCacheAndGoWellBeyondTheLargest) {
  const std::vector<LevelCase> cases{
      {"three levels",
       {cache(1, "Data", 48 * kib), cache(1, "Instruction", 32 * kib), cache(2, "Unified", mib),
        cache(3, "Unified", 32 * mib)},
       {{MemoryLevel::l1, 24 * kib}, {MemoryLevel::l2, 512 * kib}, {MemoryLevel::l3, 8 * mib},
        {MemoryLevel::memory, 256 * mib}}},
      {"no L3: memory from L2, at least 64 MiB",
       {cache(1, "Data", 32 * kib), cache(2, "Unified", 2 * mib)},
       {{MemoryLevel::l1, 16 * kib}, {MemoryLevel::l2, mib}, {MemoryLevel::memory, 64 * mib}}},
      {"no caches known: memory alone", {}, {{MemoryLevel::memory, 64 * mib}}},
      {"an instruction cache is no data level", {cache(1, "Instruction", 32 * kib)},
       {{MemoryLevel::memory, 64 * mib}}},
  };
  for (const LevelCase& test : cases) {
    loopwalk::Machine machine;
    machine.caches = test.caches;
    const std::vector<loopwalk::LevelBandwidth> levels = loopwalk::stream_levels(machine);
    ASSERT_EQ(levels.size(), test.streams.size()) << test.name;
    for (std::size_t index = 0; index < levels.size(); ++index) {
      EXPECT_EQ(levels[index].level, test.streams[index].first) << test.name;
      EXPECT_EQ(levels[index].stream_bytes, test.streams[index].second) << test.name;
    }
    EXPECT_EQ(levels.back().capacity_bytes, 0U) << test.name << ": memory has no capacity";
  }
}

TEST(LimitsPlan, RunsEveryStreamAtEveryLevelWithTheProgramsArguments) {
  loopwalk::Machine machine;
  machine.caches = {cache(1, "Data", 48 * kib), cache(2, "Unified", mib)};
  const loopwalk::LimitsPlan plan = loopwalk::limits_plan(machine);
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
  const loopwalk::KernelRun copy{"copy", 24 * kib};
  EXPECT_EQ(loopwalk::kernel_arguments(copy, plan),
            (std::vector<std::string>{"copy", "24576", std::to_string(plan.trial_time.count()),
                                      std::to_string(plan.trials)}));
}

TEST(ParseTrials, ReadsLinesOfUnitsAndNanosecondsAndNothingElse) {
  const auto trials = loopwalk::parse_trials("100 450\n8 2\n");
  ASSERT_TRUE(trials);
  ASSERT_EQ(trials->size(), 2U);
  EXPECT_EQ((*trials)[0].units, 100U);
  EXPECT_EQ((*trials)[0].nanoseconds, 450U);
  EXPECT_EQ((*trials)[1].units, 8U);
  for (const std::string_view bad : {"", "100 450", "100\n", "100 0\n", "0 450\n", "-1 450\n", "100 450 7\n",
                                     "100  450\n", "1e3 450\n", "100 450\nfinished\n", "100 99999999999999999999\n"}) {
    EXPECT_FALSE(loopwalk::parse_trials(bad)) << '"' << bad << '"';
  }
}

// Every kernel of the plan with trials that take `ns_per_unit` of its own.
std::vector<KernelTrials> uniform_trials(const loopwalk::LimitsPlan& plan,
                                         const std::function<double(const loopwalk::KernelRun&)>& ns_per_unit) {
  std::vector<KernelTrials> trials;
  for (const loopwalk::KernelRun& run : plan.runs) {
    KernelTrials& invocations = trials.emplace_back();
    for (int invocation = 0; invocation < 3; ++invocation) {
      const double jitter = 1 + 0.01 * invocation;
      constexpr std::uint64_t units = 1'000'000;
      const auto nanoseconds = static_cast<std::uint64_t>(std::llround(units * ns_per_unit(run) * jitter));
      invocations.push_back({{units, nanoseconds}, {units, nanoseconds}});
    }
  }
  return trials;
}

TEST(LimitsFrom, GivesEachKernelsFigureWithAnIntervalAndTheMispredictionOverTheHalfMispredicted) {
  loopwalk::Machine machine;
  machine.caches = {cache(1, "Data", 48 * kib)};
  const loopwalk::LimitsPlan plan = loopwalk::limits_plan(machine);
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
  EXPECT_NEAR(limits.add_latency_ns.value, 0.505, 0.001);
  EXPECT_LT(limits.add_latency_ns.low, limits.add_latency_ns.value);
  EXPECT_GT(limits.add_latency_ns.high, limits.add_latency_ns.value);
  EXPECT_NEAR(limits.taken_branch_ns.value, 0.2525, 0.001);
  // (3.535 - 0.505) ns a branch, half of them mispredicted.
  EXPECT_NEAR(limits.mispredicted_branch_ns.value, 6.06, 0.01);
  ASSERT_EQ(limits.levels.size(), 2U);
  const loopwalk::LevelBandwidth* l1 = limits.bandwidth_at(MemoryLevel::l1);
  const loopwalk::LevelBandwidth* memory = limits.bandwidth_at(MemoryLevel::memory);
  ASSERT_TRUE(l1 && memory);
  EXPECT_EQ(l1->capacity_bytes, 48 * kib);
  EXPECT_NEAR(l1->load_bytes_per_ns.value, 99.0, 0.1);
  EXPECT_NEAR(memory->load_bytes_per_ns.value, 24.75, 0.05);
  EXPECT_NEAR(memory->copy_bytes_per_ns.value, 3.96, 0.01);
  EXPECT_EQ(limits.bandwidth_at(MemoryLevel::l2), nullptr);
}

} // namespace
