// The HTML report of a timed run: written by every timed run into its
// folder, and again by `loopwalk report DIR` from the files there.
#pragma once

#include "driver/cli/command_options.hpp"
#include "driver/model/results.hpp"

#include <filesystem>

namespace loopwalk {

// Writes report.html into the folder from the run's results, the folder's
// counters file and the previous run of this build in the history, which
// it only reads; returns the file's path. A counters file or history that
// cannot be read leaves its part out, saying why there and on standard
// error. Throws FileError.
std::filesystem::path write_report(const Results& results, const Figures& figures, const std::filesystem::path& folder,
                                   const std::filesystem::path& history);

// Writes report.html from the folder's suite.json as above, or, in a folder
// of a run of two builds, from its builds.json: their comparison. Returns
// the exit status: error when the folder holds no readable results.
int report_command(const ReportOptions& options);

} // namespace loopwalk
