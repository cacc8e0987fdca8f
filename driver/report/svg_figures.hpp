// The report's small pictures, drawn as inline SVG from the model: the runs
// of rows that are compared with one another on one time axis, as a strip
// per row and as a labelled figure, and the colour a ratio takes in the
// heat maps.
#pragma once

#include "driver/measures/stats.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk::report {

// A time axis that rows compared with one another share, a little wider
// than their runs and intervals: linear, or logarithmic where the slowest
// end is more than 3 times the fastest, so that a spread reads as a share
// of its own row's time.
class SampleAxis {
public:
  SampleAxis(double fastest, double slowest);
  // Where a time in seconds falls, from 0 at the fastest end to 1.
  double fraction(double seconds) const;
  // A few round times in seconds within the axis, to label it.
  std::vector<double> ticks() const;
  bool logarithmic() const { return logarithmic_; }

private:
  double low_ = 0;
  double high_ = 0;
  bool logarithmic_ = false;
};

// The runs of one row: their wall times in seconds and their statistics.
struct SampleLane {
  std::string_view name;
  const std::vector<double>* seconds = nullptr;
  const stats::Summary* summary = nullptr;
};

// The axis that holds every lane's runs and interval.
SampleAxis axis_of(std::span<const SampleLane> lanes);

// A dot per counted run on the shared axis, with the median as a line
// across the band of its interval.
std::string strip_plot_svg(const SampleLane& lane, const SampleAxis& axis);

// Every lane on the shared axis, named at its left, the axis labelled in
// milliseconds under them; the lane `highlighted` drawn dark, the others
// pale. Names are escaped for HTML.
std::string samples_figure_svg(std::span<const SampleLane> lanes, std::size_t highlighted, const SampleAxis& axis);

// The background of a ratio's cell: white at 1, blue below (faster than the
// reference) and red above, deepest at a factor of 4 either way, so that
// equal factors faster and slower look equally strong.
std::string heat_colour(double ratio);

} // namespace loopwalk::report
