// The compare command: a base results file against one or more others, all
// timed runs or all counters files.
#pragma once

#include "driver/cli/command_options.hpp"
#include "driver/model/comparison.hpp"
#include "driver/model/paired_builds.hpp"
#include "driver/model/run_view.hpp"

#include <optional>

namespace loopwalk {

// The comparison's settings, with the threshold given, if one was.
ComparisonSettings comparison_settings(const std::optional<double>& threshold_percent);

// The status a comparison ends with: with a threshold, failed when something
// is slower, or counts more, past it; else inconclusive when some file ran on
// a machine that changed since the base's; passed otherwise.
int threshold_status(const std::optional<double>& threshold_percent, const Comparison& comparison);

// The status of a run of builds: failed when a row failed its check in
// any build, else threshold_status.
int paired_status(const std::optional<double>& threshold_percent, const PairedBuilds& builds,
                  const Comparison& comparison);

// Draws the comparison's plot into the folder; false, having said why, when
// it could not.
bool plot_comparison(const Comparison& comparison, const std::vector<RunView>& runs,
                     const std::filesystem::path& folder);

// Prints the comparison in the format asked for and draws its plot when
// asked; returns the exit status: error when a file cannot be read or the
// plot not drawn, else paired_status for one run of builds, else
// threshold_status.
int compare_command(const CompareOptions& options);

} // namespace loopwalk
