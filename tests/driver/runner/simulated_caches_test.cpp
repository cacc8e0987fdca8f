// The caches a counters run simulates, chosen from the machine's.
#include "driver/measures/machine.hpp"
#include "driver/runner/simulated_caches.hpp"

#include <gtest/gtest.h>

namespace {

constexpr std::uint64_t kib = 1024;

// The line size is fixed at 64 bytes, and the geometries expected below rely on it.
loopwalk::Cache cache(int level, const char* type, std::uint64_t size, int ways) {
  loopwalk::Cache made;
  made.level = level;
  made.type = type;
  made.size_bytes = size;
  made.line_bytes = 64;
  made.ways = ways;
  return made;
}

TEST(SimulatedCaches, AreLevelOneAndTheHighestUnifiedLevel) {
  // Level 2 is unified as well, so the choice has to go by the highest level and not take the
  // first unified cache it meets.
  const std::vector<loopwalk::Cache> caches{cache(1, "Data", 48 * kib, 12), cache(1, "Instruction", 32 * kib, 8),
                                         cache(2, "Unified", 1280 * kib, 10), cache(3, "Unified", 30720 * kib, 12)};
  const auto choice = loopwalk::choose_caches(caches);
  ASSERT_TRUE(std::holds_alternative<loopwalk::CacheChoice>(choice)) << std::get<std::string>(choice);
  const auto& chosen = std::get<loopwalk::CacheChoice>(choice);
  EXPECT_EQ(chosen.last_level, 3);
  EXPECT_EQ(chosen.machine.d1, (loopwalk::CacheGeometry{std::int64_t{48} * 1024, 12, 64}));
  // 48 KiB in 12 ways of 64-byte lines has 64 sets, already a power of two, so this geometry is
  // simulated as it is.
  EXPECT_EQ(chosen.simulated.d1, chosen.machine.d1);
  // 30 MiB in 12 ways has 40960 sets; cachegrind gets 32768 sets of 15 ways.
  EXPECT_EQ(chosen.machine.ll, (loopwalk::CacheGeometry{std::int64_t{30} * 1024 * 1024, 12, 64}));
  // With 32768 sets of 64-byte lines a way holds 2 MiB, so 15 ways keep the 30 MiB.
  EXPECT_EQ(chosen.simulated.ll, (loopwalk::CacheGeometry{std::int64_t{30} * 1024 * 1024, 15, 64}));
}

TEST(SimulatedCaches, AreRefusedWhenALevelIsNotKnown) {
  // The level-one cache listed holds instructions only and must not stand in for the missing data
  // cache.
  const auto without_data = loopwalk::choose_caches({cache(1, "Instruction", 32 * kib, 8), cache(2, "Unified", 512 * kib, 8)});
  ASSERT_TRUE(std::holds_alternative<std::string>(without_data));
  EXPECT_NE(std::get<std::string>(without_data).find("caches are not known"), std::string::npos);
  EXPECT_TRUE(std::holds_alternative<std::string>(loopwalk::choose_caches({})));
}

} // namespace
