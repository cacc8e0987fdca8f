/*
 * Writes the results of a run as JSON, reads them back and derives medians and ratios from them.
 * load_results parses a file and, through from_json, rebuilds a Results from the keys that to_json
 * writes, so the two must change together. The small readers refuse a bad field with a
 * ResultsError naming its key, to which from_json adds the row and load_results the path.
 * figures_of works on the finished Results: it summarises each row through summary_of and
 * spread_of, then divides medians by those of the family's baseline.
 */
#include "suite/results.hpp"

#include "suite/catalog.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <fmt/format.h>
#include <fstream>
#include <limits>

namespace suite {

namespace {

using Json = nlohmann::ordered_json;

// One table serves both directions: name_of writes these words and parsed_name reads them back.
// They are stored in results files, so changing a word makes existing files unreadable.
constexpr std::array verdict_names{std::pair{Verdict::ok, "ok"}, std::pair{Verdict::failed, "failed"},
                                   std::pair{Verdict::interrupted, "interrupted"}};
constexpr std::array completion_names{std::pair{Completion::complete, "complete"},
                                      std::pair{Completion::incomplete, "incomplete"},
                                      std::pair{Completion::interrupted, "interrupted"}};

template <typename Enum, std::size_t Size>
Enum parsed_name(const std::array<std::pair<Enum, const char*>, Size>& names, const std::string& text,
                 std::string_view key) {
  // The comparison is by content and exact, so "OK" does not match "ok".
  const auto* found = std::ranges::find_if(names, [&](const auto& entry) { return text == entry.second; });
  if (found == names.end()) {
    throw ResultsError(fmt::format("\"{}\" is not one of the known values", key));
  }
  return found->first;
}

// Readers of one field that say which field is missing or of the wrong kind.
const Json& member(const Json& object, std::string_view key) {
  // Tested apart from the missing key, because find() on something that is not an object also
  // reports nothing found, and the message would then mislead.
  if (!object.is_object()) {
    throw ResultsError(fmt::format("an object is expected where \"{}\" should be", key));
  }
  const auto found = object.find(key);
  if (found == object.end()) {
    throw ResultsError(fmt::format("no \"{}\"", key));
  }
  // The reference points into the caller's document, so it is good only while that document lives.
  return *found;
}

std::string text_at(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (!value.is_string()) {
    throw ResultsError(fmt::format("\"{}\" is not text", key));
  }
  return value.get<std::string>();
}

double number_at(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  // Whole numbers pass too: a time limit written as 120 is read as 120.0.
  if (!value.is_number()) {
    throw ResultsError(fmt::format("\"{}\" is not a number", key));
  }
  return value.get<double>();
}

// An integer written as one (50.7 and 50.0 are not) that fits the range.
std::int64_t integer_of(const Json& value, std::string_view key, std::int64_t low, std::int64_t high) {
  if (!value.is_number_integer()) {
    throw ResultsError(fmt::format("\"{}\" is not an integer", key));
  }
  // The parser stores non-negative integers as unsigned. They are compared unsigned, since a value
  // above the signed 64-bit maximum would turn negative if read as signed and could slip under the
  // upper bound. The lower bound needs no test there as long as low is at most 0, which holds for
  // the callers here. For an int, 3000000000 takes the unsigned branch and exceeds 2147483647, so
  // it is refused; for an unsigned, -1 takes the signed branch and fails against 0.
  const bool fits = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)
                        : value.get<std::int64_t>() >= low && value.get<std::int64_t>() <= high;
  if (!fits) {
    throw ResultsError(fmt::format("\"{}\" is out of range ({} to {})", key, low, high));
  }
  return value.get<std::int64_t>();
}

// Both limits of Integer must fit in a signed 64-bit value, so a 64-bit unsigned type cannot be
// used here.
template <typename Integer>
Integer integer_at(const Json& object, std::string_view key) {
  return static_cast<Integer>(integer_of(member(object, key), key, std::numeric_limits<Integer>::min(),
                                         std::numeric_limits<Integer>::max()));
}

const Json& array_at(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (!value.is_array()) {
    throw ResultsError(fmt::format("\"{}\" is not a list", key));
  }
  return value;
}

Json sample_json(const Sample& sample) {
  return {{"wall_seconds", sample.wall_seconds},
          {"user_seconds", sample.user_seconds},
          {"system_seconds", sample.system_seconds},
          {"peak_rss_kib", sample.peak_rss_kib}};
}

Sample sample_from(const Json& json) {
  return {number_at(json, "wall_seconds"), number_at(json, "user_seconds"),
          number_at(json, "system_seconds"), integer_at<long>(json, "peak_rss_kib")};
}

Json row_json(const Row& row) {
  // Started as an array rather than left null, so that a row without samples is written as [] and
  // array_at accepts it on reading.
  Json samples = Json::array();
  for (const Sample& sample : row.samples) {
    samples.push_back(sample_json(sample));
  }
  return {{"program", row.program},
          {"family", row.family},
          {"order", row.order ? Json(*row.order) : Json(nullptr)},
          {"check", name_of(row.verdict)},
          {"reason", row.reason},
          {"output", row.output},
          {"expected", row.expected},
          {"samples", std::move(samples)}};
}

Row row_from(const Json& json) {
  Row row;
  row.program = text_at(json, "program");
  row.family = text_at(json, "family");
  // A null order leaves row.order empty, but the key itself must be present: member throws without
  // it.
  if (const Json& order = member(json, "order"); !order.is_null()) {
    row.order = static_cast<std::int32_t>(integer_of(order, "order", std::numeric_limits<std::int32_t>::min(),
                                                     std::numeric_limits<std::int32_t>::max()));
  }
  row.verdict = parsed_name(verdict_names, text_at(json, "check"), "check");
  row.reason = text_at(json, "reason");
  row.output = text_at(json, "output");
  row.expected = text_at(json, "expected");
  for (const Json& sample : array_at(json, "samples")) {
    row.samples.push_back(sample_from(sample));
  }
  return row;
}

} // namespace

