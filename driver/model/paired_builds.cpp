/*
 * Writes a run of two or more builds as JSON and reads it back. Reading first settles the file's
 * kind and format, then takes the fields the builds share, then each build, and last checks what
 * must hold between builds. A build is known by its place in the list, the base first; the label
 * in the file is derived from that place and is not read back.
 */
#include "driver/model/paired_builds.hpp"

#include <fmt/format.h>


namespace loopwalk {

namespace {

using Json = nlohmann::ordered_json;
using json_fields::array_at;
using json_fields::text_at;

Json build_json(std::string_view label, const PairedBuild& build) {
  // An explicit array keeps a build without programs as [], where a default Json would stay null.
  Json programs = Json::array();
  for (const ProgramFile& program : build.programs) {
    programs.push_back({{"name", program.name}, {"bytes", program.bytes}, {"fingerprint", program.fingerprint}});
  }
  return {{"label", label},
          {"bin_dir", build.bin_dir},
          {"version", build.version},
          {"programs", std::move(programs)},
          {"rows", build.rows}};
}

Json builds_json(const std::vector<PairedBuild>& list) {
  Json all = Json::array();
  for (std::size_t index = 0; index < list.size(); ++index) {
    all.push_back(build_json(file_label(index), list[index]));
  }
  return all;
}

// Leaves "label" unread, so a label edited in the file changes nothing; from_json keeps the builds
// in file order.
PairedBuild build_from(const Json& json) {
  PairedBuild build;
  build.bin_dir = text_at(json, "bin_dir");
  build.version = text_at(json, "version");
  for (const Json& program : array_at(json, "programs")) {
    build.programs.push_back({text_at(program, "name"),
                              static_cast<std::uintmax_t>(json_fields::integer_at<std::int64_t>(program, "bytes")),
                              text_at(program, "fingerprint")});
  }
  build.rows = json_fields::list_at(json, "rows", "row", [](const Json& row) { return row.get<Row>(); });
  return build;
}

} // namespace

bool holds_two_builds(const Json& json) {
  // The identity test comes first because value() throws on JSON that is not an object. A missing
  // kind reads as null, which equals no kind.
  return json_fields::is_own_file(json) && json.value("kind", Json()) == json_fields::paired_builds_kind;
}

void from_json(const Json& json, PairedBuilds& builds) {
  if (!json_fields::is_own_file(json)) {
    throw ResultsError(R"(not a results file of loopwalk (no "suite": "loopwalk"))");
  }
  json_fields::refuse_other_kinds(json, json_fields::paired_builds_kind);
  // A missing format reads as null, so it is refused here too and shown as "null" in the message.
  if (json.value("format", Json()) != paired_builds_format) {
    throw ResultsError(fmt::format("a run of builds of format {}, but this loopwalk reads format {} only: "
                                   "run compare --run again",
                                   json.value("format", Json()).dump(-1, ' ', true), paired_builds_format));
  }
  builds.completion = completion_at(json, "status");
  builds.driver = json_fields::read_as<BuildFacts>(json, "driver");
  builds.machine = json_fields::read_as<Machine>(json, "machine");
  builds.date = text_at(json, "date");
  builds.settings = json_fields::read_as<Settings>(json, "settings");
  const Json& all = array_at(json, "builds");
  // Also guarantees the base that front() takes below, which would be undefined on an empty list.
  if (all.size() < 2) {
    throw ResultsError(fmt::format(R"("builds" holds {} builds, not a base and one or more others)", all.size()));
  }
  // The builds are appended, so any the caller's object already held must go first. A throw after
  // this point leaves the object partly filled.
  builds.list.clear();
  for (const Json& build : all) {
    builds.list.push_back(build_from(build));
  }
  const std::size_t base_rows = builds.list.front().rows.size();
  for (std::size_t index = 1; index < builds.list.size(); ++index) {
    // Only the number of rows is compared with the base's, not which program or order each row is
    // of.
    if (builds.list[index].rows.size() != base_rows) {
      throw ResultsError(fmt::format("A has {} rows and {} {}: a run of builds runs each row in all of them",
                                     base_rows, file_label(index), builds.list[index].rows.size()));
    }
  }
}

// Index 0 gives A and 25 gives Z; from 26 on it is F and the position counted from 1, so 26 gives
// F27. No two indexes share a label.
std::string file_label(std::size_t index) {
  constexpr std::size_t letters = 26;
  return index < letters ? std::string(1, static_cast<char>('A' + index)) : 'F' + std::to_string(index + 1);
}

// The first three keys are those from_json checks before it reads the rest.
void to_json(Json& json, const PairedBuilds& builds) {
  json = {{json_fields::identity_key, json_fields::identity_value},
          {"kind", json_fields::paired_builds_kind},
          {"format", paired_builds_format},
          {"status", name_of(builds.completion)},
          {"driver", builds.driver},
          {"machine", builds.machine},
          {"date", builds.date},
          {"settings", builds.settings},
          {"builds", builds_json(builds.list)}};
}

} // namespace loopwalk
