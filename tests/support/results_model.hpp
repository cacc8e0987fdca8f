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
};

inline loopwalk::Row timed_row(const RowRecipe& recipe) {
  loopwalk::Row row;
  row.program = recipe.program;
  row.family = recipe.family;
  row.order = recipe.order;
  row.output = recipe.output;
  row.expected = recipe.output;
  for (const double wall : recipe.walls) {
    row.samples.push_back({.wall_seconds = wall,
                           .user_seconds = wall * recipe.user_share,
                           .system_seconds = wall * recipe.system_share,
                           .peak_rss_kib = recipe.peak_rss_kib});
  }
  return row;
}

} // namespace testing_support
