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

// The files of one plot in its folder: its data, the gnuplot script that
// draws it, and the two pictures.
struct PlotFiles {
  std::string_view data;
  std::string_view script;
  std::string_view svg;
  std::string_view png;
};

// Writes the data and the script into `folder` and, where gnuplot is
// installed, draws the pictures with it, each file whole or not at all. The
// script takes the pictures' paths from the variables svg_output and
// png_output.
PlotOutcome draw_plot(const std::filesystem::path& folder, const PlotFiles& files, const std::string& data,
                      const std::string& script);

// A gnuplot string in single quotes, where only the quote itself is special.
std::string gnuplot_string(std::string_view text);

// Writes times.dat and times.gp into `folder` and, where gnuplot is
// installed, draws times.svg and times.png with it, each file whole or not at
// all. Rows without figures or without an order are left out. `title` heads
// the picture.
PlotOutcome plot_times(const Results& results, const Figures& figures,
                       const std::filesystem::path& folder, const std::string& title);

} // namespace suite::exporter
