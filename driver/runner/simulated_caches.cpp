/*
 * Picks the three caches a simulation needs from the machine's list and gives each one twice, as
 * reported and as rounded for cachegrind. The searches return pointers into the caller's list,
 * null when nothing usable matches, and the figures are copied out before the choice is returned.
 * One missing cache turns the whole result into an error message.
 */
#include "driver/runner/simulated_caches.hpp"

#include "driver/measures/machine.hpp"

#include <algorithm>

namespace loopwalk {

namespace {

CacheGeometry geometry_of(const Cache& cache) {
  return {static_cast<std::int64_t>(cache.size_bytes), cache.ways, cache.line_bytes};
}

bool usable(const Cache& cache) { return cache.size_bytes > 0 && cache.ways > 0 && cache.line_bytes > 0; }

const Cache* level_one(const std::vector<Cache>& caches, std::string_view type) {
  const auto found = std::ranges::find_if(
      caches, [type](const Cache& cache) { return cache.level == 1 && cache.type == type && usable(cache); });
  return found == caches.end() ? nullptr : &*found;
}

// The unified cache of the highest level: what a last-level miss misses.
const Cache* last_level(const std::vector<Cache>& caches) {
  const Cache* last = nullptr;
  for (const Cache& cache : caches) {
    // The strict comparison keeps the first of two caches at the same level. With unified caches
    // at levels 2 and 3 the one at 3 wins; with level 2 alone, that one stands for the last level.
    if (cache.type == "Unified" && usable(cache) && (last == nullptr || cache.level > last->level)) {
      last = &cache;
    }
  }
  return last;
}

} // namespace

std::variant<CacheChoice, std::string> choose_caches(const std::vector<Cache>& caches) {
  const Cache* instructions = level_one(caches, "Instruction");
  const Cache* data = level_one(caches, "Data");
  const Cache* last = last_level(caches);
  if (instructions == nullptr || data == nullptr || last == nullptr) {
    return std::string("this machine's caches are not known (no level 1 instruction and data cache and "
                       "unified cache in /sys/devices/system/cpu/cpu0/cache), so there is no geometry to simulate");
  }
  CacheChoice choice;
  choice.machine = {geometry_of(*instructions), geometry_of(*data), geometry_of(*last)};
  choice.simulated = {simulable_geometry(choice.machine.i1), simulable_geometry(choice.machine.d1),
                      simulable_geometry(choice.machine.ll)};
  choice.last_level = last->level;
  return choice;
}

} // namespace loopwalk
