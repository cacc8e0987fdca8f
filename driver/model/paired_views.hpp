// A run of builds read as the runs compare, export and history take: each
// build a run of its own.
#pragma once

#include "driver/model/paired_builds.hpp"
#include "driver/model/run_view.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace loopwalk {

// Each build as a run of its own, in the run's order, named "<source> A",
// "<source> B", ...: its facts those its own driver gave ("?" where it gave
// none), the run's machine and date.
std::vector<RunView> views_of(const PairedBuilds& builds, const std::string& source);

// The runs a results file holds: a run of builds' each, as views_of
// gives them, else the one view_of_file takes. Throws ResultsError naming
// the file.
std::vector<RunView> runs_of_file(const nlohmann::ordered_json& json, const std::filesystem::path& path);

} // namespace loopwalk
