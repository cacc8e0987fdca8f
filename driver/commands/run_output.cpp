#include "driver/commands/run_output.hpp"

#include "driver/base/files.hpp"
#include "driver/model/provenance.hpp"

namespace loopwalk {

BuildFacts build_facts_of(const Selection& selection) {
  BuildFacts build = build_facts();
  record_target(build, selection.level, selection.level_choice);
  return build;
}

std::filesystem::path output_folder_of(const std::optional<std::filesystem::path>& given, const BuildFacts& build,
                                       const Selection& selection) {
  if (given) {
    return *given;
  }
  return std::filesystem::path(results_root) / (build_label(build) + "-" + selection.level);
}

void clear_output_folder(const std::filesystem::path& folder, std::span<const std::string_view> written_files) {
  prepare_output_folder(folder);
  remove_files(folder, written_files);
}

} // namespace loopwalk
