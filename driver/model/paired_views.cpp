/*
 * Turns each build of a run into a run view of its own. A view joins what the run shares (machine,
 * date, settings, completion) with the build's own rows and directory and the facts parsed from
 * its driver's version text. A file of a single run yields a list of one, so callers handle both
 * alike.
 */
#include "driver/model/paired_views.hpp"

#include "driver/model/json_fields.hpp"

#include <sstream>

namespace loopwalk {

namespace {

// The facts a build's driver printed for --version, "key: value" a line;
// "?" for each it did not print, or of a build without a driver.
BuildFacts facts_of(const PairedBuild& build) {
  const std::string unknown = "?";
  // A key that is printed without a value ends up empty, not "?".
  BuildFacts facts{unknown, unknown, unknown, unknown, unknown, unknown, unknown};
  std::istringstream lines(build.version);
  for (std::string line; std::getline(lines, line);) {
    // Splits at the first colon, so a value may hold colons itself.
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) {
      continue;
    }
    const std::string key = line.substr(0, colon);
    const std::size_t start = line.find_first_not_of(' ', colon + 1);
    const std::string value = start == std::string::npos ? "" : line.substr(start);
    if (key == "revision") {
      facts.revision = value;
    } else if (key == "compiler") {
      // The last space parts name from version: "GNU 1.2.3" gives "GNU" and "1.2.3". Without a
      // space the whole value is the name and the version is empty.
      const std::size_t space = value.rfind(' ');
      facts.compiler = value.substr(0, space);
      facts.compiler_version = space == std::string::npos ? "" : value.substr(space + 1);
    } else if (key == "build type") {
      facts.build_type = value;
    } else if (key == "walk") {
      facts.walk = value;
    } else if (key == "target") {
      facts.target = value;
    } else if (key == "flags") {
      facts.flags = value;
    }
  }
  return facts;
}

} // namespace

std::vector<RunView> views_of(const PairedBuilds& builds, const std::string& source) {
  std::vector<RunView> views;
  for (std::size_t index = 0; index < builds.list.size(); ++index) {
    const PairedBuild& build = builds.list[index];
    Results results;
    results.completion = builds.completion;
    results.build = facts_of(build);
    results.machine = builds.machine;
    results.date = builds.date;
    results.settings = builds.settings;
    // Must follow the copy of the run's settings, which would overwrite it.
    results.settings.bin_dir = build.bin_dir;
    results.rows = build.rows;
    views.push_back(view_of(results, source + ' ' + file_label(index)));
  }
  return views;
}

std::vector<RunView> runs_of_file(const nlohmann::ordered_json& json, const std::filesystem::path& path) {
  // Looks at the kind alone, so builds of another format go this way too and are refused while
  // being read.
  if (holds_two_builds(json)) {
    return views_of(json_fields::file_as<PairedBuilds>(json, path), path.string());
  }
  return {view_of_file(json, path)};
}

} // namespace loopwalk
