/*
 * Picks the folder the driver runs its programs from and, for a simulator run, the folder whose
 * programs are counted. program_source settles on a non-empty bin_dir at once; otherwise
 * locate_programs tests for a level tree at a relative path from the driver's folder and hands
 * over to choose_level, or falls back to the driver's own folder. Failures come back as the string
 * alternative of the variant. programs_to_simulate takes the resulting ProgramSource and swaps in
 * another build when the timed one may hold AVX-512. Levels are ranked by their position in
 * known_levels, so its order carries meaning.
 */
#include "driver/programs/install_layout.hpp"

#include "driver/build_config.hpp"
#include "driver/programs/cpu_level.hpp"

#include <algorithm>
#include <optional>
#include <system_error>

namespace loopwalk {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view native = "native";

// Where a level stands among the installed ones: native above every level.
std::optional<std::size_t> installed_rank(std::string_view level) {
  const std::vector<std::string_view> levels = known_levels();
  const auto found = std::ranges::find(levels, level);
  if (found == levels.end()) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(found - levels.begin());
}

std::string listed(const std::vector<std::string>& levels) {
  std::string text;
  for (const std::string& level : levels) {
    text += (text.empty() ? "" : ", ") + level;
  }
  return text;
}

// Callers pass a level that installed_levels kept, so it has a rank. An empty rank compares below
// any real one, so a cpu_level outside known_levels leaves only native runnable.
bool cpu_runs(std::string_view level, std::string_view cpu_level) {
  return level == native || installed_rank(level) <= installed_rank(cpu_level);
}

// Whether programs of the level may hold AVX-512 instructions: x86-64-v4
// always, and native where the compiler gave this build's target AVX-512.
bool level_has_avx512(std::string_view level) {
  return level == "x86-64-v4" || (level == native && build_config::target_has_avx512);
}

// The folder of the running executable, read from its /proc link, so it does not depend on where
// the driver was started. When the link cannot be read, the current directory stands in.
fs::path driver_folder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::current_path() : self.parent_path();
}

} // namespace

std::vector<std::string_view> known_levels() {
  const auto levels = x86_64_levels();
  std::vector<std::string_view> known(levels.begin(), levels.end());
  // Must stay last: a level's index is its rank, and the searches from the top rely on native
  // outranking the rest.
  known.push_back(native);
  return known;
}

std::vector<std::string> installed_levels(const fs::path& levels_folder) {
  std::vector<std::string> levels;
  std::error_code error;
  // A folder that cannot be opened sets error and yields an end iterator, so the result is an
  // empty list rather than an exception.
  for (const fs::directory_entry& entry : fs::directory_iterator(levels_folder, error)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory(error) && installed_rank(name)) {
      levels.push_back(name);
    }
  }
  // The dereference relies on the filter above, which keeps only names that have a rank.
  // choose_level depends on this ascending order.
  std::ranges::sort(levels, {}, [](const std::string& level) { return *installed_rank(level); });
  return levels;
}

std::variant<ProgramSource, std::string> choose_level(const fs::path& levels_folder,
                                                      std::string_view requested,
                                                      std::string_view cpu_level) {
  const std::vector<std::string> levels = installed_levels(levels_folder);
  if (!requested.empty()) {
    // Being installed is tested before being runnable, so the message tells a level absent from
    // the tree from one this CPU cannot run. A requested native passes the second test whatever
    // cpu_level is.
    if (std::ranges::find(levels, requested) == levels.end()) {
      return "no programs for target " + std::string(requested) + " are installed in " +
             levels_folder.string() + " (installed: " + listed(levels) + ")";
    }
    if (!cpu_runs(requested, cpu_level)) {
      return "this CPU runs x86-64 levels up to " + std::string(cpu_level) + ", not " +
             std::string(requested);
    }
    return ProgramSource{levels_folder / requested, std::string(requested), "chosen with --target"};
  }
  // Walks the ascending list backwards, so the first match is the highest. With x86-64-v2 and
  // x86-64-v4 installed on an x86-64-v3 CPU, v4 is passed over and v2 is taken; were native there
  // too, it would match first.
  const auto highest = std::ranges::find_if(levels.rbegin(), levels.rend(),
                                            [&](const std::string& level) { return cpu_runs(level, cpu_level); });
  if (highest == levels.rend()) {
    return "no programs this CPU runs are installed in " + levels_folder.string() +
           " (installed: " + listed(levels) + "; this CPU runs up to " + std::string(cpu_level) + ")";
  }
  // The last case covers a choice below the CPU's own level, and names that level so the reader
  // sees a higher one was possible.
  const std::string choice = *highest == native     ? "built for the machine that built them"
                             : *highest == cpu_level ? "the highest level this CPU supports"
                                                     : "the highest installed level; this CPU supports " +
                                                           std::string(cpu_level);
  return ProgramSource{levels_folder / *highest, *highest, choice};
}

