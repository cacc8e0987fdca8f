/*
 * Builds a small run in memory and checks what explain_run predicts for its rows, where it takes
 * the instruction counts from, and which vector width timed_vector_bits gives a build. RunFixture
 * holds the run's results, its net times and the machine's limits; the tests pass these to
 * explain_run and vary one input at a time. Rows are addressed by their position in the fixture,
 * so its row order and net times must stay in step. Several tests read one phase's instructions
 * from two calls and compare them, which shows the effect of the varied input alone.
 */
#include "driver/model/explained.hpp"

#include "driver/measures/machine.hpp"
#include "tests/driver/model/fixed_machine.hpp"
#include "support/machine_caches.hpp"

#include <gtest/gtest.h>

#include <string>

namespace loopwalk {
namespace {

using loopwalk::testing::cache_of;

Row row(std::string program, std::optional<std::int32_t> order) {
  Row made;
  made.program = std::move(program);
  made.order = order;
  return made;
}

// Compiler and target vary while version and walk stay fixed, so a difference between two builds
// comes from what the test passed.
BuildFacts build(std::string compiler, std::string target) {
  BuildFacts facts;
  facts.compiler = std::move(compiler);
  facts.compiler_version = "12.2.0";
  facts.walk = "faithful";
  facts.target = std::move(target);
  return facts;
}

// A run of two kernels, a start-up row and ratiosum on the fixed machine.
struct RunFixture {
  Results results;
  // Parallel to results.rows: entry i belongs to row i, and nullopt says that the row has no net
  // time.
  std::vector<std::optional<NetTime>> net_times;
  MachineLimitsSet limits{.provenance = {.cpu_model = "AMD EPYC", .host = "vm", .date = "2027-01-04T20:51:59Z",
                                         .processor = 13},
                          .states = {testing::fixed_limits()}};

