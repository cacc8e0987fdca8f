/*
 * Names each bound for display and sets a measured time per step against the predicted one.
 */
#include "driver/model/row_prediction.hpp"

namespace loopwalk {

std::string_view bound_name(Bound bound) {
  switch (bound) {
  case Bound::latency: return "latency";
  case Bound::core: return "core";
  case Bound::l1: return "L1";
  case Bound::l2: return "L2";
  case Bound::l3: return "L3";
  case Bound::memory: return "memory";
  case Bound::first_touch: return "first touch";
  }
  // Satisfies the compiler for a value outside the enumerators, since each named bound returns
  // above.
  return "core";
}

double efficiency(double measured_ns_per_step, const RowPrediction& prediction) {
  return measured_ns_per_step / prediction.ns_per_step;
}

} // namespace loopwalk
