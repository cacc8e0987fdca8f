// A cache of the machine as /sys describes it, for the tests that give a
// machine its cache sizes.
#pragma once

#include "driver/measures/machine.hpp"

#include <cstdint>
#include <string>
#include <utility>

namespace loopwalk::testing {

inline Cache cache_of(int level, std::string type, std::uint64_t bytes) {
  Cache made;
  made.level = level;
  made.type = std::move(type);
  made.size_bytes = bytes;
  return made;
}

} // namespace loopwalk::testing
