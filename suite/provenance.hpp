// What a reader needs to reproduce a set of figures: how the programs were
// built, from which revision, on which machine, and when.
#pragma once

#include <string>

namespace suite {

struct Provenance {
  std::string compiler;         // the compiler's CMake id, e.g. "GNU", "Clang"
  std::string compiler_version;
  std::string build_type;
  std::string flags;            // every flag the programs were compiled with
  std::string revision;         // the source tree's git revision, "-dirty" when changed
  std::string cpu_model;
  unsigned cores = 0;
  std::string os;               // kernel name and release
  std::string date;             // ISO 8601, UTC
};

Provenance collect_provenance();

// A short name for the build, e.g. "gcc-12.2.0", for the default output folder.
std::string build_label(const Provenance& provenance);

} // namespace suite
