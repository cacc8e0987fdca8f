/*
 * Finds a level's bandwidths by linear search; the pointer aims into `levels`, or is null when
 * absent.
 */
#include "driver/measures/machine_limits.hpp"

#include <algorithm>

namespace loopwalk {

const LevelBandwidth* MachineLimits::bandwidth_at(MemoryLevel level) const {
  const auto found = std::ranges::find(levels, level, &LevelBandwidth::level);
  return found == levels.end() ? nullptr : &*found;
}

} // namespace loopwalk
