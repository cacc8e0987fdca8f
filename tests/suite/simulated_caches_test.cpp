// The caches a counters run simulates: read from a sysfs tree, and chosen
// from the machine's.
#include "suite/simulated_caches.hpp"

#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kib = 1024;
constexpr std::int64_t mib = 1024 * kib;

// The line size is fixed at 64 bytes, so the tests vary only size and ways, from which the number
// of sets follows as size / (ways * 64).
suite::MachineCache cache(int level, const char* type, std::int64_t size, std::int64_t ways) {
  return {level, type, {size, ways, 64}};
}

// Builds a small sysfs tree in a scratch folder and passes its root to read_caches, so the result
// does not depend on the machine that runs the test.
TEST(SimulatedCaches, AreReadFromEachIndexOfProcessorZero) {
  const testing_support::ScratchFolder root;
  const fs::path folder = root.path() / "sys/devices/system/cpu/cpu0/cache";
  const auto write = [&](const char* index, std::initializer_list<std::pair<const char*, const char*>> files) {
    fs::create_directories(folder / index);
    for (const auto& [name, text] : files) {
      std::ofstream(folder / index / name) << text << '\n';
    }
  };
  write("index0", {{"level", "1"}, {"type", "Data"}, {"size", "48K"}, {"ways_of_associativity", "12"},
                   {"coherency_line_size", "64"}});
  write("index3", {{"level", "3"}, {"type", "Unified"}, {"size", "32M"}, {"ways_of_associativity", "16"},
                   {"coherency_line_size", "64"}});
  // The size cannot be read as a number, so this level has to be dropped while the other two are
  // kept.
  write("index2", {{"level", "2"}, {"type", "Unified"}, {"size", "a lot"}, {"ways_of_associativity", "8"},
                   {"coherency_line_size", "64"}});
  // An entry beside the index folders, with no files in it, must not turn into a cache.
  write("uevent", {});
  std::vector<suite::MachineCache> caches = suite::read_caches(root.path());
  // Sorting by level lets the checks below use fixed positions without relying on the order in
  // which the caches were found.
  std::ranges::sort(caches, {}, &suite::MachineCache::level);
  ASSERT_EQ(caches.size(), 2U);
  EXPECT_EQ(caches[0].type, "Data");
  EXPECT_EQ(caches[0].geometry, (suite::CacheGeometry{48 * kib, 12, 64}));
  EXPECT_EQ(caches[1].level, 3);
  EXPECT_EQ(caches[1].geometry, (suite::CacheGeometry{32 * mib, 16, 64}));
  // A missing tree gives an empty list, not an exception.
  EXPECT_TRUE(suite::read_caches(root.path() / "nowhere").empty());
}

TEST(SimulatedCaches, AreLevelOneAndTheHighestUnifiedLevel) {
  // The instruction cache and the unified level 2 are there to be passed over.
  const std::vector<suite::MachineCache> caches{cache(1, "Data", 48 * kib, 12), cache(1, "Instruction", 32 * kib, 8),
                                                cache(2, "Unified", 1280 * kib, 10), cache(3, "Unified", 30 * mib, 12)};
  const auto choice = suite::choose_caches(caches);
  ASSERT_TRUE(std::holds_alternative<suite::CacheChoice>(choice)) << std::get<std::string>(choice);
  const auto& chosen = std::get<suite::CacheChoice>(choice);
  EXPECT_EQ(chosen.last_level, 3);
  EXPECT_EQ(chosen.machine.d1, (suite::CacheGeometry{48 * kib, 12, 64}));
  // 48 KiB in 12 ways of 64-byte lines is 64 sets, already a power of two, so level one is
  // simulated as it is.
  EXPECT_EQ(chosen.simulated.d1, chosen.machine.d1);
  // 30 MiB in 12 ways has 40960 sets; cachegrind gets 32768 sets of 15 ways.
  EXPECT_EQ(chosen.machine.ll, (suite::CacheGeometry{30 * mib, 12, 64}));
  // Cachegrind needs a power of two for the number of sets. The total size is kept and the ways
  // make up the difference: 32768 * 15 * 64 bytes is again 30 MiB.
  EXPECT_EQ(chosen.simulated.ll, (suite::CacheGeometry{30 * mib, 15, 64}));
}

// A known unified level does not make up for a missing level one data cache: the choice is an
// error text and not a guess. An empty list is refused in the same way.
TEST(SimulatedCaches, AreRefusedWhenALevelIsNotKnown) {
  const auto without_data =
      suite::choose_caches({cache(1, "Instruction", 32 * kib, 8), cache(2, "Unified", 512 * kib, 8)});
  ASSERT_TRUE(std::holds_alternative<std::string>(without_data));
  EXPECT_NE(std::get<std::string>(without_data).find("caches are not known"), std::string::npos);
  EXPECT_TRUE(std::holds_alternative<std::string>(suite::choose_caches({})));
}

} // namespace
