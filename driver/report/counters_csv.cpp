/*
 * Builds a CSV text with one header and one record per row, whatever the row's source or verdict.
 * Header and records are put together separately and match only by order: fixed fields, a pair per
 * entry of `event_names`, the two simulated caches, then provenance and status. A column added to
 * one must be added to the other at the same place.
 */
#include "driver/report/counters_csv.hpp"

#include "driver/report/csv.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace loopwalk::report {

namespace {

std::string geometry_text(const CacheGeometry& cache) {
  return fmt::format("{} B {}-way {} B lines", cache.size_bytes, cache.ways, cache.line_bytes);
}

} // namespace

std::string counters_csv_text(const CounterResults& results) {
  std::string text = "program,family,order,source,check,reason,work_check,working_set_bytes";
  for (const std::string_view event : event_names) {
    text += fmt::format(",{0},{0}_per_step", event);
  }
  text += ",simulated_d1,simulated_ll," + std::string(provenance_columns) + ",status\n";
  for (const CounterRow& row : results.rows) {
    std::vector<std::string> fields{row.program,
                                    row.family,
                                    std::to_string(row.order),
                                    row.source,
                                    std::string(name_of(row.verdict)),
                                    row.reason,
                                    row.work_check,
                                    row.working_set_bytes ? std::to_string(*row.working_set_bytes) : ""};
    for (const std::string_view event : event_names) {
      const std::optional<std::int64_t> count = row.count_of(event);
      // An event without a count leaves both fields empty but still present, so later fields keep
      // their columns and a missing count differs from a measured 0.
      fields.push_back(count ? std::to_string(*count) : "");
      fields.push_back(count ? fmt::format("{:.6g}", per_step(*count, row.order)) : "");
    }
    fields.push_back(geometry_text(results.simulated_caches.d1));
    fields.push_back(geometry_text(results.simulated_caches.ll));
    // Must yield its values in the order of `provenance_columns`, with the status last.
    const std::vector<std::string> tail =
        provenance_and_status(results.build, results.machine, results.date, results.completion);
    fields.insert(fields.end(), tail.begin(), tail.end());
    text += csv_record(fields);
  }
  return text;
}

} // namespace loopwalk::report
