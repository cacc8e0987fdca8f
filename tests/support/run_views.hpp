// Runs built in a test, for the code that reads runs through loopwalk::RunView.
#pragma once

#include "driver/measures/stats.hpp"
#include "driver/model/run_view.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// A row that passed with these wall times; each run's CPU time is most of
// its wall time, split 9 : 1 between user and system.
inline loopwalk::ViewRow timed_row(std::string program, std::string family,
                                std::optional<std::int32_t> order, const std::vector<double>& walls) {
  loopwalk::ViewRow row;
  row.program = std::move(program);
  row.family = std::move(family);
  row.order = order;
  for (const double wall : walls) {
    row.samples.push_back({.wall = wall, .user = wall * 0.81, .system = wall * 0.09});
  }
  const loopwalk::stats::Summary summary = loopwalk::stats::summarize(walls);
  row.median_seconds = summary.median;
  row.min_seconds = summary.min;
  row.max_seconds = summary.max;
  return row;
}

inline loopwalk::ViewRow failed_row(std::string program, std::string family, std::int32_t order,
                                 std::string failure) {
  loopwalk::ViewRow row;
  row.program = std::move(program);
  row.family = std::move(family);
  row.order = order;
  row.failure = std::move(failure);
  return row;
}

// The same times scaled by a factor: another build of the same suite.
inline loopwalk::ViewRow scaled(loopwalk::ViewRow row, double factor) {
  for (loopwalk::RunSample& sample : row.samples) {
    sample.wall *= factor;
    sample.user *= factor;
    sample.system *= factor;
  }
  row.median_seconds *= factor;
  row.min_seconds *= factor;
  row.max_seconds *= factor;
  return row;
}

inline loopwalk::RunView run_of(std::string source, std::vector<loopwalk::ViewRow> rows,
                             std::string compiler = "GNU") {
  loopwalk::RunView run;
  run.source = std::move(source);
  run.provenance = {{"compiler", std::move(compiler)}, {"compiler_version", "12.2.0"},
                    {"build_type", "Release"},         {"walk", "faithful"},
                    {"revision", "1d8f807"},           {"host", "bench-1"},
                    {"cores", "2"},                    {"date", "2026-12-18T22:00:00Z"}};
  run.rows = std::move(rows);
  return run;
}

// The run with `count` more rows of a program that no build of a test
// changes, boolprod-wide at orders 1 to count: beside them the rows a test
// slows are that build's change, where a file whose every kernel moved
// together is what a machine that ran slower gives, and is left unmarked.
inline loopwalk::RunView with_steady_rows(loopwalk::RunView run, int count) {
  for (int order = 1; order <= count; ++order) {
    run.rows.push_back(timed_row("boolprod-wide", "bool", order, {0.0098, 0.0099, 0.01, 0.0101, 0.0102}));
  }
  return run;
}

} // namespace testing_support