// Each verdict must have an entry in verdict_names, because the entry found is dereferenced
// directly.
std::string_view name_of(Verdict verdict) {
  return std::ranges::find(verdict_names, verdict, &std::pair<Verdict, const char*>::first)->second;
}

std::string_view name_of(Completion completion) {
  return std::ranges::find(completion_names, completion, &std::pair<Completion, const char*>::first)
      ->second;
}

// The JSON library finds this function and from_json by their signatures, which is how
// json.get<Results>() reaches the reader. The keys appear in the file in the order given here.
void to_json(Json& json, const Results& results) {
  const BuildFacts& build = results.build;
  const Settings& settings = results.settings;
  Json rows = Json::array();
  for (const Row& row : results.rows) {
    rows.push_back(row_json(row));
  }
  json = {{"suite", "loopwalk"},
          {"format", results_format},
          {"status", name_of(results.completion)},
          {"build",
           {{"compiler", build.compiler},
            {"compiler_version", build.compiler_version},
            {"build_type", build.build_type},
            {"walk", build.walk},
            {"target", build.target},
            {"flags", build.flags},
            {"revision", build.revision}}},
          {"machine",
           {{"cpu_model", results.machine.cpu_model},
            {"cores", results.machine.cores},
            {"os", results.machine.os}}},
          {"date", results.date},
          {"settings",
           {{"orders", settings.orders},
            {"runs", settings.runs},
            {"warmup_runs", settings.warmup_runs},
            {"timeout_seconds", settings.timeout_seconds},
            {"bin_dir", settings.bin_dir}}},
          {"rows", std::move(rows)}};
}

void from_json(const Json& json, Results& results) {
  // The object test comes first because value() throws the library's own exception on anything
  // else. A missing "suite" reads as null and so differs from the name.
  if (!json.is_object() || !json.contains("format") || json.value("suite", Json()) != "loopwalk") {
    throw ResultsError(R"(not a results file of loopwalk (no "suite": "loopwalk" with a "format"))");
  }
  // Checked before the remaining fields, so that a file of another format is refused for its
  // format and not for some field it lacks.
  if (const Json& format = json.at("format"); format != results_format) {
    throw ResultsError(fmt::format("results format {}, but this loopwalk reads format {} only",
                                   format.dump(-1, ' ', true), results_format));
  }
  results.completion = parsed_name(completion_names, text_at(json, "status"), "status");
  const Json& build = member(json, "build");
  // The values are matched to the fields by position, so their order must follow the declaration
  // of BuildFacts. They are read from left to right, and the first bad one is reported.
  results.build = {text_at(build, "compiler"), text_at(build, "compiler_version"),
                   text_at(build, "build_type"), text_at(build, "walk"),
                   text_at(build, "target"),     text_at(build, "flags"),
                   text_at(build, "revision")};
  const Json& machine = member(json, "machine");
  results.machine = {text_at(machine, "cpu_model"), integer_at<unsigned>(machine, "cores"),
                     text_at(machine, "os")};
  results.date = text_at(json, "date");
  const Json& settings = member(json, "settings");
  results.settings = {text_at(settings, "orders"), integer_at<int>(settings, "runs"),
                      integer_at<int>(settings, "warmup_runs"),
                      number_at(settings, "timeout_seconds"), text_at(settings, "bin_dir")};
  // Rows are appended below, so whatever the caller's object held must go first.
  results.rows.clear();
  const Json& rows = array_at(json, "rows");
  for (std::size_t index = 0; index < rows.size(); ++index) {
    try {
      results.rows.push_back(row_from(rows[index]));
    } catch (const ResultsError& error) {
      // Rows are counted from 1 for the reader. If the third row of a.json lacks its reason,
      // member says no "reason", this makes it row 3: no "reason", and load_results puts a.json:
      // in front.
      throw ResultsError(fmt::format("row {}: {}", index + 1, error.what()));
    }
  }
}

