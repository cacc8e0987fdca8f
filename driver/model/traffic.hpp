// What a walk moves between the levels of the memory, phase by phase,
// from its loop nest and the sizes of the caches (layer conditions): the
// lines one pass of a loop touches are kept for the next pass when the
// working set between the two fits the level (at L1, in each of its sets),
// and are fetched again from below when it does not.
#pragma once

#include "driver/measures/machine_limits.hpp"
#include "driver/model/walks.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace loopwalk {

struct Cache;

inline constexpr std::uint64_t line_bytes = 64;
inline constexpr std::uint64_t page_bytes = 4096;

// How a cache maps lines to places: a line of address a goes to set
// (a / line_bytes) mod sets and may take any of that set's ways. No sets
// known: the cache is counted as one set of its whole size.
struct SetGeometry {
  std::uint64_t sets = 0;
  std::uint64_t ways = 0;
};

// The data caches one core works in, in bytes, and the share of each that
// a working set may take and still count as kept: all of the private L1 and
// L2, half of the last level, which other processes share. At L1, whose
// working sets are small enough to count line by line, its sets decide.
struct CacheSizes {
  std::uint64_t l1 = 0;
  std::uint64_t l2 = 0;
  std::uint64_t l3 = 0;
  double last_level_share = 0.5; // 1 for a simulated cache, which nothing else shares
  SetGeometry l1_sets{}; // of the L1, where known

  // The bytes a working set may take at a level; none for memory.
  std::optional<double> usable(MemoryLevel level) const;
};

// From the machine's caches (machine.hpp): its level 1 data cache, with its
// sets where its ways and line are known, and its unified levels 2 and 3;
// nothing when one of them is not known.
std::optional<CacheSizes> cache_sizes(const std::vector<Cache>& caches);

// Lines moved per level, each counted at the level that serves it: a line
// that misses L1 and hits L2 counts at L2.
struct LevelLines {
  std::array<double, memory_levels.size()> read{};    // lines only read
  std::array<double, memory_levels.size()> written{}; // lines only written (each allocated, then written back)
  std::array<double, memory_levels.size()> updated{}; // lines read and written back

  double at(MemoryLevel level) const;
};

struct PhaseTraffic {
  std::string_view phase;
  double steps = 0;
  double bytes_read = 0;     // by the loop's own accesses, element by element
  double bytes_written = 0;
  // The lines each level serves past L1, for accesses that miss L1 (L1
  // itself holds zero lines here: its hits are the accesses' bytes).
  LevelLines served;
  // Lines first touched in this phase: they miss every level, but come
  // with a fresh page whose first touch is costed apart.
  double first_touch_lines = 0;
  double pages_first_touched = 0;
  // The misses the simulator would count at L1 and at its last level:
  // every line fetched past that level, first touches included.
  double l1_misses = 0;
  double last_level_misses = 0;
};

struct WalkTraffic {
  std::vector<PhaseTraffic> phases;

  double l1_misses() const;
  double last_level_misses() const;
};

// The traffic of each phase of the walk at order n (1 <= n <= capacity).
WalkTraffic walk_traffic(const ProgramWalk& walk, std::int32_t n, const CacheSizes& caches);

// The pages (or lines: units of `unit_bytes`) the leading n x n block of a
// column-major matrix of the given capacity and element width spans, the
// matrix starting on a unit's boundary.
double block_units(std::int32_t n, std::int32_t capacity, std::uint64_t element_bytes, std::uint64_t unit_bytes);

} // namespace loopwalk
