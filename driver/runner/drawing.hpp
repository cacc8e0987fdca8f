// Drawing a plot: its files written into a folder and gnuplot run over them
// there, each picture whole or not at all.
#pragma once

#include "driver/base/plot_files.hpp"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace loopwalk {

struct PlotOutcome {
  std::vector<std::filesystem::path> files; // every file written, the pictures last
  std::optional<std::string> note;          // why there is nothing to draw, or no gnuplot
  std::optional<std::string> failure;       // why a file could not be written
};

// Writes the data and the script into `folder` and, where gnuplot is
// installed, draws the pictures with it, each file whole or not at all.
PlotOutcome draw_plot(const std::filesystem::path& folder, const PlotFiles& plot);

// The same into a folder that may not exist yet, made first: a plot asked
// for on its own, with no results written beside it.
PlotOutcome draw_plot_in_new_folder(const std::filesystem::path& folder, const PlotFiles& plot);

// Says on standard error why a plot had nothing to draw or could not be
// drawn; false when it could not.
bool report_plot(const PlotOutcome& outcome);

} // namespace loopwalk
