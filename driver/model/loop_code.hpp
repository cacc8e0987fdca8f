// What a compiler makes of an innermost loop whose trip count is known only
// at run time, as its code shows, and what one pass of such a loop then
// executes: the copies of the body a turn of the loop runs, the vectors and
// the steps left over after them. The facts are of the compiler and its
// flags alone, never of the processor the code runs on.
#pragma once

#include <cstdint>
#include <string_view>

namespace loopwalk {

// How the steps a vector loop leaves over are run.
enum class VectorTail {
  // g++: at most one vector of half the width, then the last steps in the
  // scalar loop, unrolled as any scalar loop; the unrolled vector loop is
  // entered part way, so every whole vector runs in it.
  one_half_vector,
  // clang++: the vector loop runs whole turns only; vectors of half the
  // width take what is left as far as they fit, then a scalar loop runs
  // the last steps one a turn.
  half_vectors,
};

// A turn of a loop: its count, the compare with the bound and the branch.
// It is also what a compiler weighs a turn at when it decides how far to
// unroll, and what the loop around an innermost loop pays once a pass.
inline constexpr double turn_instructions = 3;

struct LoopCode {
  // Copies of the body one turn runs, at most, a power of two; halved
  // while the unrolled body would take more than `unrolled_instructions`.
  int max_unroll = 1;
  double unrolled_instructions = 0;
  // Vectors one turn of a half_vectors loop runs whatever their size
  // (clang++'s interleaving); a one_half_vector loop unrolls its vectors
  // as above.
  int vector_interleave = 0;
  VectorTail tail = VectorTail::one_half_vector;
  // g++'s unrolled scalar loop, as its listings show: the steps a whole
  // turn leaves over run first, peeled, entered by a dispatch on their
  // number; each turn advances every pointer twice (after the first copy
  // and at the end) before its compare and branch; and where the body only
  // tests a value that, once false, stays false, a turn whose first copy
  // finds it false jumps from its second test to the turn's end.
  bool peels_leftovers = false;
};

// The loop code of a build, from its compiler's CMake id ("GNU", "Clang")
// and the flags its programs were compiled with:
//  - g++ unrolls a loop of run-time count only with -funroll-loops, by up
//    to its max-unroll-times (8), as a power of two, while the copies take
//    at most its max-average-unrolled-insns (80) instructions; its vector
//    loops are unrolled the same way.
//    Unrolled so, it peels the leftover steps and threads a false test to
//    the turn's end (see `peels_leftovers`).
//  - clang++ unrolls a loop of run-time count by its default runtime count
//    (8), halved while the copies exceed its partial-unroll threshold (150,
//    or -unroll-partial-threshold=N), and interleaves 4 vectors a turn.
//  - any other compiler is taken to unroll nothing.
LoopCode loop_code_of(std::string_view compiler, std::string_view flags);

// The copies of a body of `body_instructions` (its turn's own not counted)
// a turn runs.
int unroll_factor(const LoopCode& code, double body_instructions);

// What one pass of an innermost loop executes besides its body's steps:
// the turns of the loop; the vectors (of full or half width) and the
// scalar steps left over; and the loop's own instructions and branches,
// its turns', its entry's and the turn of the loop around it.
struct PassShape {
  double vectors = 0;       // vectors of either width
  double scalar_steps = 0;  // steps run one element at a time
  double turns = 0;         // turns of the loop, vector and scalar, the leftover steps' included
  double loop_instructions = 0;
  double loop_branches = 0;
  double loop_taken = 0;
};

// A scalar pass of `steps` steps whose body takes `body_instructions` and
// advances `pointers` addresses of different strides (one index serves
// accesses of one stride).
PassShape scalar_pass(const LoopCode& code, std::int64_t steps, double body_instructions, int pointers);

// A scalar pass whose body only tests a value held in a register that was
// false from its first step on, so that no step reads or compares: g++'s
// threaded turns (see `peels_leftovers`), each of its first copy's test
// and branch, the pointers' first advance, the second copy's test and
// branch to the turn's end, and the turn's own; any other code runs each
// step's test and branch. Its leftover steps run `body_instructions`, the
// first being the one that found the value false.
PassShape settled_pass(const LoopCode& code, std::int64_t steps, double body_instructions, int pointers);

// A vector pass of `steps` steps, `lanes` to a vector, whose vector body
// takes `vector_instructions` and whose scalar steps take
// `scalar_instructions`.
PassShape vector_pass(const LoopCode& code, std::int64_t steps, std::int64_t lanes, double vector_instructions,
                      double scalar_instructions, int pointers);

} // namespace loopwalk
