// The caches cachegrind simulates for this machine: its level 1 instruction
// and data caches and its last level, each as the machine has it and as the
// nearest geometry cachegrind can simulate.
#pragma once

#include "suite/simulate.hpp"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace suite {

// One cache of processor 0, as /sys/devices/system/cpu/cpu0/cache/index*/
// describes it.
struct MachineCache {
  int level = 0;
  std::string type; // "Data", "Instruction" or "Unified"
  CacheGeometry geometry;
};

// The caches under `root` ("/" except in tests); those whose files cannot
// be read are left out.
std::vector<MachineCache> read_caches(const std::filesystem::path& root = "/");

struct CacheChoice {
  SimulatedCaches machine;   // as the machine reports them
  SimulatedCaches simulated; // as cachegrind is told to simulate them
  int last_level = 0;        // the level that stands for the last level, e.g. 3
};

// An error naming what is missing when a level 1 cache or any unified cache
// is not known.
std::variant<CacheChoice, std::string> choose_caches(const std::vector<MachineCache>& caches);

} // namespace suite
