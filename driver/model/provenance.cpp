/*
 * Copies the constants of build_config and build_revision into a BuildFacts, and turns such a
 * record into the text of the version output. record_target edits a record in place, so it is
 * called on one that build_facts has already filled. version_text takes a fresh record of its own
 * and so shows the driver's own target, whatever was recorded elsewhere.
 */
#include "driver/model/provenance.hpp"

#include "driver/build_config.hpp"
#include "driver/build_revision.hpp"

#include <array>
#include <chrono>
#include <ctime>
#include <fmt/format.h>

namespace loopwalk {

BuildFacts build_facts() {
  // Filled by position in the order BuildFacts declares its members; they are all strings, so two
  // swapped values would still compile.
  return {build_config::compiler_id, build_config::compiler_version, build_config::build_type,
          build_config::walk,        build_config::target,           build_config::flags,
          build_revision::revision};
}

void record_target(BuildFacts& build, const std::string& level, const std::string& choice) {
  const std::string built_for = std::string("-march=") + build_config::level;
  // Flags without the driver's own -march stay as they are; only the first match is replaced.
  if (const std::size_t at = build.flags.find(built_for); at != std::string::npos) {
    build.flags.replace(at, built_for.size(), "-march=" + level);
  }
  // The driver's own level keeps its build's fuller description ("native (znver3)").
  build.target = (level == build_config::level ? std::string(build_config::target) : level) + ", " +
                 choice;
}

std::string utc_now() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  // The text takes 20 characters and a terminating null for a four-digit year, so 32 bytes are
  // enough.
  std::array<char, 32> text{};
  std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text.data();
}

std::string version_text() {
  const BuildFacts build = build_facts();
  return fmt::format("loopwalk {}\n"
                     "revision:   {}\n"
                     "compiler:   {} {}\n"
                     "build type: {}\n"
                     "walk:       {}\n"
                     "target:     {}\n"
                     "flags:      {}\n",
                     build_config::version, build.revision, build.compiler, build.compiler_version, build.build_type,
                     build.walk, build.target, build.flags);
}

} // namespace loopwalk
