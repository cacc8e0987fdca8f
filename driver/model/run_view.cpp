/*
 * Turns a results file into a RunView, the form the text helpers here read. load_view reads the
 * JSON and view_of_file picks the path: a file of the first layout is read field by field in
 * legacy_view, and anything else is parsed into Results and then converted by view_of. Both paths
 * fill the same provenance list of key and text, which fact looks up and describe_run joins into
 * one line.
 */
#include "driver/model/run_view.hpp"

#include "driver/model/results.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

namespace loopwalk {

std::string RunView::fact(const std::string& key) const {
  // The first entry with the key wins, and an absent key reads as "?", the same text text_at gives
  // for a field a file lacks.
  const auto found =
      std::ranges::find_if(provenance, [&](const auto& entry) { return entry.first == key; });
  return found == provenance.end() ? "?" : found->second;
}

std::string benchmark_name(const ViewRow& row) {
  return row.order ? row.program + '/' + std::to_string(*row.order) : row.program;
}

std::string order_text(const ViewRow& row) {
  return row.order ? std::to_string(*row.order) : "-";
}

std::string describe_run(const RunView& run) {
  const std::string host = run.fact("host");
  // A view of the first layout holds neither target nor host, so its line says "target ?" and
  // drops the host altogether.
  return run.fact("compiler") + ' ' + run.fact("compiler_version") + ", " + run.fact("walk") +
         " walk, target " + run.fact("target") + ", revision " + run.fact("revision") + ", " +
         (host == "?" ? "" : host + ", ") + run.fact("cpu_model") + ", " + run.fact("date");
}

// With no ", " in the text, find gives npos and substr returns the whole of it; "a, b" gives "a".
std::string_view target_level(std::string_view target) { return target.substr(0, target.find(", ")); }

std::vector<double> wall_times(const ViewRow& row) { return stats::values_of(row.samples, &RunSample::wall); }

std::vector<std::vector<double>> wall_times_by_block(const ViewRow& row, int rounds_per_block) {
  // Sample k ran in round k, so a sample's index serves as its round. Dropping or reordering
  // samples in the view would put times in the wrong block.
  std::vector<int> rounds(row.samples.size());
  std::iota(rounds.begin(), rounds.end(), 0);
  return stats::in_blocks(wall_times(row), rounds, rounds_per_block);
}

namespace {

using Json = nlohmann::ordered_json;

} // namespace

std::vector<std::pair<std::string, std::string>> provenance_facts(const BuildFacts& build, const Machine& machine,
                                                                  const std::string& date, Completion completion) {
  std::vector<std::pair<std::string, std::string>> facts{
      {"compiler", build.compiler}, {"compiler_version", build.compiler_version},
      {"build_type", build.build_type}, {"walk", build.walk},
      {"target", build.target}, {"flags", build.flags},
      {"revision", build.revision}, {"cores", std::to_string(machine.cores)}};
  // What the machine reader could not read is left out, and reads as "?".
  for (const auto& [key, value] : {std::pair{"cpu_model", &machine.cpu_model}, std::pair{"host", &machine.host},
                                   std::pair{"kernel", &machine.kernel}, std::pair{"governor", &machine.governor}}) {
    if (*value) {
      facts.emplace_back(key, **value);
    }
  }
  facts.emplace_back("date", date);
  facts.emplace_back("completion", std::string(name_of(completion)));
  return facts;
}

namespace {

ViewRow view_of(const Row& row) {
  ViewRow view{row.program, row.family, row.order, row.reason, 0, 0, 0, std::nullopt, {}};
  // A row that did not pass must carry a failure text, so one without a reason takes its verdict's
  // name, such as "interrupted".
  if (!row.passed() && view.failure.empty()) {
    view.failure = std::string(name_of(row.verdict));
  }
  for (const Sample& sample : row.samples) {
    view.samples.push_back({sample.wall_seconds, sample.user_seconds, sample.system_seconds});
  }
  // A row that failed or has no counted run keeps zeros for its times and no interval, though the
  // samples it has stay in the view.
  if (row.passed() && !row.samples.empty()) {
    const stats::Summary summary = stats::summarize(wall_times(view));
    view.median_seconds = summary.median;
    view.min_seconds = summary.min;
    view.max_seconds = summary.max;
    // The bounds are copied only when the interval was reached; otherwise the view's interval
    // stays empty.
    if (summary.interval.reached) {
      view.interval = stats::Bounds{summary.interval.low, summary.interval.high};
    }
  }
  return view;
}

std::string text_at(const Json& json, const char* group, const char* key) {
  const auto found = json.find(group);
  if (found == json.end() || !found->is_object() || !found->contains(key)) {
    return "?";
  }
  const Json& value = found->at(key);
  // A value that is not a string is written as JSON text, so a core count of 8 becomes "8".
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// A row of the first layout: its check and its wall times' median, min and
// max, without the samples.
ViewRow legacy_row(const Json& row) {
  using json_fields::Time;
  ViewRow view;
  view.program = json_fields::text_at(row, "program");
  view.family = row.value("family", "?");
  // A null order leaves the view's order empty, as for a program that reads none. The limits
  // handed to integer_of are those of the type it is cast to.
  if (const Json& order = json_fields::member(row, "order"); !order.is_null()) {
    view.order = static_cast<std::int32_t>(json_fields::integer_of(
        order, "order", std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
  }
  refuse_foreign_row(view.program, view.order);
  // Any check but "ok" is a failure, and the row returns before wall_seconds is looked up, so a
  // failed row can do without it.
  if (json_fields::member(row, "check") != "ok") {
    view.failure = row.value("reason", "failed");
    return view;
  }
  const Json& wall = json_fields::member(row, "wall_seconds");
  view.median_seconds = json_fields::seconds_at(wall, "median", Time::taken);
  view.min_seconds = json_fields::seconds_at(wall, "min", Time::taken);
  view.max_seconds = json_fields::seconds_at(wall, "max", Time::taken);
  return view;
}

// The key joins program and order, so one program may appear at orders 50 and 100 but not twice at
// 50.
void refuse_repeated_rows(const std::vector<ViewRow>& rows) {
  std::vector<std::string> keys;
  keys.reserve(rows.size());
  for (const ViewRow& row : rows) {
    keys.push_back(row_key(row.program, row.order));
  }
  json_fields::refuse_repeated_rows(keys);
}

RunView legacy_view(const Json& json, const std::string& source) {
  RunView view;
  view.source = source;
  for (const char* key : {"compiler", "compiler_version", "build_type", "walk", "flags", "revision"}) {
    view.provenance.emplace_back(key, text_at(json, "build", key));
  }
  for (const char* key : {"cpu_model", "cores", "os"}) {
    view.provenance.emplace_back(key, text_at(json, "machine", key));
  }
  view.provenance.emplace_back("date", json.value("date", "?"));
  // Errors from reading the rows do not know which file they came from, so the source is put in
  // front here.
  try {
    view.rows = json_fields::list_at(json, "rows", "row", legacy_row);
    refuse_repeated_rows(view.rows);
  } catch (const ResultsError& error) {
    throw ResultsError(source + ": " + error.what());
  }
  return view;
}

} // namespace

bool is_first_layout(const Json& json) {
  // A missing format falls back to null, which is not equal to 1, so such a file is not taken for
  // the first layout.
  return json_fields::is_own_file(json) && json.value("format", Json()) == 1 && !json.contains("kind");
}

RunView view_of(const Results& results, const std::string& source) {
  // The fields are set by position, so this list must follow the order in which RunView declares
  // them. The rows start empty and are filled below.
  RunView view{source,
               provenance_facts(results.build, results.machine, results.date, results.completion),
               {},
               results.settings.bin_dir,
               results.machine,
               results.settings.rounds_per_block};
  for (const Row& row : results.rows) {
    view.rows.push_back(view_of(row));
  }
  return view;
}

RunView view_of_file(const Json& json, const std::filesystem::path& path) {
  // The kind is checked before a layout is chosen, so that one of the driver's own files of
  // another kind is refused with advice on which file to give.
  if (json_fields::is_own_file(json)) {
    try {
      json_fields::refuse_other_kinds(json, json_fields::results_kind);
    } catch (const ResultsError& error) {
      throw ResultsError(path.string() + ": " + error.what() + "; give the suite.json of a timed run");
    }
  }
  if (is_first_layout(json)) {
    return legacy_view(json, path.string());
  }
  return view_of(json_fields::file_as<Results>(json, path), path.string());
}

RunView load_view(const std::filesystem::path& path) { return view_of_file(json_fields::read_file(path), path); }

} // namespace loopwalk
