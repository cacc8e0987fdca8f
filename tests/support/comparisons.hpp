// Runs, runs of builds and counters runs built in a test, for the
// comparison and its writers.
#pragma once

#include "driver/model/comparison.hpp"
#include "support/run_views.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

// Five wall times spread evenly by `spread` around `median`.
inline std::vector<double> times_around(double median, double spread = 0.02) {
  std::vector<double> times;
  for (const double step : {-1.0, -0.5, 0.0, 0.5, 1.0}) {
    times.push_back(median * (1.0 + spread * step));
  }
  return times;
}

inline loopwalk::ViewRow row_at(const std::string& program, const std::string& family,
                      std::optional<std::int32_t> order, double median, double spread = 0.02) {
  return timed_row(program, family, order, times_around(median, spread));
}

inline loopwalk::RunView base_run() {
  return run_of("base.json", {row_at("real-direct", "real", 100, 0.003),
                              row_at("real-direct", "real", 500, 0.3),
                              row_at("maskreal-direct", "real", 500, 0.2),
                              row_at("charmatch-direct", "char", 500, 0.1),
                              row_at("ratiosum", "vector", std::nullopt, 0.02)});
}

// The base with every row's times scaled by the factor.
inline loopwalk::RunView scaled_run(const std::string& source, double factor) {
  loopwalk::RunView run = base_run();
  run.source = source;
  for (loopwalk::ViewRow& row : run.rows) {
    row = scaled(row, factor);
  }
  return run;
}

// A row of each build at order 500 whose B runs take `ratio` times A's
// processor time, each pair off by up to 2 % either way.
inline loopwalk::PairedBuilds paired_builds(double ratio, int pairs) {
  loopwalk::PairedBuilds builds;
  builds.list.resize(2);
  builds.list[0].bin_dir = "a/bin";
  builds.list[1].bin_dir = "b/bin";
  loopwalk::Row a;
  a.program = "real-direct";
  a.family = "real";
  a.order = 500;
  loopwalk::Row b = a;
  for (int pair = 0; pair < pairs; ++pair) {
    const double base = 0.1 * (1.0 + 0.01 * (pair % 4));
    const double noise = 1.0 + 0.02 * ((pair % 5) - 2) / 2.0;
    const loopwalk::Sample a_run{base * 1.1, base, 0.0, 0};
    const loopwalk::Sample b_run{base * ratio * noise * 1.1, base * ratio * noise, 0.0, 0};
    a.samples.push_back(a_run);
    b.samples.push_back(b_run);
    b.pairs.push_back({pair, pair % 2 == 0, a_run, b_run});
  }
  builds.list[0].rows = {a};
  builds.list[1].rows = {b};
  return builds;
}

// The builds of one run, each at `ratios[k]` times A's processor time.
inline loopwalk::PairedBuilds builds_at(const std::vector<double>& ratios) {
  loopwalk::PairedBuilds builds = paired_builds(ratios.front(), 12);
  for (std::size_t build = 1; build < ratios.size(); ++build) {
    builds.list.push_back(paired_builds(ratios[build], 12).list[1]);
  }
  return builds;
}

// Counts of two runs of loopwalk counters: one simulated row per program
// and order, the instructions given, the other events fixed.
inline loopwalk::CounterRow counted_row(const std::string& program, std::int32_t order, std::int64_t instructions) {
  loopwalk::CounterRow row;
  row.program = program;
  row.family = program.starts_with("charmatch") ? "char" : "bool";
  row.order = order;
  row.source = "simulated";
  row.counts = loopwalk::event_counts({.instructions = instructions,
                                       .data_reads = 800,
                                       .data_writes = 350,
                                       .l1d_read_misses = 8,
                                       .l1d_write_misses = 39,
                                       .ll_misses = 76,
                                       .conditional_branches = 1750,
                                       .mispredicted_branches = 179});
  return row;
}

inline loopwalk::CountedRun counted_run(const std::string& source, std::vector<loopwalk::CounterRow> rows) {
  loopwalk::CountedRun run{source, {}};
  run.results.build.walk = "faithful";
  const loopwalk::CacheGeometry l1{.size_bytes = 32768, .ways = 8, .line_bytes = 64};
  run.results.simulated_caches = {.i1 = l1, .d1 = l1, .ll = {.size_bytes = 1048576, .ways = 16, .line_bytes = 64}};
  run.results.rows = std::move(rows);
  return run;
}

} // namespace testing_support
