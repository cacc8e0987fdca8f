/*
 * Settles where a run's files go and what is recorded about how it was made. The build facts come
 * first, because the folder's name starts with their label; the level follows, then the selected
 * programs and orders when the run covers part of the suite. Pinning and clearing the folder act
 * at once on the process and the disk, so callers do both before the first program starts.
 */
#include "driver/commands/run_output.hpp"

#include "driver/base/files.hpp"
#include "driver/model/provenance.hpp"
#include "driver/programs/catalog.hpp"

#include <algorithm>
#include <cerrno>
#include <fmt/format.h>
#include <fmt/ranges.h>
#include <sched.h>
#include <system_error>

namespace loopwalk {

BuildFacts build_facts_of(const Selection& selection) {
  BuildFacts build = build_facts();
  record_target(build, selection.level, selection.level_choice);
  return build;
}

namespace {

// The longest name of a selection a folder takes; a longer one is "partial".
constexpr std::size_t longest_selection_name = 64;

// The selected programs, a family named by itself when every program of it
// is selected: "bool+real-direct" for -p bool,real-direct.
std::vector<std::string> program_names(const std::vector<const ProgramInfo*>& selected) {
  std::vector<std::string> names;
  const std::span<const ProgramInfo> programs = all_programs();
  // Compares addresses, so the selected pointers must point into the catalog itself and not at
  // copies.
  const auto chosen = [&](const ProgramInfo& program) { return std::ranges::count(selected, &program) > 0; };
  // Walks the catalog one family at a time, relying on a family's programs standing next to each
  // other. Names come out in catalog order, so the order in which programs were asked for does not
  // change the folder.
  for (auto family = programs.begin(); family != programs.end();) {
    const auto next = std::find_if(family, programs.end(),
                                   [&](const ProgramInfo& program) { return program.family != family->family; });
    // A family with a single program is therefore named by its family, not by the program.
    if (std::all_of(family, next, chosen)) {
      names.emplace_back(family->family);
    } else {
      std::for_each(family, next, [&](const ProgramInfo& program) {
        if (chosen(program)) {
          names.emplace_back(program.name);
        }
      });
    }
    family = next;
  }
  return names;
}

// What a run of part of the suite covers, as its folder's name says it:
// "bool+real-direct" for -p bool,real-direct, "n50+100" for -n 50,100.
std::string selection_name(const Selection& selection) {
  std::vector<std::string> names;
  // Programs are left out when all are selected: -n 50,100 alone gives "n50+100", and with the
  // family bool it gives "bool+n50+100".
  if (selection.programs.size() != all_programs().size()) {
    names = program_names(selection.programs);
  }
  if (selection.orders) {
    names.push_back(fmt::format("n{}", fmt::join(*selection.orders, "+")));
  }
  const std::string name = fmt::format("{}", fmt::join(names, "+"));
  return name.size() <= longest_selection_name ? name : "partial";
}

// Every program at the orders of a size class.
bool whole_suite(const Selection& selection) {
  // Any list of orders makes the run a partial one, even if it matches a size class.
  return !selection.orders && selection.programs.size() == all_programs().size();
}

} // namespace

std::filesystem::path output_folder_of(const std::optional<std::filesystem::path>& given, const BuildFacts& build,
                                       const Selection& selection) {
  if (given) {
    return *given;
  }
  std::string name = build_label(build) + "-" + selection.level;
  if (!whole_suite(selection)) {
    name += "-" + selection_name(selection);
  }
  return std::filesystem::path(results_root) / name;
}

std::optional<std::string> pin_to(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(static_cast<std::size_t>(cpu), &set);
  // Process id 0 means the caller itself, so the binding stays for the rest of the command.
  if (::sched_setaffinity(0, sizeof set, &set) != 0) {
    return fmt::format("--pin {}: cannot run on that processor: {}", cpu,
                       std::generic_category().message(errno));
  }
  return std::nullopt;
}

void clear_output_folder(const std::filesystem::path& folder, std::span<const std::string_view> written_files) {
  prepare_output_folder(folder);
  // Only the listed names are removed by this step, so a command that writes a new file must add
  // it to its list.
  remove_files(folder, written_files);
}

Settings recorded_settings(const TimedWith& timed) {
  // The stopping rule is held by reference in TimedWith and copied field by field here. The
  // timeout turns from milliseconds into seconds, so 1500 ms is recorded as 1.5.
  return {.orders = timed.size ? std::string(name_of(*timed.size)) : "list",
          .min_runs = timed.stopping.min_runs,
          .max_runs = timed.stopping.max_runs,
          .precision = timed.stopping.precision,
          .ratio_precision = timed.stopping.ratio_precision,
          .max_time_seconds = timed.stopping.time_budget,
          .timeout_seconds = std::chrono::duration<double>(timed.timeout).count(),
          .bin_dir = timed.bin_dir,
          .seed = timed.seed,
          .pinned_cpu = timed.pinned_cpu,
          .rounds_per_block = timed.stopping.rounds_per_block,
          .min_blocks = timed.stopping.min_blocks};
}

} // namespace loopwalk
