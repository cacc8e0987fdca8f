// What a reader needs to reproduce a set of figures: how the programs were
// built, from which revision, on which machine, and when.
#pragma once

#include <string>

namespace suite {

struct Provenance {
  std::string compiler;         // the compiler's CMake id, e.g. "GNU", "Clang"
  std::string compiler_version;
  std::string build_type;
  std::string walk;             // "faithful" or "unconstrained": see cmake/Flags.cmake
  std::string target;           // the instruction-set level of the programs run, e.g. "x86-64-v3",
  std::string target_choice;    // and why those; both empty until record_target
  std::string flags;            // every flag the programs were compiled with
  std::string revision;         // the source tree's git revision, "-dirty" when changed
  std::string cpu_model;
  unsigned cores = 0;
  std::string os;               // kernel name and release
  std::string date;             // ISO 8601, UTC
};

Provenance collect_provenance();

// Records which level's programs the driver runs (as the install folder
// names it: "x86-64", "native") and why. The levels of an installed tree are
// built alike but for -march, so the recorded flags name the level run
// rather than the driver's own.
void record_target(Provenance& provenance, const std::string& level, const std::string& choice);

// A short name for the build, for the default output folder: "gcc-12.2.0",
// or "gcc-12.2.0-unconstrained" for a build whose loop nests the compiler
// was free to transform, so that the two kinds never share a folder; and
// "gcc-12.2.0-x86-64" for the programs of a level other than the driver's
// own build, so that the levels of an installed tree do not either.
std::string build_label(const Provenance& provenance);

// The build and machine on one line, e.g. "GNU 12.2.0 Release, faithful walk,
// x86-64-v3 (the highest level this CPU supports), revision 1b5765b, AMD EPYC
// 7B13"; the level is left out when it is not known.
std::string build_summary(const Provenance& provenance);

} // namespace suite