Results load_results(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw ResultsError(path.string() + ": cannot be read");
  }
  // With the last argument false, a syntax error gives a discarded value instead of an exception.
  const Json json = Json::parse(in, nullptr, false);
  if (json.is_discarded()) {
    throw ResultsError(path.string() + ": not valid JSON");
  }
  try {
    return json.get<Results>();
  } catch (const ResultsError& error) {
    throw ResultsError(path.string() + ": " + error.what());
  }
}

// Needs at least one value, which summary_of ensures. The argument is a copy because it is sorted.
// For 10, 1, 3, 2 the sorted list is 1, 2, 3, 10 and middle is 2, so the median is (2 + 3) / 2 =
// 2.5, with 1 and 10 as the ends.
Spread spread_of(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t middle = values.size() / 2;
  const double median =
      values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
  return {median, values.front(), values.back()};
}

// A row that did not pass has no summary even if it holds samples, which also keeps it out of the
// ratios, both as program and as baseline.
std::optional<Summary> summary_of(const Row& row) {
  if (!row.passed() || row.samples.empty()) {
    return std::nullopt;
  }
  const auto spread_over = [&](double Sample::*figure) {
    std::vector<double> values;
    for (const Sample& sample : row.samples) {
      values.push_back(sample.*figure);
    }
    return spread_of(std::move(values));
  };
  return Summary{static_cast<int>(row.samples.size()), spread_over(&Sample::wall_seconds),
                 spread_over(&Sample::user_seconds), spread_over(&Sample::system_seconds),
                 std::ranges::max(row.samples, {}, &Sample::peak_rss_kib).peak_rss_kib};
}

Figures figures_of(const Results& results) {
  Figures figures;
  const std::vector<Row>& rows = results.rows;
  // All summaries are made before any ratio, since a baseline's row may come after the rows
  // measured against it. Both lists get one entry per row, in the same order as the rows.
  for (const Row& row : rows) {
    figures.summaries.push_back(summary_of(row));
    figures.failed_rows += row.passed() ? 0U : 1U;
  }
  for (std::size_t index = 0; index < rows.size(); ++index) {
    const Row& row = rows[index];
    const ProgramInfo* baseline = baseline_of(row.family);
    std::optional<double> ratio;
    if (figures.summaries[index] && row.order && baseline != nullptr) {
      // The first row of the baseline program with the same order and a summary is used; later
      // duplicates are ignored. Medians of 3.0 for the row and 1.5 for the baseline give a ratio
      // of 2.0. Without a match the row's ratio stays empty.
      for (std::size_t other = 0; other < rows.size(); ++other) {
        if (rows[other].program == baseline->name && rows[other].order == row.order &&
            figures.summaries[other]) {
          ratio = figures.summaries[index]->wall.median / figures.summaries[other]->wall.median;
          figures.ratios.push_back({row.family, std::string(baseline->name), row.program, *row.order, *ratio});
          break;
        }
      }
    }
    figures.row_ratios.push_back(ratio);
  }
  return figures;
}

std::string build_label(const BuildFacts& build) {
  std::string compiler = build.compiler == "GNU" ? "gcc" : build.compiler;
  // The character is taken as unsigned char because tolower is undefined for negative values.
  std::ranges::transform(compiler, compiler.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string label = compiler + "-" + build.compiler_version;
  // Only a walk other than "faithful" is named, so a faithful GNU build is labelled just "gcc-"
  // and its version.
  if (build.walk != "faithful") {
    label += "-" + build.walk;
  }
  return label;
}

std::string build_summary(const BuildFacts& build, const Machine& machine) {
  return fmt::format("{} {} {}, {} walk, target {}, revision {}, {}", build.compiler,
                     build.compiler_version, build.build_type, build.walk, build.target,
                     build.revision, machine.cpu_model);
}

} // namespace suite
