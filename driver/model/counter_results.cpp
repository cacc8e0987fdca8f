/*
 * Converts a set of simulated cache and branch counts to JSON and back, one row per program, order
 * and source. Writing starts in to_json and derives each row's per-step figures and the number of
 * failed rows from the stored counts. Reading starts in from_json, which settles that the file is
 * of the right kind and format before it reads any field, builds the rows through row_from, and
 * last runs the checks that need all rows together. The per-step figures are not read back, so the
 * raw counts are what a round trip keeps.
 */
#include "driver/model/counter_results.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <limits>

namespace loopwalk {

// The names given here become the JSON keys, and counts_from looks up only those in event_names:
// one spelled differently there would be written but dropped on reading.
std::vector<EventCount> event_counts(const SimulatedCounts& counts) {
  return {{"instructions", counts.instructions},
          {"data_reads", counts.data_reads},
          {"data_writes", counts.data_writes},
          {"l1d_read_misses", counts.l1d_read_misses},
          {"l1d_write_misses", counts.l1d_write_misses},
          {"ll_misses", counts.ll_misses},
          {"conditional_branches", counts.conditional_branches},
          {"mispredicted_branches", counts.mispredicted_branches}};
}

// An event the row does not hold gives nullopt, which callers can tell from a count of 0.
std::optional<std::int64_t> CounterRow::count_of(std::string_view event) const {
  const auto found = std::ranges::find(counts, event, &EventCount::event);
  return found == counts.end() ? std::nullopt : std::optional(found->count);
}

// Requires n >= 1, since 0 would divide by zero. At n = 500 there are 125,000,000 steps, so a
// count of 250,000,000 gives 2.0.
double per_step(std::int64_t count, std::int32_t n) {
  // Widened before multiplying: as 32-bit integers the cube would overflow from n = 1291 on.
  const double order = n;
  return static_cast<double>(count) / (order * order * order);
}

std::size_t failed_rows(const CounterResults& results) {
  return static_cast<std::size_t>(std::ranges::count_if(results.rows, [](const CounterRow& row) { return !row.passed(); }));
}

namespace {

using Json = nlohmann::ordered_json;
using json_fields::integer_at;
using json_fields::member;
using json_fields::number_at;
using json_fields::read_as;
using json_fields::text_at;


Json geometry_json(const CacheGeometry& cache) {
  return {{"size_bytes", cache.size_bytes}, {"ways", cache.ways}, {"line_bytes", cache.line_bytes}};
}

// Read by name but filled by position, so the order must follow the members of CacheGeometry;
// swapped values would still compile.
CacheGeometry geometry_from(const Json& json) {
  return {integer_at<std::int64_t>(json, "size_bytes"), integer_at<std::int64_t>(json, "ways"),
          integer_at<std::int64_t>(json, "line_bytes")};
}

Json level_json(const CacheGeometry& machine, const CacheGeometry& simulated) {
  return {{"machine", geometry_json(machine)}, {"simulated", geometry_json(simulated)}};
}

Json row_json(const CounterRow& row) {
  // Created as objects so that a row without counts is written with {} rather than null.
  Json counts = Json::object();
  Json steps = Json::object();
  for (const EventCount& count : row.counts) {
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

// The counts in the order of event_names, whatever order the file has them in.
std::vector<EventCount> counts_from(const Json& json) {
  const Json& counts = member(json, "counts");
  std::vector<EventCount> read;
  for (const std::string_view event : event_names) {
    // An event the file lacks is left out rather than read as 0, and one not in event_names is
    // ignored. A "counts" that is not an object gives an empty list.
    if (counts.is_object() && counts.contains(event)) {
      read.push_back({std::string(event), integer_at<std::int64_t>(counts, event)});
    }
  }
  return read;
}

CounterRow row_from(const Json& json) {
  CounterRow row;
  row.program = text_at(json, "program");
  row.family = text_at(json, "family");
  row.order = integer_at<std::int32_t>(json, "order");
  refuse_foreign_row(row.program, row.order);
  row.source = text_at(json, "source");
  row.verdict = verdict_at(json, "check");
  row.reason = text_at(json, "reason");
  row.work_check = text_at(json, "work_check");
  if (!member(json, "working_set_bytes").is_null()) {
    // The lower bound of 0 matters for the cast: -1 would otherwise become 18446744073709551615.
    row.working_set_bytes = static_cast<std::uint64_t>(json_fields::integer_of(
        member(json, "working_set_bytes"), "working_set_bytes", 0, std::numeric_limits<std::int64_t>::max()));
  }
  row.counts = counts_from(json);
  // The kernel runs n^3 >= 1 steps: a row that passed without instructions
  // was never counted.
  if (const auto instructions = row.count_of("instructions"); row.passed() && instructions && *instructions <= 0) {
    // A failed row may hold 0, and a row with no "instructions" at all passes this check.
    throw ResultsError(fmt::format(R"("instructions" is {}, but a kernel that ran executes some)", *instructions));
  }
  return row;
}

void read_level(const Json& caches, std::string_view name, CacheGeometry& machine, CacheGeometry& simulated) {
  const Json& level = member(caches, name);
  machine = geometry_from(member(level, "machine"));
  simulated = geometry_from(member(level, "simulated"));
}

} // namespace

void to_json(Json& json, const CounterResults& results) {
  Json rows = Json::array();
  for (const CounterRow& row : results.rows) {
    rows.push_back(row_json(row));
  }
  Json last_level = level_json(results.machine_caches.ll, results.simulated_caches.ll);
  // Only the last level carries its number, beside its two geometries; from_json reads it
  // separately from read_level.
  last_level["level"] = results.last_level;
  json = {{json_fields::identity_key, json_fields::identity_value},
          {"kind", json_fields::counters_kind},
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
}

// Fills results in place, so an exception part-way leaves it partly overwritten.
void from_json(const Json& json, CounterResults& results) {
  if (!json_fields::is_own_file(json)) {
    throw ResultsError(R"(not a counters file of loopwalk (no "suite": "loopwalk" with "kind": "counters"))");
  }
  json_fields::refuse_other_kinds(json, json_fields::counters_kind);
  if (const Json& format = member(json, "format"); format != counters_format) {
    // The value is dumped as ASCII-only JSON, so the message can show a format of any type, not
    // just a number.
    throw ResultsError(fmt::format("counters format {}, but this loopwalk reads format {} only",
                                   format.dump(-1, ' ', true), counters_format));
  }
  results.completion = completion_at(json, "status");
  results.build = read_as<BuildFacts>(json, "build");
  results.machine = read_as<Machine>(json, "machine");
  results.date = text_at(json, "date");
  const Json& settings = member(json, "settings");
  results.orders = text_at(settings, "orders");
  results.timeout_seconds = number_at(settings, "timeout_seconds");
  results.bin_dir = text_at(settings, "bin_dir");
  results.workers = integer_at<unsigned>(settings, "workers");
  const Json& caches = member(json, "caches");
  read_level(caches, "I1", results.machine_caches.i1, results.simulated_caches.i1);
  read_level(caches, "D1", results.machine_caches.d1, results.simulated_caches.d1);
  read_level(caches, "LL", results.machine_caches.ll, results.simulated_caches.ll);
  results.last_level = integer_at<int>(member(caches, "LL"), "level");
  results.hardware = text_at(json, "hardware");
  results.rows = json_fields::list_at(json, "rows", "row", row_from);
  std::vector<std::string> keys;
  std::vector<std::string> failed;
  keys.reserve(results.rows.size());
  for (const CounterRow& row : results.rows) {
    // The source is part of the key, so the same program and order from two sources is no repeat.
    keys.push_back(row_key(row.program, row.order) + ", " + row.source);
    if (!row.passed()) {
      // The key is already pushed, so keys.size() is the row's position counted from 1.
      failed.push_back(fmt::format("row {} ({})", keys.size(), keys.back()));
    }
  }
  json_fields::refuse_repeated_rows(keys);
  refuse_wrong_failure_count(json, failed);
}

// Looks at "kind" alone, so from_json may still refuse the file. The object test comes first
// because value() throws on other JSON types; a missing "kind" compares as null.
bool holds_counts(const Json& json) {
  return json.is_object() && json.value("kind", Json()) == json_fields::counters_kind;
}

} // namespace loopwalk
