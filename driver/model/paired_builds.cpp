#include "driver/model/paired_builds.hpp"

namespace loopwalk {

namespace {

using Json = nlohmann::ordered_json;

Json build_json(std::string_view label, const PairedBuild& build) {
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

} // namespace

void to_json(Json& json, const PairedBuilds& builds) {
  json = {{json_fields::identity_key, json_fields::identity_value},
          {"kind", json_fields::paired_builds_kind},
          {"format", paired_builds_format},
          {"status", name_of(builds.completion)},
          {"driver", builds.driver},
          {"machine", builds.machine},
          {"date", builds.date},
          {"settings", builds.settings},
          {"builds", Json::array({build_json("A", builds.a), build_json("B", builds.b)})}};
}

} // namespace loopwalk
