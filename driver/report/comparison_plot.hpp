// The picture of a comparison of builds: one panel per family, a tick per
// row, and each other build's median over the base build's there with the
// interval of that ratio; the points the comparison marked as changes
// filled, and the threshold as a band around 1.
#pragma once

#include "driver/model/comparison.hpp"
#include "driver/model/run_view.hpp"
#include "driver/report/gnuplot.hpp"
#include "driver/report/written_files.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk::report {

// The data and the script, which reads <stem>.dat and writes <stem>.svg and
// <stem>.png, or the pictures its variables svg_output and png_output name;
// `runs` are the compared files, whose builds the legend names.
PlotText comparison_plot(const Comparison& comparison, const std::vector<RunView>& runs,
                         const std::filesystem::path& stem);

} // namespace loopwalk::report
