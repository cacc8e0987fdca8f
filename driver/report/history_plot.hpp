// The picture of a program's history: its median at one order in every
// recorded run, oldest first, in milliseconds, a line for each compiler and
// target, with the interval of each median as a bar and each recorded
// sample as a dot, the time axis spanning the data; runs named by their
// revision and date, at most ten of them, so that the picture keeps a
// bounded width; of a history longer than 400 runs, 400 of them evenly
// spread, so that its files keep a bounded size.
#pragma once

#include "driver/model/history.hpp"
#include "driver/report/gnuplot.hpp"

#include <filesystem>
#include <string>
#include <vector>

namespace loopwalk::report {

// `title` names the program and order; the script reads <stem>.dat and
// writes <stem>.svg and <stem>.png, or those its variables svg_output and
// png_output name.
PlotText history_plot(const std::vector<HistoryPoint>& points, const std::string& title,
                      const std::filesystem::path& stem);

} // namespace loopwalk::report
