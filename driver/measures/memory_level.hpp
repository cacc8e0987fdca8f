// The levels a walk's data lies in: each level of cache, then memory.
#pragma once

#include <array>
#include <string_view>

namespace loopwalk {

enum class MemoryLevel { l1, l2, l3, memory };

inline constexpr std::array<MemoryLevel, 4> memory_levels{MemoryLevel::l1, MemoryLevel::l2, MemoryLevel::l3,
                                                          MemoryLevel::memory};

std::string_view level_name(MemoryLevel level); // "L1", "L2", "L3", "memory"

} // namespace loopwalk
