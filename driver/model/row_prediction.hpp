// What a row's prediction says: each phase's time and the limit that bounds
// it, the row's time per step, and a timed run's rows explained, as the
// results keep them and the writers show them.
#pragma once

#include "driver/measures/memory_level.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk {

// The model in one sentence, as the files state it.
inline constexpr std::string_view prediction_model =
    "per phase the largest of the core's work (each loop's count and branch once per turn of the copies its "
    "compiler unrolls, a pass's entry, leftover steps and settled turns as that compiler runs them), the latency of a chain "
    "of dependent adds and the data's transfers (each level's lines over its measured bandwidth, the levels not "
    "overlapping, a vector straddling two lines taking L1 twice), plus the first touch of its fresh pages; "
    "summed over the phases, over n^3 steps";

// What limits a phase or a row.
enum class Bound { latency, core, l1, l2, l3, memory, first_touch };

std::string_view bound_name(Bound bound); // "latency", "core", "L1", ..., "first touch"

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
