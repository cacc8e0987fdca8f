// The report's small pictures, drawn as inline SVG from the model: a strip
// of one row's samples, and the colour a ratio takes in the heat maps.
#pragma once

#include "driver/measures/stats.hpp"

#include <string>
#include <vector>

namespace loopwalk::report {

// A dot per counted run on an axis from the fastest run to the slowest,
// with the median as a line across the band of its interval; `seconds` are
// the runs' wall times, `summary` their statistics.
std::string strip_plot_svg(const std::vector<double>& seconds, const stats::Summary& summary);

// The background of a ratio's cell: white at 1, blue below (faster than the
// reference) and red above, deepest at a factor of 4 either way, so that
// equal factors faster and slower look equally strong.
std::string heat_colour(double ratio);

} // namespace loopwalk::report
