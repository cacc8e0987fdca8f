/*
 * Builds the default history path and the help's description of the output folder from the
 * header's constants, so both follow results_root when it changes.
 */
#include "driver/cli/command_options.hpp"

#include <fmt/format.h>

namespace loopwalk {

std::filesystem::path default_history() { return std::filesystem::path(results_root) / history_file_name; }

std::string default_output_text() {
  return fmt::format("{0}/<compiler>-<version>-<level>, e.g. {0}/gcc-12.2.0-native; with -p or -n, "
                     "a folder of its own that names them, e.g. {0}/gcc-12.2.0-native-real+bool",
                     results_root);
}

} // namespace loopwalk
