// Time against order for every program, one log-log panel per family, drawn
// as SVG and PNG by gnuplot from a data file and a script left beside them.
#pragma once

#include "suite/measure.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace suite {

struct PlotOutcome {
  std::vector<std::filesystem::path> files; // every file written, the pictures last
  std::string note;                         // why no picture was drawn, if none was
};

// Writes times.dat and times.gp into `folder` and, where gnuplot is
// installed, draws times.svg and times.png with it. Rows that failed or read
// no order are left out. `title` heads the picture.
PlotOutcome plot_times(const std::vector<Row>& rows, const std::filesystem::path& folder,
                       const std::string& title);

} // namespace suite
