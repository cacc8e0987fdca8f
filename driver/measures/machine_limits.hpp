// The limits of one core of this machine, measured pinned by generic
// kernels (a dependent add chain, load, store and copy streams sized to each
// level, branch patterns, a first touch of pages), each with the interval it
// is known to within: what a walk's time per step is predicted from.
#pragma once

#include "driver/measures/estimate.hpp"
#include "driver/measures/memory_level.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace loopwalk {

// One core's sustained bandwidth from streams whose working set fits the
// level (and not the one above), in bytes per nanosecond (GB/s).
struct LevelBandwidth {
  MemoryLevel level = MemoryLevel::l1;
  std::uint64_t capacity_bytes = 0;   // the level's size for one core; 0 for memory
  std::uint64_t stream_bytes = 0;     // the working set the streams were measured on
  stats::Estimate load_bytes_per_ns;         // bytes read
  stats::Estimate store_bytes_per_ns;        // bytes written
  stats::Estimate copy_bytes_per_ns;         // bytes read plus bytes written, one stream to another
};

// The limits measured in one speed state of the processor.
struct MachineLimits {
  std::string speed_state;            // "single" where no speed states were told apart
  stats::Estimate add_latency_ns;            // one dependent double-precision add
  stats::Estimate scalar_op_ns;              // one independent integer add, at full throughput
  stats::Estimate compare_ns;                // one byte compare and its use, at full throughput
  stats::Estimate store_ns;                  // one scalar store to a line in L1, at full throughput
  stats::Estimate taken_branch_ns;           // one always-taken conditional branch
  stats::Estimate not_taken_branch_ns;       // one never-taken conditional branch
  stats::Estimate mispredicted_branch_ns;    // the extra cost of one mispredicted branch
  stats::Estimate page_first_touch_ns;       // the first write to a fresh 4 KiB page
  std::vector<LevelBandwidth> levels; // in the order of memory_levels

  const LevelBandwidth* bandwidth_at(MemoryLevel level) const;
};

// What the limits were measured on, for knowing when a cached set applies.
struct LimitsProvenance {
  std::string cpu_model;
  std::string host;
  std::string date;                   // ISO 8601, UTC
  int processor = -1;                 // the one the kernels were pinned to
};

struct MachineLimitsSet {
  LimitsProvenance provenance;
  std::vector<MachineLimits> states;  // one per speed state told apart
};

} // namespace loopwalk
