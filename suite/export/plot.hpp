// Time against order for every program, one log-log panel per family, drawn
// as SVG and PNG by gnuplot from a data file and a script left beside them.
#pragma once

#include "suite/results.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace suite::exporter {

inline constexpr std::array<std::string_view, 4> plot_file_names{"times.dat", "times.gp",
                                                                  "times.svg", "times.png"};

struct PlotOutcome {
  std::vector<std::filesystem::path> files; // every file written, the pictures last
  std::optional<std::string> note;          // why there is nothing to draw, or no gnuplot
  std::optional<std::string> failure;       // why a file could not be written
};

// Writes times.dat and times.gp into `folder` and, where gnuplot is
// installed, draws times.svg and times.png with it, each file whole or not at
// all. Rows without figures or without an order are left out. `title` heads
// the picture.
PlotOutcome plot_times(const Results& results, const Figures& figures,
                       const std::filesystem::path& folder, const std::string& title);

} // namespace suite::exporter
