/*
 * Turns the results of a counter run into one indented JSON document that ends with a newline.
 * Small builders make the nested objects, and the main function joins them with the run's settings
 * and provenance. Keys appear in the order in which they are added, because the JSON type is the
 * ordered one.
 */
#include "suite/export/counters.hpp"

namespace suite::exporter {

namespace {

using Json = nlohmann::ordered_json;

Json geometry_json(const CacheGeometry& cache) {
  return {{"size_bytes", cache.size_bytes}, {"ways", cache.ways}, {"line_bytes", cache.line_bytes}};
}

// Keeps the real and the simulated cache side by side, so that a reader can see how far they
// differ.
Json level_json(const CacheGeometry& machine, const CacheGeometry& simulated) {
  return {{"machine", geometry_json(machine)}, {"simulated", geometry_json(simulated)}};
}

Json row_json(const CounterRow& row) {
  // Both start as explicit objects, because a default value is null and a row without counts would
  // then show null instead of an empty object.
  Json counts = Json::object();
  Json steps = Json::object();
  for (const EventCount& count : row.counts) {
    // Both objects share the event name as key, so a repeated event would overwrite its earlier
    // entry.
    counts[count.event] = count.count;
    steps[count.event] = per_step(count.count, row.order);
  }
  return {{"program", row.program},
          {"family", row.family},
          {"order", row.order},
          {"source", row.source},
          {"check", name_of(row.verdict)},
          {"reason", row.reason},
          {"work_check", row.work_check},
          {"working_set_bytes", row.working_set_bytes ? Json(*row.working_set_bytes) : Json(nullptr)},
          {"counts", std::move(counts)},
          {"per_step", std::move(steps)}};
}

} // namespace

std::string counters_json_text(const CounterResults& results) {
  Json rows = Json::array();
  for (const CounterRow& row : results.rows) {
    rows.push_back(row_json(row));
  }
  // Built ahead of the document because this level alone carries an extra key.
  Json last_level = level_json(results.machine_caches.ll, results.simulated_caches.ll);
  last_level["level"] = results.last_level;
  const Json json = {
      {"suite", "loopwalk"},
      {"kind", "counters"},
      {"format", counters_format},
      {"status", name_of(results.completion)},
      {"build", results.build},
      {"machine", results.machine},
      {"date", results.date},
      {"settings",
       {{"orders", results.orders},
        {"timeout_seconds", results.timeout_seconds},
        {"bin_dir", results.bin_dir},
        {"workers", results.workers}}},
      {"start_up", start_up_method},
      {"caches",
       {{"I1", level_json(results.machine_caches.i1, results.simulated_caches.i1)},
        {"D1", level_json(results.machine_caches.d1, results.simulated_caches.d1)},
        {"LL", std::move(last_level)}}},
      {"hardware", results.hardware},
      {"rows", std::move(rows)},
      {"failed_rows", failed_rows(results)}};
  // Invalid UTF-8 is replaced, since the default handler would throw and lose the whole document.
  return json.dump(2, ' ', false, Json::error_handler_t::replace) + '\n';
}

} // namespace suite::exporter
