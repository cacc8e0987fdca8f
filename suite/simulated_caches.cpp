/*
 * Reads the caches of processor 0 from sysfs and picks the three to simulate. read_caches makes a
 * MachineCache of each index folder through cache_in, and choose_caches selects from that list by
 * level and type. It returns the chosen geometries both as read and as adapted by
 * simulable_geometry. Unreadable folders raise no error of their own; they show up as a missing
 * cache, which choose_caches reports as text.
 */
#include "suite/simulated_caches.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <system_error>

namespace suite {

namespace {

std::optional<std::string> first_line_of(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::string line;
  if (!std::getline(file, line)) {
    return std::nullopt;
  }
  return line;
}

// A number as sysfs writes it, with an optional K, M or G for 2^10, 2^20
// or 2^30.
std::optional<std::int64_t> size_of(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || value <= 0) {
    return std::nullopt;
  }
  // What follows the digits must be exactly one of the suffixes below. "32K" gives 32 and "K", so
  // 32 * 1024 = 32768, while "32KB" gives nothing.
  const std::string_view suffix(end, static_cast<std::size_t>(text.data() + text.size() - end));
  constexpr std::array<std::pair<std::string_view, std::int64_t>, 4> scales{
      {{"", 1}, {"K", std::int64_t{1} << 10}, {"M", std::int64_t{1} << 20}, {"G", std::int64_t{1} << 30}}};
  const auto* scale = std::ranges::find(scales, suffix, &std::pair<std::string_view, std::int64_t>::first);
  return scale == scales.end() ? std::nullopt : std::optional(value * scale->second);
}

std::optional<MachineCache> cache_in(const std::filesystem::path& folder) {
  const auto level = first_line_of(folder / "level");
  const auto type = first_line_of(folder / "type");
  const auto size = first_line_of(folder / "size");
  const auto ways = first_line_of(folder / "ways_of_associativity");
  const auto line = first_line_of(folder / "coherency_line_size");
  // A cache is taken whole or not at all, so a MachineCache never holds a made-up figure.
  if (!level || !type || !size || !ways || !line) {
    return std::nullopt;
  }
  const auto level_number = size_of(*level);
  const auto size_bytes = size_of(*size);
  const auto way_count = size_of(*ways);
  const auto line_bytes = size_of(*line);
  if (!level_number || !size_bytes || !way_count || !line_bytes) {
    return std::nullopt;
  }
  return MachineCache{static_cast<int>(*level_number), *type, {*size_bytes, *way_count, *line_bytes}};
}

// The pointer leads into the caller's vector and is good only while that vector is unchanged.
const MachineCache* level_one(const std::vector<MachineCache>& caches, std::string_view type) {
  const auto found =
      std::ranges::find_if(caches, [type](const MachineCache& cache) { return cache.level == 1 && cache.type == type; });
  return found == caches.end() ? nullptr : &*found;
}

// The unified cache of the highest level: what a last-level miss misses.
const MachineCache* last_level(const std::vector<MachineCache>& caches) {
  const MachineCache* last = nullptr;
  for (const MachineCache& cache : caches) {
    // Among unified caches of the same level the first is kept. With levels 2 and 3 present, level
    // 3 is chosen.
    if (cache.type == "Unified" && (last == nullptr || cache.level > last->level)) {
      last = &cache;
    }
  }
  return last;
}

} // namespace

std::vector<MachineCache> read_caches(const std::filesystem::path& root) {
  std::vector<MachineCache> caches;
  std::error_code error;
  // With the error code, a folder that does not exist gives an empty loop instead of an exception,
  // and so an empty list.
  for (const auto& entry :
       std::filesystem::directory_iterator(root / "sys/devices/system/cpu/cpu0/cache", error)) {
    if (entry.path().filename().string().starts_with("index")) {
      if (auto cache = cache_in(entry.path())) {
        caches.push_back(std::move(*cache));
      }
    }
  }
  return caches;
}

std::variant<CacheChoice, std::string> choose_caches(const std::vector<MachineCache>& caches) {
  const MachineCache* instructions = level_one(caches, "Instruction");
  const MachineCache* data = level_one(caches, "Data");
  const MachineCache* last = last_level(caches);
  // The last level need not be 3: where the only unified cache is at level 2, that one is used and
  // last_level is 2.
  if (instructions == nullptr || data == nullptr || last == nullptr) {
    return std::string("this machine's caches are not known (no level 1 instruction and data cache and "
                       "unified cache in /sys/devices/system/cpu/cpu0/cache), so there is no geometry to simulate");
  }
  CacheChoice choice;
  choice.machine = {instructions->geometry, data->geometry, last->geometry};
  choice.simulated = {simulable_geometry(choice.machine.i1), simulable_geometry(choice.machine.d1),
                      simulable_geometry(choice.machine.ll)};
  choice.last_level = last->level;
  return choice;
}

} // namespace suite
