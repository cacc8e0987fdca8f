/*
 * Writes a set of measured machine limits as JSON and reads it back, refusing input that breaks
 * the rules the limits must keep. Both directions walk the same two tables of keys and fields, so
 * each figure's key is spelled once. Reading descends from the file to the set, its speed states
 * and their levels, checking each part as it is built. The checks throw ResultsError, and the
 * outer steps put the key or the path in front of its message.
 */
#include "driver/model/machine_limits_json.hpp"

#include "driver/base/text.hpp"
#include "driver/model/json_fields.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace loopwalk {

namespace {

using json_fields::Json;

// Writes the interval beside the value because estimate_at asks for all three keys.
Json estimate_json(const stats::Estimate& estimate) {
  return {{"value", estimate.value}, {"low", estimate.low}, {"high", estimate.high}};
}

// A figure is a measured cost or bandwidth: finite, above 0, inside its interval.
stats::Estimate estimate_at(const Json& object, std::string_view key) {
  const Json& figure = json_fields::member(object, key);
  try {
    const stats::Estimate estimate{json_fields::number_at(figure, "value"), json_fields::number_at(figure, "low"),
                                   json_fields::number_at(figure, "high")};
    // Written as !(value > 0) so that a NaN fails too, which value <= 0 would let through. An
    // infinite value needs no test of its own, since it lies above the finite high. The low end
    // may be 0 or less: 1 [-0.5, 2] passes.
    if (!std::isfinite(estimate.low) || !std::isfinite(estimate.high) || !(estimate.value > 0) ||
        estimate.low > estimate.value || estimate.value > estimate.high) {
      throw ResultsError(fmt::format("holds {} [{}, {}], not a positive figure inside its interval",
                                     estimate.value, estimate.low, estimate.high));
    }
    return estimate;
  } catch (const ResultsError& error) {
    // Puts the key in front of the message, since the check above does not know it: "store_ns":
    // holds 0 [0, 1], not a positive figure inside its interval.
    throw ResultsError(fmt::format("\"{}\": {}", key, error.what()));
  }
}

// Each figure of a speed state with its key, for writing and reading alike.
struct StateFigure {
  std::string_view key;
  // A pointer to member, so that limits.*figure.figure reads the field when writing and assigns it
  // when reading.
  stats::Estimate MachineLimits::*figure;
};

// A row added here is written to new files and also demanded of every file read, so files without
// that key are then refused. The order of the rows is the order of the keys in the file, as the
// JSON type keeps insertion order.
constexpr std::array state_figures{
    StateFigure{"add_latency_ns", &MachineLimits::add_latency_ns},
    StateFigure{"scalar_op_ns", &MachineLimits::scalar_op_ns},
    StateFigure{"compare_ns", &MachineLimits::compare_ns},
    StateFigure{"store_ns", &MachineLimits::store_ns},
    StateFigure{"taken_branch_ns", &MachineLimits::taken_branch_ns},
    StateFigure{"not_taken_branch_ns", &MachineLimits::not_taken_branch_ns},
    StateFigure{"mispredicted_branch_ns", &MachineLimits::mispredicted_branch_ns},
    StateFigure{"page_first_touch_ns", &MachineLimits::page_first_touch_ns},
};

struct LevelFigure {
  std::string_view key;
  stats::Estimate LevelBandwidth::*figure;
};

constexpr std::array level_figures{
    LevelFigure{"load_bytes_per_ns", &LevelBandwidth::load_bytes_per_ns},
    LevelFigure{"store_bytes_per_ns", &LevelBandwidth::store_bytes_per_ns},
    LevelFigure{"copy_bytes_per_ns", &LevelBandwidth::copy_bytes_per_ns},
};

// The level goes out by name, not by its enum number, and level_at turns the name back.
Json level_json(const LevelBandwidth& level) {
  Json json = {{"level", level_name(level.level)},
               {"capacity_bytes", level.capacity_bytes},
               {"stream_bytes", level.stream_bytes}};
  for (const LevelFigure& figure : level_figures) {
    json[std::string(figure.key)] = estimate_json(level.*figure.figure);
  }
  return json;
}

// Inverts level_name by trying each of memory_levels, so it takes exactly the names level_json
// writes. The match is exact, case included.
MemoryLevel level_at(const Json& object) {
  const std::string name = json_fields::text_at(object, "level");
  const auto* found = std::ranges::find_if(memory_levels, [&](MemoryLevel level) { return level_name(level) == name; });
  if (found == memory_levels.end()) {
    throw ResultsError(fmt::format("\"level\" is {}, not one of L1, L2, L3, memory", loopwalk::quoted(name)));
  }
  return *found;
}

// The range handed on starts at 0, so that a negative count is refused before the cast could turn
// it into a huge unsigned one. Its upper end is the largest signed 64-bit number.
std::uint64_t bytes_at(const Json& object, std::string_view key) {
  return static_cast<std::uint64_t>(json_fields::integer_of(json_fields::member(object, key), key, 0,
                                                            std::numeric_limits<std::int64_t>::max()));
}

LevelBandwidth level_from(const Json& json) {
  LevelBandwidth level;
  level.level = level_at(json);
  level.capacity_bytes = bytes_at(json, "capacity_bytes");
  level.stream_bytes = bytes_at(json, "stream_bytes");
  for (const LevelFigure& figure : level_figures) {
    level.*figure.figure = estimate_at(json, figure.key);
  }
  return level;
}

Json state_json(const MachineLimits& limits) {
  Json json = {{"speed_state", limits.speed_state}};
  for (const StateFigure& figure : state_figures) {
    json[std::string(figure.key)] = estimate_json(limits.*figure.figure);
  }
  // Starts as an explicit array so that a state without levels is written as [] and not as null.
  Json levels = Json::array();
  for (const LevelBandwidth& level : limits.levels) {
    levels.push_back(level_json(level));
  }
  json["levels"] = std::move(levels);
  return json;
}

// The levels in the order of memory_levels, each once: what bandwidth_at
// and a prediction walking them from L1 outwards rely on.
void refuse_disordered_levels(const std::vector<LevelBandwidth>& levels) {
  // Compares each level with the one before it. The <= catches a repeated level as well as a
  // swapped one: for L1, L3, L2 it stops at index 2 and reports level 3 (L2) after L3. A gap such
  // as L1, L3 passes, and so does a list of none or one, since the loop starts at 1.
  for (std::size_t index = 1; index < levels.size(); ++index) {
    if (levels[index].level <= levels[index - 1].level) {
      throw ResultsError(fmt::format("level {} ({}) comes after {}: the levels go from L1 outwards, each once",
                                     index + 1, level_name(levels[index].level),
                                     level_name(levels[index - 1].level)));
    }
  }
}

MachineLimits state_from(const Json& json) {
  MachineLimits limits;
  limits.speed_state = json_fields::text_at(json, "speed_state");
  for (const StateFigure& figure : state_figures) {
    limits.*figure.figure = estimate_at(json, figure.key);
  }
  limits.levels = json_fields::list_at(json, "levels", "level", level_from);
  // Runs once the whole list is read, because level_from sees one level at a time and cannot judge
  // their order.
  refuse_disordered_levels(limits.levels);
  return limits;
}

} // namespace

