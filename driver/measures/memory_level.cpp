/*
 * Gives a memory level its display name; a value outside the enumerators also reads "memory".
 */
#include "driver/measures/memory_level.hpp"

namespace loopwalk {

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
