#include "driver/measures/machine_limits.hpp"

#include <algorithm>

namespace loopwalk {

const LevelBandwidth* MachineLimits::bandwidth_at(MemoryLevel level) const {
  const auto found = std::ranges::find(levels, level, &LevelBandwidth::level);
  return found == levels.end() ? nullptr : &*found;
}

std::string_view level_name(MemoryLevel level) {
  switch (level) {
  case MemoryLevel::l1: return "L1";
  case MemoryLevel::l2: return "L2";
  case MemoryLevel::l3: return "L3";
  case MemoryLevel::memory: return "memory";
  }
  return "memory";
}

} // namespace loopwalk
