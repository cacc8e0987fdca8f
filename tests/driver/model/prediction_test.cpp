#include "driver/model/prediction.hpp"

#include "tests/driver/model/fixed_machine.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>
#include <numeric>
#include <string>

namespace loopwalk {
namespace {

using testing::fixed_caches;
using testing::fixed_limits;

CodeFacts code(std::optional<StepCounts> counted, bool counted_is_timed, int vector_bits) {
  CodeFacts facts;
  facts.counted = counted;
  facts.counted_is_timed = counted_is_timed;
  facts.vector_bits = vector_bits;
  return facts;
}

CodeFacts vectors(int bits) { return code(std::nullopt, false, bits); }
CodeFacts counts(StepCounts counted) { return code(counted, false, 0); }

RowPrediction predicted(std::string_view program, std::int32_t n, const CodeFacts& code = {},
                        const MachineLimits& limits = fixed_limits()) {
  auto result = predict_row(program, n, fixed_caches(), limits, code);
  if (const auto* why = std::get_if<std::string>(&result)) {
    ADD_FAILURE() << *why;
    return {};
  }
  return std::get<RowPrediction>(result);
}

// The simulated counts of the g++ 12 x86-64-v3 programs at 500
// (simulated_misses.csv), per step of n^3.
constexpr StepCounts boolprod_direct_500{.instructions = 3.73, .branches = 1.47};

TEST(Prediction, TheRowsTimeIsItsPhasesOverTheSteps) {
  const RowPrediction row = predicted("charmatch-sweep", 250, vectors(512));
  const double phases_ns = std::accumulate(row.phases.begin(), row.phases.end(), 0.0,
                                           [](double sum, const PhasePrediction& p) { return sum + p.ns; });
  EXPECT_NEAR(row.ns_per_step * 250.0 * 250 * 250, phases_ns, 1e-6 * phases_ns);
  EXPECT_GT(row.outside_product_share, 0);
  EXPECT_LT(row.outside_product_share, 1);
  for (const PhasePrediction& phase : row.phases) {
    const double data = std::accumulate(phase.level_ns.begin(), phase.level_ns.end(), 0.0);
    EXPECT_NEAR(phase.ns, std::max({phase.core_ns, phase.latency_ns, data}) + phase.first_touch_ns, 1e-9 * phase.ns)
        << phase.phase;
  }
}

// Each limit bounds the rows whose walk leans on it, on the fixed machine.
TEST(Prediction, NamesTheLimitEachWalkLeansOn) {
  struct Case {
    std::string_view program;
    std::int32_t n;
    CodeFacts code;
    Bound bound;
  };
  for (const Case& c : {
           // A running real sum waits on every add: 2 cycles a step.
           Case{"real-direct", 500, {}, Bound::latency},
           // A scalar branch a step.
           Case{"boolprod-direct", 500, counts(boolprod_direct_500), Bound::core},
           // A vector sweep of 4-byte columns, 16 to a vector.
           Case{"boolprod-wide", 500, vectors(512), Bound::l1},
           // At 100 the n^2 phases' fresh pages outweigh the n^3 sweep.
           Case{"boolprod-wide", 100, vectors(512), Bound::first_touch},
       }) {
    const RowPrediction row = predicted(c.program, c.n, c.code);
    EXPECT_EQ(bound_name(row.bound), bound_name(c.bound)) << c.program << " " << c.n;
  }
  const RowPrediction real = predicted("real-direct", 500);
  EXPECT_NEAR(real.ns_per_step, fixed_limits().add_latency_ns.value, 0.05 * real.ns_per_step);
}

// The simulator counts the whole kernel: the product gets what the n^2
// phases' own nests do not account for, and nothing below zero.
TEST(Prediction, TheProductGetsTheCountsTheOtherPhasesLeave) {
  const std::int32_t n = 500;
  const RowPrediction uncounted = predicted("boolprod-direct", n);
  const RowPrediction counted = predicted("boolprod-direct", n, counts(boolprod_direct_500));
  double others = 0;
  for (std::size_t p = 0; p < counted.phases.size(); ++p) {
    if (counted.phases[p].phase != "product") {
      others += counted.phases[p].instructions;
      EXPECT_EQ(counted.phases[p].instructions, uncounted.phases[p].instructions);
      EXPECT_FALSE(counted.phases[p].counted);
    }
  }
  const auto product = std::ranges::find(counted.phases, std::string_view("product"), &PhasePrediction::phase);
  EXPECT_TRUE(product->counted);
  EXPECT_NEAR(product->instructions + others, boolprod_direct_500.instructions * n * n * n, 1);
  const RowPrediction too_few = predicted("boolprod-direct", n, counts(StepCounts{.instructions = 1e-6, .branches = 0}));
  for (const PhasePrediction& phase : too_few.phases) {
    EXPECT_GE(phase.instructions, 0) << phase.phase;
  }
}

// A vector loop's counts are of the code the simulator ran; they stand for
// the timed code only when it is the same code, and a scalar loop is the
// same code at every vector width.
TEST(Prediction, CountsOfOtherCodeStandOnlyForScalarLoops) {
  const StepCounts doubled{.instructions = 10, .branches = 2.3};
  const auto product_core = [](const RowPrediction& row) {
    return std::ranges::find(row.phases, std::string_view("product"), &PhasePrediction::phase)->core_ns;
  };
  const double vector_own = product_core(predicted("charmatch-sweep", 500, vectors(512)));
  EXPECT_EQ(product_core(predicted("charmatch-sweep", 500, code(doubled, false, 512))), vector_own);
  EXPECT_GT(product_core(predicted("charmatch-sweep", 500,
                                   code(doubled, true, 512))),
            2 * vector_own);
  // Without branches the core's time is the instructions' alone, besides
  // the mispredicted exits, which come from the nest, and the stores.
  const StepCounts none{.instructions = 0, .branches = 0};
  const StepCounts plain{.instructions = boolprod_direct_500.instructions, .branches = 0};
  const StepCounts twice{.instructions = 2 * boolprod_direct_500.instructions, .branches = 0};
  const double exits = product_core(predicted("boolprod-direct", 500, counts(none)));
  const double scalar_counted = product_core(predicted("boolprod-direct", 500, counts(plain))) - exits;
  const double scalar_doubled = product_core(predicted("boolprod-direct", 500, counts(twice))) - exits;
  const double counted_ns = plain.instructions * 500.0 * 500 * 500 * fixed_limits().scalar_op_ns.value;
  EXPECT_NEAR(scalar_doubled - scalar_counted, counted_ns, 1e-3 * counted_ns);
  // A pass's exit and its one store of result(i, j).
  EXPECT_NEAR(exits, 500.0 * 500 * (fixed_limits().mispredicted_branch_ns.value + fixed_limits().store_ns.value),
              1e-6 * exits);
}

const PhasePrediction& phase_named(const RowPrediction& row, std::string_view name) {
  return *std::ranges::find(row.phases, name, &PhasePrediction::phase);
}

// The product's instructions and branches per pass of its innermost loop,
// worked out from the loop nest by hand, as each build's loop code runs it.
TEST(Prediction, APassCostsItsStepsAndItsTurnsAsTheCompilerUnrollsThem) {
  const LoopCode gnu = loop_code_of("GNU", "-O3 -funroll-loops");
  const LoopCode plain = loop_code_of("GNU", "-O3");
  struct Case {
    std::string_view program;
    int vector_bits;
    LoopCode loops;
    double passes;
    double instructions; // per pass
    double branches;
    double taken;
  };
  const double all_passes = 500.0 * 500;
  for (const Case& c : std::vector<Case>{
           // A step compares x(i, k), which the compare takes from memory,
           // and branches on it; where x is true (a third of the steps) it
           // tests the element in its register and branches on it, and
           // where the element is still false too (2/9 of the steps) loads
           // y(k, j): 2 + 2/3 + 2/9 = 26/9 instructions and 4/3 branches a
           // step. The pass stores result(i, j) once. x and y advance at
           // different strides: two pointers. Unrolled eight times by g++:
           // 62 turns of 2 x 2 advances, a compare and a branch (6); 4
           // steps left over, entered by the remainder's 8 instructions and
           // branch and 4 compares and branches (17), each advancing both
           // pointers, then the end's test (10); the loop around, 3.
           {"boolprod-direct", 0, gnu, all_passes, 500 * 26.0 / 9 + 62 * 6 + 17 + 10 + 3 + 1,
            500 * 4.0 / 3 + 62 + 5 + 1 + 1, 62 + 1 + 1},
           {"boolprod-direct", 0, plain, all_passes, 500 * 26.0 / 9 + 500 * 3 + 3 + 1, 500 * 4.0 / 3 + 501, 501},
           // A pass runs where y(k, j) is true, a third of them; it reads
           // y(k, j) once. A vector reads x and result and writes result:
           // 3 accesses, two of them taken by its 2 operations, so 3; a
           // scalar step branches too, 4. At 512 bits 64 lanes: 8 vectors,
           // 20 steps and 14 turns (see the loop code's test), and the
           // loop around's turn.
           {"boolprod-sweep", 512, gnu, all_passes / 3, 8 * 3 + 20 * 4 + 15 * 3 + 1, 20 + 15, 15},
           // Without vectors, every step is scalar and unrolled eight
           // times; x(i, k) and result(i, j) share one index: turns of 4.
           {"boolprod-sweep", 0, gnu, all_passes / 3, 500 * 4 + 62 * 4 + 17 + 6 + 3 + 1, 500 + 69, 64},
           // One element in 11 matches: its pass reads both of each pair,
           // compares (one read taken), sets the element on registers and
           // tests it: 4 a step, the turns and entry as boolprod-direct's,
           // and the first pair's two reads and the store a pass (2405).
           // The others turn false at the first pair: their 4 leftover
           // steps run the body (16) and each of 62 threaded turns runs 2
           // tests and branches, 2 x 2 advances, a compare and a branch
           // (10, 3 branches, all taken): 16 + 620 + 17 + 10 + 3 + 3.
           {"charmatch-direct", 0, gnu, all_passes, (2405 + 10 * 669) / 11.0, (569 + 10 * 197) / 11.0,
            (64 + 10 * 188) / 11.0},
       }) {
    CodeFacts facts = vectors(c.vector_bits);
    facts.loops = c.loops;
    const PhasePrediction product = phase_named(predicted(c.program, 500, facts), "product");
    const std::string what = fmt::format("{} at {} bits, {} copies", c.program, c.vector_bits, c.loops.max_unroll);
    EXPECT_NEAR(product.instructions, c.passes * c.instructions, 1e-6 * product.instructions) << what;
    EXPECT_NEAR(product.branches, c.passes * c.branches, 1e-6 * product.branches) << what;
    EXPECT_NEAR(product.mispredicted, c.passes, 1e-6) << what;
    const double taken_ns = c.passes * (c.taken * fixed_limits().taken_branch_ns.value +
                                        (c.branches - c.taken) * fixed_limits().not_taken_branch_ns.value);
    const double instructions_ns = c.passes * c.instructions * fixed_limits().scalar_op_ns.value;
    EXPECT_NEAR(product.core_ns - c.passes * fixed_limits().mispredicted_branch_ns.value,
                std::max(taken_ns, instructions_ns), 1e-3 * product.core_ns)
        << what;
  }
}

// A vector that straddles two lines takes L1 twice: columns of 2000 bytes
// start on a line one time in four, of 500 bytes one time in sixteen; a
// 32-byte vector of a column that starts 16 or 48 bytes into a line
// straddles every other time.
TEST(Prediction, AVectorAccessAcrossTwoLinesTakesL1Twice) {
  struct Case {
    std::string_view program;
    int vector_bits;
    double l1_bytes_over_accessed;
  };
  for (const Case& c : std::vector<Case>{{"boolprod-wide", 512, 1.75},
                                         {"boolprod-sweep", 512, 1 + 15.0 / 16},
                                         {"boolprod-wide", 256, 1.25},
                                         {"boolprod-wide", 0, 1}}) {
    const std::int32_t n = 500;
    const WalkTraffic traffic = walk_traffic(*program_walk(c.program), n, fixed_caches());
    const auto product = std::ranges::find(traffic.phases, std::string_view("product"), &PhaseTraffic::phase);
    const MachineLimits limits = fixed_limits();
    const LevelBandwidth& l1 = limits.levels.front();
    const double accessed_ns =
        product->bytes_read / l1.load_bytes_per_ns.value + product->bytes_written / l1.store_bytes_per_ns.value;
    const double l1_ns = phase_named(predicted(c.program, n, vectors(c.vector_bits)), "product").level_ns[0];
    // The once-a-pass read of y(k, j) never straddles (a thousandth of the
    // bytes), and 32 of the 500 columns of 500 bytes start on a line.
    EXPECT_NEAR(l1_ns / accessed_ns, c.l1_bytes_over_accessed, 5e-3) << c.program << " " << c.vector_bits;
  }
}

TEST(Prediction, RefusesWhatItCannotPredict) {
  struct Case {
    std::string_view program;
    std::int32_t n;
    MachineLimits limits;
    std::string why;
  };
  MachineLimits no_branch_cost = fixed_limits();
  no_branch_cost.taken_branch_ns = {};
  MachineLimits no_memory = fixed_limits();
  no_memory.levels.pop_back();
  MachineLimits nan_add = fixed_limits();
  nan_add.add_latency_ns.value = std::nan("");
  for (const Case& c : std::vector<Case>{
           {"ratiosum", 0, fixed_limits(), "ratiosum has no loop nest to predict"},
           {"no-such-program", 10, fixed_limits(), "no-such-program has no loop nest to predict"},
           {"real-direct", 0, fixed_limits(), "real-direct runs no kernel at order 0"},
           {"real-direct", 501, fixed_limits(), "real-direct runs no kernel at order 501"},
           {"real-direct", 100, no_branch_cost, "the limits hold no taken branch cost"},
           {"real-direct", 100, no_memory, "the limits hold no bandwidth of memory"},
           {"real-direct", 100, nan_add, "the limits hold no dependent add latency"},
       }) {
    const auto result = predict_row(c.program, c.n, fixed_caches(), c.limits, {});
    ASSERT_TRUE(std::holds_alternative<std::string>(result)) << c.why;
    EXPECT_EQ(std::get<std::string>(result), c.why);
  }
}

TEST(Prediction, EfficiencyIsMeasuredOverPredicted) {
  const RowPrediction row = predicted("real-direct", 250);
  EXPECT_DOUBLE_EQ(efficiency(2 * row.ns_per_step, row), 2);
  EXPECT_DOUBLE_EQ(efficiency(row.ns_per_step, row), 1);
}

} // namespace
} // namespace loopwalk
