// A fixed machine for the traffic and prediction tests: a Zen 5 class core
// at 4.4 GHz as its documentation describes it (a 48 KiB L1 of 64 sets of
// 12 ways, a 1 MiB L2, a 32 MiB L3; a dependent add of 2 cycles, six
// integer adds and two stores a cycle, a taken branch a cycle, two
// not-taken a cycle, 13 cycles lost to a misprediction; two 64-byte loads
// and one store a cycle from L1),
// with round figures for the lower levels and the first touch of a page.
// No figure comes from a timed run of the programs.
#pragma once

#include "driver/measures/machine_limits.hpp"
#include "driver/model/traffic.hpp"

namespace loopwalk::testing {

inline constexpr double cycle_ns = 1 / 4.4;

inline stats::Estimate exactly(double value) { return {.value = value, .low = value, .high = value}; }

inline LevelBandwidth level_bandwidth(MemoryLevel level, std::uint64_t capacity, double load, double store,
                                      double copy) {
  return {.level = level, .capacity_bytes = capacity, .stream_bytes = capacity / 2,
          .load_bytes_per_ns = exactly(load), .store_bytes_per_ns = exactly(store),
          .copy_bytes_per_ns = exactly(copy)};
}

inline MachineLimits fixed_limits() {
  return {.speed_state = "single",
          .add_latency_ns = exactly(2 * cycle_ns),
          .scalar_op_ns = exactly(cycle_ns / 6),
          .compare_ns = exactly(cycle_ns / 4),
          .store_ns = exactly(cycle_ns / 2),
          .taken_branch_ns = exactly(cycle_ns),
          .not_taken_branch_ns = exactly(cycle_ns / 2),
          .mispredicted_branch_ns = exactly(13 * cycle_ns),
          .page_first_touch_ns = exactly(400),
          .levels = {level_bandwidth(MemoryLevel::l1, 48 << 10, 128 / cycle_ns, 64 / cycle_ns, 96 / cycle_ns),
                     level_bandwidth(MemoryLevel::l2, 1 << 20, 200, 100, 150),
                     level_bandwidth(MemoryLevel::l3, 32 << 20, 80, 50, 60),
                     level_bandwidth(MemoryLevel::memory, 0, 25, 15, 20)}};
}

inline CacheSizes fixed_caches() {
  return {.l1 = 48 << 10, .l2 = 1 << 20, .l3 = 32 << 20, .l1_sets = {.sets = 64, .ways = 12}};
}

} // namespace loopwalk::testing
