#include "driver/model/loop_code.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace loopwalk {
namespace {

constexpr std::string_view gnu_flags = "-std=c++20 -O3 -march=native -funroll-loops -falign-loops=64";

TEST(LoopCode, FollowsTheCompilerAndItsFlags) {
  struct Case {
    std::string_view compiler;
    std::string_view flags;
    int max_unroll;
    double unrolled_instructions;
    int vector_interleave;
    VectorTail tail;
  };
  for (const Case& c : std::vector<Case>{
           {"GNU", gnu_flags, 8, 80, 0, VectorTail::one_half_vector},
           // g++ unrolls no loop of run-time count without the flag, nor
           // with a flag that only starts like it.
           {"GNU", "-O3 -march=native", 1, 0, 0, VectorTail::one_half_vector},
           {"GNU", "-O3 -funroll-loops-extra", 1, 0, 0, VectorTail::one_half_vector},
           {"Clang", "-O3 -march=native", 8, 150, 4, VectorTail::half_vectors},
           {"Clang", "-O3 -mllvm -unroll-partial-threshold=300", 8, 300, 4, VectorTail::half_vectors},
           {"Clang", "-O3 -mllvm -unroll-partial-threshold=x", 8, 150, 4, VectorTail::half_vectors},
           {"Intel", gnu_flags, 1, 0, 0, VectorTail::one_half_vector},
       }) {
    const LoopCode code = loop_code_of(c.compiler, c.flags);
    EXPECT_EQ(code.max_unroll, c.max_unroll) << c.compiler << " " << c.flags;
    EXPECT_EQ(code.unrolled_instructions, c.unrolled_instructions) << c.compiler << " " << c.flags;
    EXPECT_EQ(code.vector_interleave, c.vector_interleave) << c.compiler << " " << c.flags;
    EXPECT_EQ(code.tail, c.tail) << c.compiler << " " << c.flags;
  }
}

// The copies halve while they would take more than the budget, each with
// its turn's count, compare and branch.
TEST(LoopCode, UnrollsWhileTheCopiesFitTheBudget) {
  const LoopCode gnu = loop_code_of("GNU", gnu_flags);
  struct Case {
    double body;
    int copies;
  };
  for (const Case& c : std::vector<Case>{{2, 8}, {7, 8}, {8, 4}, {21, 2}, {40, 1}, {200, 1}}) {
    EXPECT_EQ(unroll_factor(gnu, c.body), c.copies) << c.body;
  }
  EXPECT_EQ(unroll_factor(loop_code_of("GNU", "-O3"), 2), 1);
}

// One pass as each compiler runs it: a scalar loop in turns of eight and
// its leftover steps one a turn; a vector loop of 64 lanes at 500 and 2000
// steps, with g++'s one half vector and clang++'s interleaved turns.
TEST(LoopCode, APassRunsItsVectorsThenTheStepsLeftOver) {
  const LoopCode gnu = loop_code_of("GNU", gnu_flags);
  const LoopCode clang = loop_code_of("Clang", "-O3");
  const LoopCode plain = loop_code_of("GNU", "-O3");
  struct Case {
    std::string_view what;
    PassShape pass;
    PassShape expected;
  };
  for (const Case& c : std::vector<Case>{
           {"g++ scalar 500", scalar_pass(gnu, 500, 3, 2), {.vectors = 0, .scalar_steps = 500, .turns = 62 + 4}},
           {"g++ scalar 250", scalar_pass(gnu, 250, 3, 2), {.vectors = 0, .scalar_steps = 250, .turns = 31 + 2}},
           {"not unrolled", scalar_pass(plain, 250, 3, 2), {.vectors = 0, .scalar_steps = 250, .turns = 250}},
           // 7 vectors (7 turns: none is a whole turn of 8), a half vector
           // for 32 of the 52 left, 20 steps in two turns of 8 and 4 of one.
           {"g++ vectors 500", vector_pass(gnu, 500, 64, 3, 4, 2),
            {.vectors = 8, .scalar_steps = 20, .turns = 7 + 1 + 2 + 4}},
           // A body of 21 unrolls twice: 31 vectors in 15 turns and one; 16
           // left, too few for a half vector, in two turns of 8.
           {"g++ vectors 2000", vector_pass(gnu, 2000, 64, 21, 4, 2),
            {.vectors = 31, .scalar_steps = 16, .turns = 15 + 1 + 2}},
           // One turn of four vectors, seven half vectors for 224 of the
           // 244 left, then 20 steps one a turn.
           {"clang++ vectors 500", vector_pass(clang, 500, 64, 3, 4, 2),
            {.vectors = 4 + 7, .scalar_steps = 20, .turns = 1 + 7 + 20}},
           {"one lane is scalar", vector_pass(gnu, 500, 1, 3, 4, 2), scalar_pass(gnu, 500, 4, 2)},
       }) {
    EXPECT_EQ(c.pass.vectors, c.expected.vectors) << c.what;
    EXPECT_EQ(c.pass.scalar_steps, c.expected.scalar_steps) << c.what;
    EXPECT_EQ(c.pass.turns, c.expected.turns) << c.what;
  }
}

// The loop's own instructions, branches and taken branches in one pass,
// worked out by hand from g++'s unrolled code: at 250, 31 turns and 2
// steps left over, entered by the remainder's 8 instructions and branch and
// two compares and branches (13), the leftover steps advancing each pointer
// once, then the end's test; at 256 none left over, the remainder's branch
// taken; at 255 seven, the sixth compare falling through to them. The loop
// around turns once (3).
TEST(LoopCode, APassPaysItsTurnsItsEntryAndItsLeftoverStepsAsTheCompilerRunsThem) {
  const LoopCode gnu = loop_code_of("GNU", gnu_flags);
  const LoopCode clang = loop_code_of("Clang", "-O3");
  struct Case {
    std::string_view what;
    PassShape pass;
    double instructions;
    double branches;
    double taken;
  };
  for (const Case& c : std::vector<Case>{
           // Two pointers: 6 a turn.
           {"two pointers 250", scalar_pass(gnu, 250, 3, 2), 31 * 6 + 13 + 2 * 2 + 2 + 3, 31 + 3 + 1 + 1, 31 + 1 + 1},
           // One shared index: 4 a turn.
           {"one index 250", scalar_pass(gnu, 250, 3, 1), 31 * 4 + 13 + 2 * 1 + 2 + 3, 31 + 3 + 1 + 1, 31 + 1 + 1},
           {"none left 256", scalar_pass(gnu, 256, 3, 2), 32 * 6 + 9 + 3, 32 + 1 + 1, 32 + 1 + 1},
           {"seven left 255", scalar_pass(gnu, 255, 3, 2), 31 * 6 + 21 + 7 * 2 + 2 + 3, 31 + 7 + 1 + 1, 31 + 0 + 1},
           // A settled pass: each turn tests and branches twice, advances
           // both pointers, compares and branches: 10, 3 branches, all
           // taken.
           {"settled 250", settled_pass(gnu, 250, 3, 2), 31 * 10 + 13 + 2 * 2 + 2 + 3, 31 * 3 + 3 + 1 + 1,
            31 * 3 + 1 + 1},
           // Not peeled: 3 a turn, leftover steps one a turn; a settled
           // step its test and its branch, taken.
           {"clang++ 250", scalar_pass(clang, 250, 3, 2), (31 + 2 + 1) * 3, 31 + 2 + 1, 31 + 2 + 1},
           {"clang++ settled 250", settled_pass(clang, 250, 3, 2), (31 + 2 + 1) * 3 + 250 * 2, 31 + 2 + 1 + 250,
            31 + 2 + 1 + 250},
       }) {
    EXPECT_EQ(c.pass.loop_instructions, c.instructions) << c.what;
    EXPECT_EQ(c.pass.loop_branches, c.branches) << c.what;
    EXPECT_EQ(c.pass.loop_taken, c.taken) << c.what;
  }
  // A settled pass runs the body at its leftover steps only.
  EXPECT_EQ(settled_pass(gnu, 250, 3, 2).scalar_steps, 2);
  EXPECT_EQ(scalar_pass(gnu, 250, 3, 2).scalar_steps, 250);
}

} // namespace
} // namespace loopwalk
