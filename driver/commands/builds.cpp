/*
 * Has make_builds produce the builds, then prints their folders to standard output, one per line.
 * If that reports a fault, no folder is printed and the status is status_error.
 */
#include "driver/commands/builds.hpp"

#include "driver/base/outcome.hpp"
#include "driver/commands/compiler_builds.hpp"

#include <iostream>

namespace loopwalk {

int builds_command(const BuildsOptions& options) {
  auto built = make_builds(options.list);
  if (const auto* fault = std::get_if<std::string>(&built)) {
    diagnose(*fault);
    return status_error;
  }
  for (const std::filesystem::path& folder : std::get<std::vector<std::filesystem::path>>(built)) {
    std::cout << folder.string() << '\n';
  }
  return status_passed;
}

} // namespace loopwalk
