// The models of the driver's files as the tests build them: every field by
// name, so that a field added to a model takes its default and shifts no
// other, and what a test does not care about is said once here.
#pragma once

#include "driver/model/results.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// The build a test's run records; a test names what it looks at.
struct BuildRecipe {
  std::string target = "x86-64";
  std::string flags = "-O3, and more";
  std::string revision = "abc";
};

inline loopwalk::BuildFacts build_facts(const BuildRecipe& recipe = {}) {
  loopwalk::BuildFacts build;
  build.compiler = "GNU";
  build.compiler_version = "12.2.0";
  build.build_type = "Release";
  build.walk = "faithful";
  build.target = recipe.target;
  build.flags = recipe.flags;
  build.revision = recipe.revision;
  return build;
}

// A timed row: one counted run per wall time, its user and system times
// those shares of it.
struct RowRecipe {
  std::string program{};
  std::string family{};
  std::optional<std::int32_t> order{};
  std::vector<double> walls{};
  double user_share = 0.5;
  double system_share = 0.25;
  long peak_rss_kib = 1000;
  std::string output{}; // the record printed, and expected
  // One pair per ratio: the baseline's run of `baseline_wall` seconds against
  // the row's of the ratio times that, both with the shares above, so that
  // their processor and wall times give the same ratio.
  std::vector<double> pair_ratios{};
  double baseline_wall = 1.0;
};

inline loopwalk::Row timed_row(const RowRecipe& recipe) {
  loopwalk::Row row;
  row.program = recipe.program;
  row.family = recipe.family;
  row.order = recipe.order;
  row.output = recipe.output;
  row.expected = recipe.output;
  const auto sample_of = [&](double wall) {
    return loopwalk::Sample{.wall_seconds = wall,
                            .user_seconds = wall * recipe.user_share,
                            .system_seconds = wall * recipe.system_share,
                            .peak_rss_kib = recipe.peak_rss_kib};
  };
  for (const double wall : recipe.walls) {
    row.samples.push_back(sample_of(wall));
  }
  for (const double ratio : recipe.pair_ratios) {
    const auto round = static_cast<int>(row.pairs.size());
    row.pairs.push_back({.round = round, .baseline_first = round % 2 == 0,
                         .baseline = sample_of(recipe.baseline_wall),
                         .program = sample_of(recipe.baseline_wall * ratio)});
  }
  return row;
}

// A run of a machine in two speed states: boolprod-direct 500 at 50 ms in 6
// of its 20 runs and 90 ms in the others (processor times 0.75 of those);
// boolprod-wide runs beside it, its pairs at a ratio of 0.005 / 0.0375 in
// the fast state and 0.006 / 0.0675 in the slow; boolprod-sweep has 4
// fast-state pairs, too few for a ratio in each state.
inline loopwalk::Results two_state_results() {
  loopwalk::Results results;
  std::vector<double> baseline_walls(6, 0.050);
  baseline_walls.resize(20, 0.090);
  results.rows.push_back(
      timed_row({.program = "boolprod-direct", .family = "bool", .order = 500, .walls = baseline_walls}));
  const auto run_taking = [](double cpu) {
    return loopwalk::Sample{.wall_seconds = cpu, .user_seconds = cpu, .system_seconds = 0, .peak_rss_kib = 0};
  };
  for (const auto& [program, fast_pairs] : {std::pair{"boolprod-wide", 6}, std::pair{"boolprod-sweep", 4}}) {
    loopwalk::Row row = timed_row({.program = program, .family = "bool", .order = 500, .walls = {0.006}});
    for (int round = 0; round < 20; ++round) {
      const bool fast = round < fast_pairs;
      row.pairs.push_back({.round = round,
                           .baseline_first = round % 2 == 0,
                           .baseline = run_taking(fast ? 0.0375 : 0.0675),
                           .program = run_taking(fast ? 0.005 : 0.006)});
    }
    results.rows.push_back(row);
  }
  return results;
}

} // namespace testing_support
