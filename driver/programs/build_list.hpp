// Builds of the suite's programs asked for by list: each compiler at each
// level, once with the build's own flags and once with each extra flag set.
// What is asked comes from the command line, so every word is checked here
// before anything is configured: the build system hands compilers and flags
// to a shell, and a faithful build must keep the stated walks.
#pragma once

#include "driver/programs/catalog.hpp"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace loopwalk {

// Flags added to those every build has.
struct FlagSet {
  std::vector<std::string> words;
  // The loop nests free for -O3 to transform, as in the unconstrained
  // presets; only then may the words break the walk.
  bool unconstrained = false;
};

struct BuildRequest {
  std::string compiler; // a command found on PATH, or a path to one
  std::string level;    // as LOOPWALK_TARGET names it
  FlagSet flags;
};

// Beside a build's programs: the facts of the build as `loopwalk --version`
// prints them, and the compiler's path, the level, the extra flags, and the
// state of the source tree it was built from.
inline constexpr std::string_view provenance_file_name = "build.txt";

// Where the builds are kept unless told, in the source tree.
inline constexpr std::string_view default_cache_folder = "build/compilers";

struct BuildList {
  std::vector<std::string> compilers;
  std::vector<std::string> levels{"native"};
  std::vector<FlagSet> extra_flag_sets;         // each a build beside the one with no extra flags
  std::vector<const ProgramInfo*> programs;     // those to build; empty: all of them
  std::optional<std::filesystem::path> cache;   // default: default_cache_folder
};

// The levels a build can be made for, lowest first.
std::span<const std::string_view> build_levels();

// Every compiler at every level, first with no extra flags, then with each
// extra set: compiler by compiler, level by level.
std::vector<BuildRequest> requests_of(const BuildList& list);

// "[unconstrained:][WORD ...]": words separated by blanks, each one option.
// Returns the diagnostic's reason instead for a set that is refused.
std::variant<FlagSet, std::string> flag_set_of(std::string_view text);

// Why the command cannot name a compiler to build with, if it cannot.
std::optional<std::string> compiler_fault(std::string_view command);

// Why the build system could not keep builds in the folder, if it could
// not: it reads a semicolon as a list's separator, and hands paths to a
// shell.
std::optional<std::string> cache_fault(std::string_view folder);

// Why the level cannot be built for and run here, if it cannot.
std::optional<std::string> level_fault(std::string_view level, std::string_view cpu_level);

// "faithful" or "unconstrained", as LOOPWALK_WALK takes it.
std::string_view walk_of(const FlagSet& flags);

// "-O2 -fno-tree-vectorize", "unconstrained: -O2", "unconstrained:"; empty
// for no extra flags.
std::string flag_text(const FlagSet& flags);

// "g++-11 native", "clang++ x86-64-v3 unconstrained: -O2", as a build is
// shown and its folder named.
std::string label_of(const BuildRequest& request);

} // namespace loopwalk
