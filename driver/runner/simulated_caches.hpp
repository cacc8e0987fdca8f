// The caches cachegrind simulates for this machine: its level 1 instruction
// and data caches and its last level, each as the machine has it and as the
// nearest geometry cachegrind can simulate.
#pragma once

#include "driver/runner/simulate.hpp"

#include <string>
#include <variant>
#include <vector>

namespace loopwalk {

struct Cache;

struct CacheChoice {
  SimulatedCaches machine;   // as the machine reports them
  SimulatedCaches simulated; // as cachegrind is told to simulate them
  int last_level = 0;        // the level that stands for the last level, e.g. 3
};

// From the machine's caches (machine.hpp); an error naming what is missing
// when a level 1 cache or any unified cache is not known.
std::variant<CacheChoice, std::string> choose_caches(const std::vector<Cache>& caches);

} // namespace loopwalk
