/*
 * Settles what a run needs before its first program starts: the build facts with their level, the
 * output folder and the processor binding.
 */
#include "driver/commands/run_output.hpp"

#include "driver/base/files.hpp"
#include "driver/model/provenance.hpp"

#include <cerrno>
#include <fmt/format.h>
#include <sched.h>
#include <system_error>

namespace loopwalk {

BuildFacts build_facts_of(const Selection& selection) {
  BuildFacts build = build_facts();
  record_target(build, selection.level, selection.level_choice);
  return build;
}

std::filesystem::path output_folder_of(const std::optional<std::filesystem::path>& given, const BuildFacts& build,
                                       const Selection& selection) {
  if (given) {
    // A folder given by the user is taken as it is, without the build label or level.
    return *given;
  }
  return std::filesystem::path(results_root) / (build_label(build) + "-" + selection.level);
}

std::optional<std::string> pin_to(int cpu) {
  cpu_set_t set;
  // The set starts uninitialised; without this, stray bits could admit other processors.
  CPU_ZERO(&set);
  CPU_SET(static_cast<std::size_t>(cpu), &set);
  // Process id 0 means the calling thread. Only what it starts afterwards inherits the binding, so
  // this must come first.
  if (::sched_setaffinity(0, sizeof set, &set) != 0) {
    return fmt::format("--pin {}: cannot run on that processor: {}", cpu,
                       std::generic_category().message(errno));
  }
  return std::nullopt;
}

void clear_output_folder(const std::filesystem::path& folder, std::span<const std::string_view> written_files) {
  prepare_output_folder(folder);
  remove_files(folder, written_files);
}

} // namespace loopwalk
