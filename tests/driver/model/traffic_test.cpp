#include "driver/model/traffic.hpp"

#include "driver/measures/machine.hpp"
#include "driver/programs/catalog.hpp"
#include "tests/driver/model/fixed_machine.hpp"
#include "support/machine_caches.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace loopwalk {
namespace {

TEST(ProgramWalks, StateTheMatricesTheCatalogRegisters) {
  for (const ProgramInfo& program : all_programs()) {
    const std::optional<ProgramWalk> walk = program_walk(program.name);
    if (program.position_bytes == 0) {
      EXPECT_FALSE(walk) << program.name;
      continue;
    }
    ASSERT_TRUE(walk) << program.name;
    const std::uint64_t bytes = std::accumulate(walk->matrices.begin(), walk->matrices.end(), std::uint64_t{0},
                                                [](std::uint64_t sum, const MatrixShape& m) { return sum + m.element_bytes; });
    EXPECT_EQ(bytes, program.position_bytes) << program.name;
    EXPECT_EQ(walk->capacity, program.capacity) << program.name;
    EXPECT_GE(std::ranges::count_if(walk->phases, &LoopPhase::is_product), 1) << program.name;
    for (const LoopPhase& phase : walk->phases) {
      for (const ElementAccess& access : phase.accesses) {
        EXPECT_NE(walk->matrix(access.matrix), nullptr) << program.name << " " << phase.name << " " << access.matrix;
      }
    }
  }
  EXPECT_FALSE(program_walk("no-such-program"));
}

TEST(BlockUnits, CountThePagesOrLinesOfTheLeadingBlock) {
  struct Case {
    std::int32_t n;
    std::int32_t capacity;
    std::uint64_t element_bytes;
    std::uint64_t unit_bytes;
    double units;
  };
  for (const Case& c : std::vector<Case>{
           {1, 500, 8, page_bytes, 1},
           {10, 500, 8, page_bytes, 9},      // columns 4000 bytes apart, none across a page
           {500, 500, 8, page_bytes, 489},   // the whole 2,000,000 bytes
           {2000, 2000, 1, page_bytes, 977}, // the whole 4,000,000 bytes
           {100, 2000, 1, page_bytes, 49},   // one 100-byte piece every 2000 bytes, two across a page
           {100, 500, 1, line_bytes, 250},   // 100 bytes every 500: two lines, or three from 28 bytes before a line's end
           {500, 500, 1, line_bytes, 3907},  // the whole 250,000 bytes
       }) {
    EXPECT_EQ(block_units(c.n, c.capacity, c.element_bytes, c.unit_bytes), c.units)
        << c.n << " of " << c.capacity << " in units of " << c.unit_bytes;
  }
}

// A row walk keeps its n lines in L1 while they fit, and then misses at
// every step: the fill of real-direct's x on an L1 of 64 lines.
TEST(WalkTraffic, ARowWalkMissesEveryStepOnceItsLinesOutgrowTheLevel) {
  const CacheSizes small{.l1 = 64 * line_bytes, .l2 = 1 << 20, .l3 = 32 << 20};
  const ProgramWalk walk = *program_walk("real-direct");
  const PhaseTraffic fits = walk_traffic(walk, 32, small).phases.front();
  const PhaseTraffic spills = walk_traffic(walk, 128, small).phases.front();
  EXPECT_EQ(fits.phase, "fill");
  EXPECT_NEAR(fits.l1_misses, 32 * ((32 * 8 - 8) / 64.0 + 1), 1e-9); // each line once, as it is first touched
  EXPECT_EQ(fits.first_touch_lines, fits.l1_misses);
  EXPECT_EQ(fits.served.at(MemoryLevel::l2), 0);
  EXPECT_NEAR(spills.l1_misses, 128.0 * 128, 1e-9);
  EXPECT_NEAR(spills.served.written[1] + spills.first_touch_lines, 128.0 * 128, 1e-9);
  EXPECT_EQ(fits.bytes_written, 32.0 * 32 * 8);
}

// x(i, k) in an i, j, k product: row i is read at every j, so its lines stay
// the most recently used and row i + 1, in the same lines, finds them, even
// though the j loop's whole working set (all of y) outgrows the level.
TEST(WalkTraffic, LinesTheMiddleLoopReusesOutlastAnOverflowingOuterLoop) {
  using enum LoopIndex;
  constexpr std::int32_t n = 64;
  const ProgramWalk walk{
      .program = "product",
      .capacity = n,
      .matrices = {{"x", 8}, {"y", 8}},
      .phases = {{.name = "product",
                  .loops = {i, j, k},
                  .accesses = {{.matrix = "x", .row = i, .column = k, .reads = true},
                               {.matrix = "y", .row = k, .column = j, .reads = true}},
                  .is_product = true}}};
  const CacheSizes small{.l1 = 128 * line_bytes, .l2 = 1 << 20, .l3 = 32 << 20};
  const double block_lines = n * ((n * 8 - 8) / 64.0 + 1); // of each matrix
  // x once; y, which no pass of the j loop reads again, once per i.
  EXPECT_NEAR(walk_traffic(walk, n, small).l1_misses(), block_lines + n * block_lines, 1e-6);
}

// One element of each of n columns, `stride` bytes apart, read again at
// every iteration of the outer loop, on an L1 of `sets` sets and `ways`
// ways: n lines that a count of bytes alone keeps (or loses) as a whole,
// but that the sets keep only where no set holds more than its ways.
TEST(WalkTraffic, AStridedWalkKeepsItsLinesOnlyInTheSetsItDoesNotCrowd) {
  using enum LoopIndex;
  struct Case {
    std::int32_t stride;
    std::int32_t n;
    SetGeometry l1;
    bool by_sets;
    double misses;
  };
  for (const Case& c : std::vector<Case>{
           {512, 8, {8, 2}, false, 8},  // 8 lines in 16: kept, when sets are not counted
           {512, 8, {8, 2}, true, 64},  // 8 sets' stride: all 8 in one set of 2 ways, lost each time
           {256, 8, {8, 2}, true, 64},  // 4 in each of 2 sets
           {128, 8, {8, 2}, true, 8},   // 2 in each of 4 sets: kept
           {64, 8, {8, 2}, true, 8},    // spread over all 8
           {192, 8, {8, 2}, true, 8},   // 3 lines apart, still one line a set
           {64, 12, {8, 1}, true, 100}, // 12 lines in 8: sets 4-7 hold one each and keep it, a third
           {64, 12, {8, 1}, false, 144}, // ... where a count of bytes loses them all
       }) {
    const ProgramWalk walk{.program = "strided",
                           .capacity = c.stride,
                           .matrices = {{"x", 1}},
                           .phases = {{.name = "reread",
                                       .loops = {j, k},
                                       .accesses = {{.matrix = "x", .row = first, .column = k, .reads = true}}}}};
    const CacheSizes caches{.l1 = c.l1.sets * c.l1.ways * line_bytes,
                            .l2 = 1 << 20,
                            .l3 = 32 << 20,
                            .l1_sets = c.by_sets ? c.l1 : SetGeometry{}};
    EXPECT_NEAR(walk_traffic(walk, c.n, caches).l1_misses(), c.misses, 1e-9)
        << c.n << " lines " << c.stride << " bytes apart in " << c.l1.sets << " sets of " << c.l1.ways
        << (c.by_sets ? "" : ", sets not counted");
  }
}

TEST(CacheSizes, ComeFromTheMachinesDataAndUnifiedCaches) {
  using loopwalk::testing::cache_of;
  const std::vector<Cache> caches{cache_of(1, "Instruction", 32 << 10), cache_of(1, "Data", 48 << 10),
                                  cache_of(2, "Unified", 1 << 20), cache_of(3, "Unified", 32 << 20)};
  const std::optional<CacheSizes> sizes = cache_sizes(caches);
  ASSERT_TRUE(sizes);
  EXPECT_EQ(sizes->l1, 48u << 10);
  EXPECT_EQ(sizes->usable(MemoryLevel::l3), 16 << 20); // half: other processes share it
  EXPECT_FALSE(sizes->usable(MemoryLevel::memory));
  EXPECT_FALSE(cache_sizes({caches.begin(), caches.begin() + 2}));
  EXPECT_EQ(sizes->l1_sets.sets, 0u); // its ways and line not known

  std::vector<Cache> described = caches;
  described[1].ways = 12;
  described[1].line_bytes = 64;
  const SetGeometry l1 = cache_sizes(described)->l1_sets;
  EXPECT_EQ(l1.sets, 64u);
  EXPECT_EQ(l1.ways, 12u);
  described[1].line_bytes = 128; // not the lines the model counts in
  EXPECT_EQ(cache_sizes(described)->l1_sets.sets, 0u);
}

// The larger of the ratio and its inverse: 1.3 for either 1.3x or 1/1.3x.
double factor_apart(double model, double simulated) { return std::max(model / simulated, simulated / model); }

struct SimulatedMisses {
  std::string program;
  std::int32_t order = 0;
  double l1 = 0;
  double last_level = 0;
};

std::vector<SimulatedMisses> stored_misses() {
  std::ifstream file(TRAFFIC_FIXTURE_DIR "/simulated_misses.csv");
  std::vector<SimulatedMisses> rows;
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line.front() == '#' || line.starts_with("program,")) {
      continue;
    }
    std::istringstream fields(line);
    SimulatedMisses row;
    std::string cell;
    std::getline(fields, row.program, ',');
    std::getline(fields, cell, ',');
    row.order = std::stoi(cell);
    std::getline(fields, cell, ',');
    row.l1 = std::stod(cell);
    std::getline(fields, cell, ',');
    row.last_level = std::stod(cell);
    rows.push_back(row);
  }
  return rows;
}

// The simulator has an L1 and a last level right below it, which nothing
// else shares; the model is run on that geometry.
TEST(WalkTraffic, AgreesWithTheSimulatedMissesWithinAFactorOf1Point3) {
  const CacheSizes simulated{.l1 = 48 << 10,
                             .l2 = 48 << 10,
                             .l3 = 32 << 20,
                             .last_level_share = 1,
                             .l1_sets = {.sets = 64, .ways = 12}};
  const std::vector<SimulatedMisses> rows = stored_misses();
  ASSERT_EQ(rows.size(), 36u);
  for (const SimulatedMisses& row : rows) {
    const WalkTraffic traffic = walk_traffic(*program_walk(row.program), row.order, simulated);
    EXPECT_LE(factor_apart(traffic.last_level_misses(), row.last_level), 1.3) << row.program << " " << row.order;
    EXPECT_LE(factor_apart(traffic.l1_misses(), row.l1), 1.3) << row.program << " " << row.order;
  }
}

} // namespace
} // namespace loopwalk
