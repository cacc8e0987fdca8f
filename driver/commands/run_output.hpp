// What the timed runs and the counters share: they run the selected level's
// programs, record that level with the build and how the rows were timed,
// and write into a folder named after the build and level unless told where.
#pragma once

#include "driver/cli/command_options.hpp"
#include "driver/model/results.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace loopwalk {

// The driver's build facts, with the level of the selected programs and why.
BuildFacts build_facts_of(const Selection& selection);

// The folder given, else results/<build label>-<level>, e.g.
// results/gcc-12.2.0-native: two builds, or two levels of an installed tree,
// never share a folder. A run of part of the suite gets a folder of its own,
// named after what it selected, e.g. results/gcc-12.2.0-native-bool+real
// for -p bool,real, so that it never replaces a whole run's files.
std::filesystem::path output_folder_of(const std::optional<std::filesystem::path>& given, const BuildFacts& build,
                                       const Selection& selection);

// How a timed run's rows were timed, as its results record it: the size
// class (or "list" for orders given), the stopping rule, the timeout, the
// programs' folder, the seed and the processor.
struct TimedWith {
  std::optional<SizeClass> size; // none for orders given
  const stats::StoppingRule& stopping;
  std::chrono::milliseconds timeout;
  std::string bin_dir;
  std::uint64_t seed = 0;
  std::optional<int> pinned_cpu;
};
Settings recorded_settings(const TimedWith& timed);

// Binds the driver to one processor, which the programs it starts inherit;
// the diagnostic when it cannot.
std::optional<std::string> pin_to(int cpu);

// Makes the folder and removes from it every file the command writes, so
// that it never mixes the files of two runs; throws FileError.
void clear_output_folder(const std::filesystem::path& folder, std::span<const std::string_view> written_files);

} // namespace loopwalk