  RunFixture() {
    results.build = build("GNU", "native (znver3), the level this build was compiled for");
    results.machine.vector_bits = 512;
    results.machine.caches = {cache_of(1, "Data", 48 << 10), cache_of(2, "Unified", 1 << 20),
                              cache_of(3, "Unified", 32 << 20)};
    // The tests use these positions: 0 is the start-up row, 1 the kernel with a net time, 2 a
    // kernel without one and 3 a program that gets no prediction.
    results.rows = {row("boolprod-direct", 0), row("boolprod-direct", 500), row("boolprod-sweep", 500),
                    row("ratiosum", std::nullopt)};
    NetTime net;
    net.per_step_ns = stats::Estimate{.value = 0.25, .low = 0.24, .high = 0.26};
    net_times = {std::nullopt, net, std::nullopt, std::nullopt};
  }
};

// Counts for a single row, whose program and order match row 1 of the fixture. It has to be marked
// as simulated to stand for the simulator's counts.
CounterResults counted_direct(BuildFacts facts, std::int64_t instructions) {
  CounterResults counts;
  counts.build = std::move(facts);
  CounterRow counted;
  counted.program = "boolprod-direct";
  counted.order = 500;
  counted.source = std::string(simulated_source);
  counted.counts = {{"instructions", instructions}, {"conditional_branches", 142'500'000}};
  counts.rows = {counted};
  return counts;
}

TEST(ExplainRun, PredictsEveryKernelRowAndSaysHowToGetLimitsWhereNoneAreKept) {
  const RunFixture run;
  // Without limits the reason is given in missing and no row is explained, instead of the call
  // failing.
  const RunExplanation none = explain_run(run.results, run.net_times, std::nullopt, nullptr);
  EXPECT_EQ(none.missing, no_limits_line());
  EXPECT_TRUE(std::ranges::none_of(none.rows, [](const auto& r) { return r.has_value(); }));

  const RunExplanation explained = explain_run(run.results, run.net_times, run.limits, nullptr);
  EXPECT_FALSE(explained.missing);
  ASSERT_EQ(explained.rows.size(), 4u);
  EXPECT_FALSE(explained.rows[0]); // start-up
  EXPECT_FALSE(explained.rows[3]); // no loop nest
  ASSERT_TRUE(explained.rows[1] && explained.rows[2]);
  // Measured over predicted time, so a value above 1 means slower than predicted: a prediction of
  // 0.125 ns against the 0.25 measured would give 2.
  EXPECT_DOUBLE_EQ(*explained.rows[1]->efficiency, 0.25 / explained.rows[1]->prediction.ns_per_step);
  EXPECT_FALSE(explained.rows[2]->efficiency); // no net time
  EXPECT_EQ(explained.limits_from, "measured on processor 13 of AMD EPYC at 2027-01-04T20:51:59Z");
  EXPECT_EQ(explained.counts_from, "from the loop nests");

  // A copy, so the fixture keeps its caches. Limits alone are not enough: without the caches there
  // is no prediction either.
  Results no_caches = run.results;
  no_caches.machine.caches.clear();
  EXPECT_TRUE(explain_run(no_caches, run.net_times, run.limits, nullptr).missing);
}

// Counts of another compiler's code say nothing of this one's.
TEST(ExplainRun, TakesTheSimulatedCountsOfTheSameCompilerOnly) {
  const RunFixture run;
  const auto product_instructions = [](const RunExplanation& explained) {
    return explained.rows[1]->prediction.phases[2].instructions;
  };
  const double nest = product_instructions(explain_run(run.results, run.net_times, run.limits, nullptr));
  // The same compiler but another target: that difference is accepted and named in counts_from,
  // which shows the target up to its comma.
  const CounterResults same = counted_direct(build("GNU", "x86-64-v3, counted in place of the timed native"), 632'500'000);
  const RunExplanation counted = explain_run(run.results, run.net_times, run.limits, &same);
  EXPECT_EQ(counted.counts_from, "simulated, of the x86-64-v3 programs");
  EXPECT_TRUE(counted.rows[1]->prediction.phases[2].counted);
  EXPECT_NE(product_instructions(counted), nest);
  const CounterResults other = counted_direct(build("Clang", "x86-64-v3"), 632'500'000);
  // The count is the same as above, so it would have shown had it been used. Exact equality holds
  // because both predictions come from the same inputs.
  EXPECT_EQ(product_instructions(explain_run(run.results, run.net_times, run.limits, &other)), nest);
}

// The build's compiler and flags say how its loops are unrolled: g++
// unrolls boolprod-direct's k loop eight times only with -funroll-loops.
TEST(ExplainRun, UnrollsAsTheBuildsFlagsSay) {
  RunFixture run;
  // Sets the flags on the shared fixture, so each call replaces those of the call before.
  const auto product_instructions = [&run](const std::string& flags) {
    run.results.build.flags = flags;
    return explain_run(run.results, run.net_times, run.limits, nullptr).rows[1]->prediction.phases[2].instructions;
  };
  const double plain = product_instructions("-O3 -march=native");
  const double unrolled = product_instructions("-O3 -march=native -funroll-loops");
  // 26/9 instructions a step and, unrolled, the pass's loop code of 402
  // (see the prediction's test), or a turn's 3 at each of 500; a store and
  // the loop around's turn.
  const double step = 26.0 / 9;
  // The ratio cancels how often the pass is repeated. With 500 steps of 26/9 it is about 1847.4 /
  // 2948.4 = 0.627.
  EXPECT_NEAR(unrolled / plain, (500 * step + 402 + 1) / (500 * step + 500 * 3 + 3 + 1), 1e-9);
}

TEST(TimedVectorBits, ComeFromTheLevelOrTheMachine) {
  Machine machine;
  machine.vector_bits = 512;
  struct Case {
    std::string target;
    int bits;
  };
  // Only native takes the machine's 512 bits. A named level keeps its own width on this machine,
  // 256 for x86-64-v3 and 128 for plain x86-64, and a target that is no x86-64 level gives 0.
  for (const Case& c : std::vector<Case>{{"native (znver3), the level this build was compiled for", 512},
                                         {"x86-64-v3", 256},
                                         {"x86-64", 128},
                                         {"x86-64-v4", 512},
                                         {"armv8-a", 0}}) {
    EXPECT_EQ(timed_vector_bits(build("GNU", c.target), machine), c.bits) << c.target;
  }
}

} // namespace
} // namespace loopwalk