Json limits_json(const MachineLimitsSet& limits) {
  Json states = Json::array();
  for (const MachineLimits& state : limits.states) {
    states.push_back(state_json(state));
  }
  return {{json_fields::identity_key, json_fields::identity_value},
          {"kind", json_fields::machine_limits_kind},
          {"format", machine_limits_format},
          {"provenance",
           {{"cpu_model", limits.provenance.cpu_model},
            {"host", limits.provenance.host},
            {"date", limits.provenance.date},
            {"processor", limits.provenance.processor}}},
          {"states", std::move(states)}};
}

// Identity, kind and format are settled before any other field is read, so a file of another
// layout is refused for what it is and not for the first field it lacks.
MachineLimitsSet limits_from_json(const Json& json) {
  if (!json_fields::is_own_file(json)) {
    throw ResultsError(R"(not a limits file of loopwalk (no "suite": "loopwalk" with "kind": "machine limits"))");
  }
  json_fields::refuse_other_kinds(json, json_fields::machine_limits_kind);
  // Compared as JSON, so a format of another type, such as the string "1", is refused here as
  // well. The dump stays on one line and escapes non-ASCII characters, which keeps the message to
  // one line.
  if (const Json& format = json_fields::member(json, "format"); format != machine_limits_format) {
    throw ResultsError(fmt::format("limits format {}, but this loopwalk reads format {} only",
                                   format.dump(-1, ' ', true), machine_limits_format));
  }
  MachineLimitsSet limits;
  const Json& provenance = json_fields::member(json, "provenance");
  limits.provenance.cpu_model = json_fields::text_at(provenance, "cpu_model");
  limits.provenance.host = json_fields::text_at(provenance, "host");
  limits.provenance.date = json_fields::text_at(provenance, "date");
  limits.provenance.processor = json_fields::integer_at<int>(provenance, "processor");
  limits.states = json_fields::list_at(json, "states", "state", state_from);
  if (limits.states.empty()) {
    throw ResultsError("\"states\" holds no speed state");
  }
  return limits;
}

MachineLimitsSet read_limits_file(const std::filesystem::path& path) {
  // Stands outside the try, so the path is added here only to the errors of limits_from_json.
  const Json json = json_fields::read_file(path);
  try {
    return limits_from_json(json);
  } catch (const ResultsError& error) {
    throw ResultsError(path.string() + ": " + error.what());
  }
}

} // namespace loopwalk
