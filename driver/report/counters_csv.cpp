/*
 * Builds the CSV text of a counters run: the names come from one function and the fields from
 * another, and csv_table joins them. Both go through event_names in the same order and end with
 * the shared build and status columns, which is what keeps a value under its name.
 */
#include "driver/report/counters_csv.hpp"

#include "driver/report/csv.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <utility>

namespace loopwalk::report {

namespace {

// The size stays in bytes, so no remainder is lost as it would be in KiB.
std::string geometry_text(const CacheGeometry& cache) {
  return fmt::format("{} B {}-way {} B lines", cache.size_bytes, cache.ways, cache.line_bytes);
}

// The order here must match the order in which counters_csv_text pushes its fields: the fixed
// ones, a pair per event, the two caches, then the tail.
std::vector<std::string> column_names() {
  std::vector<std::string> names{"program", "family", "order", "source", "check", "reason", "work_check",
                                 "working_set_bytes"};
  for (const std::string_view event : event_names) {
    names.emplace_back(event);
    names.push_back(std::string(event) + "_per_step");
  }
  names.insert(names.end(), {"simulated_d1", "simulated_ll"});
  names.insert(names.end(), provenance_and_status_columns.begin(), provenance_and_status_columns.end());
  return names;
}

} // namespace

std::string counters_csv_text(const CounterResults& results) {
  // The tail is the same for the whole run, so it is built once and copied into each record.
  const std::vector<std::string> tail =
      provenance_and_status(results.build, results.machine, results.date, results.completion);
  std::vector<std::vector<std::string>> records;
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
      fields.push_back(count ? std::to_string(*count) : "");
      // Six significant digits: 1234567 counts at order 100 give 1.23457. The exact count stands
      // in the field before it.
      fields.push_back(count ? fmt::format("{:.6g}", per_step(*count, row.order)) : "");
    }
    fields.push_back(geometry_text(results.simulated_caches.d1));
    fields.push_back(geometry_text(results.simulated_caches.ll));
    fields.insert(fields.end(), tail.begin(), tail.end());
    records.push_back(std::move(fields));
  }
  return csv_table(column_names(), records);
}

} // namespace loopwalk::report
