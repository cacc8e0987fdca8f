// The x86-64 micro-architecture levels (the psABI's x86-64, x86-64-v2,
// x86-64-v3 and x86-64-v4) and the highest of them this CPU runs.
#pragma once

#include <functional>
#include <iosfwd>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace loopwalk {

using CpuFlags = std::set<std::string, std::less<>>;

// The levels from the baseline up; each includes every one before it.
std::span<const std::string_view> x86_64_levels();

// The highest level whose every feature is among the flags, named as the
// kernel names them in /proc/cpuinfo.
std::string_view highest_level(const CpuFlags& flags);

// The flags of the first processor in cpuinfo; empty when it has none.
CpuFlags cpu_flags(std::istream& cpuinfo);

// The highest level this machine's CPU runs, from /proc/cpuinfo.
std::string_view cpu_level();

} // namespace loopwalk