std::variant<ProgramSource, std::string> locate_programs(const fs::path& driver_folder,
                                                         std::string_view build_target,
                                                         std::string_view requested,
                                                         std::string_view cpu_level) {
  const fs::path levels_folder = driver_folder / build_config::programs_from_driver;
  std::error_code error;
  // The existence of this folder is what tells an installed tree from a build tree; runs_installed
  // makes the same test.
  if (fs::is_directory(levels_folder, error)) {
    return choose_level(levels_folder.lexically_normal(), requested, cpu_level);
  }
  // Without a level tree there is one build to offer, so a request is accepted only when it is
  // empty or names that build.
  if (!requested.empty() && requested != build_target) {
    return "this build holds only its " + std::string(build_target) +
           " programs; --target chooses among the levels of an installed tree";
  }
  return ProgramSource{driver_folder, std::string(build_target),
                       "the level this build was compiled for"};
}

bool runs_installed() {
  std::error_code error;
  return fs::is_directory(driver_folder() / build_config::programs_from_driver, error);
}

std::variant<ProgramSource, std::string> program_source(const std::string& bin_dir,
                                                        std::string_view requested) {
  // An explicit folder wins and requested is not consulted. The level filled in here is only
  // nominal: known_build is false, which makes programs_to_simulate return this source unchanged.
  if (!bin_dir.empty()) {
    return ProgramSource{bin_dir, build_config::level, "the programs of --bin-dir", false};
  }
  return locate_programs(driver_folder(), build_config::level, requested, cpu_level());
}

std::optional<fs::path> simulable_programs_beside(const fs::path& folder) {
  const std::string_view level = build_config::simulated_level;
  std::error_code error;
  // The build tree layout is tried first: the simulated level as a subfolder of the programs.
  if (const fs::path inside = folder / level; fs::is_directory(inside, error)) {
    return inside;
  }
  // "a/x86-64-v4/" names the folder "a/x86-64-v4".
  fs::path named = folder.lexically_normal();
  if (named.filename().empty()) {
    named = named.parent_path();
  }
  // Only a folder named after a level has other levels as its neighbours. For "a/x86-64-v4" the
  // candidate is the simulated level's folder under "a"; a folder called "a/bin" ends with
  // nothing. If the folder is already the simulated level, the sibling would be itself.
  if (named.filename() != level && installed_rank(named.filename().string())) {
    if (const fs::path sibling = named.parent_path() / level; fs::is_directory(sibling, error)) {
      return sibling;
    }
  }
  return std::nullopt;
}

std::string simulated_in_place_of(std::string_view timed_target) {
  return "counted in place of the timed " + std::string(timed_target) +
         " build, whose AVX-512 instructions the simulator cannot decode";
}

std::variant<ProgramSource, std::string> programs_to_simulate(const ProgramSource& timed) {
  if (!timed.known_build || !level_has_avx512(timed.target)) {
    return timed;
  }
  // Used for messages only: when the timed target equals this build's level, build_config::target
  // names it instead.
  const std::string described = timed.target == build_config::level ? build_config::target : timed.target;
  const auto beside = simulable_programs_beside(timed.folder);
  if (!beside) {
    return "the simulator cannot decode the AVX-512 instructions of the " + described + " programs in " +
           timed.folder.string() + ", and no " + build_config::simulated_level +
           " programs are beside them to count instead";
  }
  return ProgramSource{*beside, build_config::simulated_level, simulated_in_place_of(described), true};
}

} // namespace loopwalk
