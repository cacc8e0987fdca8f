#include "driver/programs/cpu_level.hpp"

#include <algorithm>
#include <array>
#include <fstream>
#include <istream>
#include <sstream>
#include <vector>

namespace loopwalk {

namespace {

constexpr std::array<std::string_view, 4> levels{"x86-64", "x86-64-v2", "x86-64-v3",
                                                 "x86-64-v4"};

// What each level adds to the one below, in the kernel's names: lahf_lm is
// LAHF/SAHF, pni SSE3, abm LZCNT, and xsave stands for the OS-enabled XSAVE
// the psABI asks for (the kernel lists the flag only when it enables it).
// The baseline adds nothing a 64-bit kernel could run without.
const std::array<std::vector<std::string_view>, 4>& added_features() {
  static const std::array<std::vector<std::string_view>, 4> features{{
      {},
      {"cx16", "lahf_lm", "popcnt", "pni", "sse4_1", "sse4_2", "ssse3"},
      {"avx", "avx2", "bmi1", "bmi2", "f16c", "fma", "abm", "movbe", "xsave"},
      {"avx512f", "avx512bw", "avx512cd", "avx512dq", "avx512vl"},
  }};
  return features;
}

} // namespace

std::span<const std::string_view> x86_64_levels() { return levels; }

std::string_view highest_level(const CpuFlags& flags) {
  std::size_t highest = 0;
  while (highest + 1 < levels.size() &&
         std::ranges::all_of(added_features()[highest + 1],
                             [&](std::string_view feature) { return flags.contains(feature); })) {
    ++highest;
  }
  return levels[highest];
}

CpuFlags cpu_flags(std::istream& cpuinfo) {
  std::string line;
  while (std::getline(cpuinfo, line)) {
    const std::size_t colon = line.find(':');
    if (line.starts_with("flags") && colon != std::string::npos) {
      std::istringstream words(line.substr(colon + 1));
      CpuFlags flags;
      for (std::string flag; words >> flag;) {
        flags.insert(flag);
      }
      return flags;
    }
  }
  return {};
}

std::string_view cpu_level() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  return highest_level(cpu_flags(cpuinfo));
}

} // namespace loopwalk
