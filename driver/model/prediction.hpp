// The time a walk is predicted to take per step, from the machine's measured
// limits and the walk's own traffic and instructions, phase by phase, and
// the limit that bounds it.
//
// The model, per phase (the execution-cache-memory overlap rule): the core's
// work overlaps the data's transfers, the transfers of the levels do not
// overlap one another, and a chain of dependent adds runs no faster than its
// latency; so a phase takes the largest of
//   core:    max(instructions x scalar op, stores x store, taken x taken
//            branch + the other branches x not-taken branch)
//            + mispredicted x mispredicted branch, where each pass of an
//            innermost loop mispredicts its exit once and the data's
//            branches follow patterns the predictor learns; the loop's
//            count, compare and branch back are paid once per turn of the
//            copies the compiler unrolls, with the pass's entry and
//            leftover steps and a settled element's threaded turns, and a
//            vector loop's pass runs its whole vectors and then the steps
//            they leave over, as the build's compiler runs them
//            (driver/model/loop_code.hpp)
//   latency: dependent adds x add latency
//   data:    the bytes the accesses move in L1 over L1's bandwidth (a
//            vector straddling two lines moving both), plus for each level
//            below the lines it serves over its bandwidth (loads, stores,
//            or copies for lines read and written back)
// and then the first touch of its fresh pages, which nothing overlaps. The
// row's time is the sum over its phases, over n^3 steps. No figure in it
// comes from a timed run.
#pragma once

#include "driver/measures/machine_limits.hpp"
#include "driver/model/loop_code.hpp"
#include "driver/model/row_prediction.hpp"
#include "driver/model/traffic.hpp"
#include "driver/model/walks.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace loopwalk {

// A kernel's counts per step of its n^3, as the simulator gives them for the
// whole kernel at one order. Its mispredictions are not taken: its
// predictor is a simple one that misses patterns a modern core learns
// (boolprod-flipped: 0.03 a step simulated, which alone would cost more
// than the row's whole measured time at 6 ns each); they come from the loop
// nest instead.
struct StepCounts {
  double instructions = 0;
  double branches = 0; // conditional
};

// What the prediction knows of the code that runs: the counts of a
// simulated run where there are some, whether that run was of the same
// code as the one timed, the vector width the timed code was built for and
// what its compiler makes of an innermost loop.
struct CodeFacts {
  std::optional<StepCounts> counted;
  bool counted_is_timed = false;
  int vector_bits = 0; // 0: none known, every loop scalar
  LoopCode loops;      // unrolling nothing, where the compiler is not known
};

// The prediction of a program at order n, or why there is none: a program
// without a walk, a limit missing from the set.
std::variant<RowPrediction, std::string> predict_row(std::string_view program, std::int32_t n,
                                                     const CacheSizes& caches, const MachineLimits& limits,
                                                     const CodeFacts& code);

} // namespace loopwalk
