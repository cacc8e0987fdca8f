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
};

// The loop code of a build, from its compiler's CMake id ("GNU", "Clang")
// and the flags its programs were compiled with:
//  - g++ unrolls a loop of run-time count only with -funroll-loops, by up
//    to its max-unroll-times (8), as a power of two, while the copies take
//    at most its max-average-unrolled-insns (80) instructions; its vector
//    loops are unrolled the same way.
//  - clang++ unrolls a loop of run-time count by its default runtime count
//    (8), halved while the copies exceed its partial-unroll threshold (150,
//    or -unroll-partial-threshold=N), and interleaves 4 vectors a turn.
//  - any other compiler is taken to unroll nothing.
LoopCode loop_code_of(std::string_view compiler, std::string_view flags);

// The copies of a body of `body_instructions` (its turn's own not counted)
// a turn runs.
int unroll_factor(const LoopCode& code, double body_instructions);

// What one pass of an innermost loop executes besides its body's steps:
// the turns of the loop, each with its count, compare and branch back; the
// vectors (of full or half width) and the scalar steps left over.
struct PassShape {
  double vectors = 0;       // vectors of either width
  double scalar_steps = 0;  // steps run one element at a time
  double turns = 0;         // turns of the loop, vector and scalar, each a count, a compare and a branch
};

// A scalar pass of `steps` steps whose body takes `body_instructions`.
PassShape scalar_pass(const LoopCode& code, std::int64_t steps, double body_instructions);

// A vector pass of `steps` steps, `lanes` to a vector, whose vector body
// takes `vector_instructions` and whose scalar steps take
// `scalar_instructions`.
PassShape vector_pass(const LoopCode& code, std::int64_t steps, std::int64_t lanes, double vector_instructions,
                      double scalar_instructions);

} // namespace loopwalk
