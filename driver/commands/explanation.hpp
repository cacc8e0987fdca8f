// What a run's rows are explained from: the limits the history keeps for
// the machine the run was on, and the counters run of the same build in
// the run's folder, where there are those.
#pragma once

#include "driver/model/results.hpp"

#include <filesystem>

namespace loopwalk {

// The rows explained; a history that cannot be read, or a counters file
// beside the run that cannot, predicts nothing from it and says so in the
// explanation's one line, never failing the run.
RunExplanation explanation_of(const Results& results, const Figures& figures, const std::filesystem::path& folder,
                              const std::filesystem::path& history);

// figures_of the results with their rows explained.
Figures explained_figures_of(const Results& results, const std::filesystem::path& folder,
                             const std::filesystem::path& history);

} // namespace loopwalk
