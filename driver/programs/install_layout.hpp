// Where the driver takes the programs from. An installed driver lives in
// <bindir> and finds the programs of each instruction-set level in
// <libexecdir>/loopwalk/<level>/, reached from its own folder by a relative
// path, so that a relocated or unpacked tree works as well as an installed
// one; a driver in its build tree runs the programs beside it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace loopwalk {

struct ProgramSource {
  std::filesystem::path folder;
  std::string target; // the instruction-set level the programs were built for
  std::string choice; // why the driver runs these, e.g. "chosen with --target"
  // False for the programs of --bin-dir, whose build the driver cannot tell.
  bool known_build = true;
};

// Every level a tree can hold, lowest first: the x86-64 levels, then
// "native" (built for the machine that built it).
std::vector<std::string_view> known_levels();

// The level folders under an installed tree's programs folder, lowest level
// first; "native" (built for the machine that built it) comes last.
std::vector<std::string> installed_levels(const std::filesystem::path& levels_folder);

// The requested level when it is installed and the CPU runs it; with no
// request, "native" when installed, else the highest installed level the CPU
// runs. Returns a diagnostic instead when there is none to run.
std::variant<ProgramSource, std::string> choose_level(const std::filesystem::path& levels_folder,
                                                      std::string_view requested,
                                                      std::string_view cpu_level);

// The programs a driver in driver_folder runs: from the installed tree's
// level folders when there are any, else those beside it, which were built
// for build_target.
std::variant<ProgramSource, std::string> locate_programs(const std::filesystem::path& driver_folder,
                                                         std::string_view build_target,
                                                         std::string_view requested,
                                                         std::string_view cpu_level);

// Whether this driver runs from an installed tree, which holds the level
// folders of the programs and no sources, rather than from its build tree.
bool runs_installed();

// The programs this driver runs: those of bin_dir when it is not empty, else
// those locate_programs finds from the driver's own folder.
std::variant<ProgramSource, std::string> program_source(const std::string& bin_dir,
                                                        std::string_view requested);

// The programs whose work the simulator counts for those of `timed`.
// valgrind decodes no AVX-512 instruction, so for a level that lets the
// compiler use them (x86-64-v4, and native where this build's target has
// them) it counts the same sources built for the highest level it decodes,
// which a build tree keeps in that level's folder among its programs and an
// installed tree as a level of its own. Any other programs it counts
// themselves; a diagnostic when the ones to count are not there.
std::variant<ProgramSource, std::string> programs_to_simulate(const ProgramSource& timed);

// The programs of the highest level the simulator decodes that stand beside
// the programs in `folder`: in its folder of that level (a build tree), or
// in the level folder next to it when it is a level folder itself (an
// installed tree); nothing when there are none.
std::optional<std::filesystem::path> simulable_programs_beside(const std::filesystem::path& folder);

// Why the simulator counts other programs than those timed, as the results
// record it with the level counted.
std::string simulated_in_place_of(std::string_view timed_target);

} // namespace loopwalk
