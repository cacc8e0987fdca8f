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
//            branches follow patterns the predictor learns
//   latency: dependent adds x add latency
//   data:    the bytes the accesses move in L1 over L1's bandwidth, plus for
//            each level below the lines it serves over its bandwidth (loads,
//            stores, or copies for lines read and written back)
// and then the first touch of its fresh pages, which nothing overlaps. The
// row's time is the sum over its phases, over n^3 steps. No figure in it
// comes from a timed run.
#pragma once

#include "driver/measures/machine_limits.hpp"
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

// The model in one sentence, as the files state it.
inline constexpr std::string_view prediction_model =
    "per phase the largest of the core's work, the latency of a chain of dependent adds and the data's "
    "transfers (each level's lines over its measured bandwidth, the levels not overlapping), plus the first "
    "touch of its fresh pages; summed over the phases, over n^3 steps";

// What limits a phase or a row.
enum class Bound { latency, core, l1, l2, l3, memory, first_touch };

std::string_view bound_name(Bound bound); // "latency", "core", "L1", ..., "first touch"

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
// code as the one timed, and the vector width the timed code was built for.
struct CodeFacts {
  std::optional<StepCounts> counted;
  bool counted_is_timed = false;
  int vector_bits = 0; // 0: none known, every loop scalar
};

struct PhasePrediction {
  std::string_view phase;
  double instructions = 0;
  double branches = 0;
  double mispredicted = 0;
  bool counted = false;            // the instructions and branches are the simulator's
  double core_ns = 0;
  double latency_ns = 0;
  std::array<double, memory_levels.size()> level_ns{}; // transfer time per level
  double first_touch_ns = 0;
  double ns = 0;                   // the phase's predicted time
  Bound bound = Bound::core;
};

struct RowPrediction {
  std::vector<PhasePrediction> phases;
  double ns_per_step = 0;
  Bound bound = Bound::core;       // the bound of the most predicted time
  // The share of the time in the phases other than the product: the n^2
  // work, which weighs most at small orders.
  double outside_product_share = 0;
};

// The prediction of a program at order n, or why there is none: a program
// without a walk, a limit missing from the set.
std::variant<RowPrediction, std::string> predict_row(std::string_view program, std::int32_t n,
                                                     const CacheSizes& caches, const MachineLimits& limits,
                                                     const CodeFacts& code);

// The line that says how to get limits where none are kept.
inline constexpr std::string_view no_limits_line =
    "no measured limits are kept for this machine, so no row is predicted: `loopwalk limits` measures "
    "them once (about half a minute) and keeps them in the history";

// A timed run's row explained: its prediction, and its measured net time
// per step over the predicted.
struct RowExplanation {
  std::string program;
  std::int32_t order = 0;
  RowPrediction prediction;
  std::optional<double> efficiency; // where the row has a net time per step
};

struct RunExplanation {
  std::optional<std::string> missing; // why no row is predicted, one line
  std::string limits_from;            // where the limits come from, e.g. "measured on processor 13 at ..."
  std::string counts_from;            // whose instructions and branches the products use
  std::vector<std::optional<RowExplanation>> rows; // one per row of the results
};

// Measured net time per step over the predicted: 1 runs at the limit, 2
// takes twice as long as the limits allow.
double efficiency(double measured_ns_per_step, const RowPrediction& prediction);

} // namespace loopwalk
