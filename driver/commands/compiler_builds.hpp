// The builds of a list, made in the source tree this driver was configured
// from: each a nested configuration of the project for its compiler, level
// and flags that builds the programs alone, as the counted level's copy and
// the benchmark's levels are made, in a cache folder named by what the
// build is made of. A build already in the cache is built again only when
// it lacks a program asked for.
#pragma once

#include "driver/programs/build_list.hpp"

#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace loopwalk {

// The folders of the builds' programs, in the list's order, each with its
// provenance (provenance_file_name); the one-line diagnostic of the first that cannot be made.
// Says on standard error what it builds and what it takes from the cache.
std::variant<std::vector<std::filesystem::path>, std::string> make_builds(const BuildList& list);

} // namespace loopwalk
