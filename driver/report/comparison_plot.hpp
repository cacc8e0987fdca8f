// The picture of a comparison of builds: one log-log panel per family, the
// family's time against the order, one line per build. A family's time at an
// order is the geometric mean of its programs' medians there, so that each
// program weighs alike whatever its scale.
#pragma once

#include "driver/model/run_view.hpp"
#include "driver/report/gnuplot.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk::report {

// The stem of the comparison's files: compare.dat, .gp, .svg and .png.
inline constexpr std::string_view comparison_plot_stem = "compare";

// The data and the script, which reads <stem>.dat and writes <stem>.svg and
// <stem>.png, or the pictures its variables svg_output and png_output name.
PlotText comparison_plot(const std::vector<RunView>& runs, const std::filesystem::path& stem);

} // namespace loopwalk::report
