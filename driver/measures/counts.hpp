// The cache geometry and the event totals of a counted run, as the
// simulation reports them and the counters' model and work checks read them.
#pragma once

#include <cstdint>

namespace loopwalk {

struct CacheGeometry {
  std::int64_t size_bytes = 0;
  std::int64_t ways = 0;
  std::int64_t line_bytes = 0;

  std::int64_t sets() const { return size_bytes / (ways * line_bytes); }
  bool operator==(const CacheGeometry&) const = default;
};

// The three levels cachegrind models: instructions, data and the last level.
struct SimulatedCaches {
  CacheGeometry i1;
  CacheGeometry d1;
  CacheGeometry ll;

  bool operator==(const SimulatedCaches&) const = default;
};

// The totals of one simulated run, or the difference of two.
struct SimulatedCounts {
  std::int64_t instructions = 0;
  std::int64_t data_reads = 0;
  std::int64_t data_writes = 0;
  std::int64_t l1d_read_misses = 0;
  std::int64_t l1d_write_misses = 0;
  // Data reads and writes only, as the L1d misses: the instruction fetches
  // that miss are the program's code, not its walk of the arrays.
  std::int64_t ll_misses = 0;
  std::int64_t conditional_branches = 0;
  std::int64_t mispredicted_branches = 0; // conditional ones

  bool operator==(const SimulatedCounts&) const = default;
  // The kernel's counts are a run at order n less the run at n = 0, which
  // reads, writes and starts up the same way but runs no kernel. Both runs
  // are deterministic, so the difference is exact; besides the kernel it
  // holds only the formatting of a different number, a few dozen
  // instructions.
  SimulatedCounts operator-(const SimulatedCounts& start_up) const;
};

} // namespace loopwalk
