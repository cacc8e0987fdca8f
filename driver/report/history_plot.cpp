#include "driver/report/history_plot.hpp"

#include "driver/base/number_text.hpp"

#include <algorithm>

namespace loopwalk::report {

namespace {

// However many runs there are, the picture names at most this many, spread
// evenly, and stays within a width a screen shows.
constexpr std::size_t most_labels = 12;
constexpr std::size_t pixels_per_label = 110;
constexpr std::size_t narrowest = 640;
constexpr std::size_t widest = 1400;

// The run's date (to the minute), revision and target under its point, one
// a line.
std::string run_label(const HistoryPoint& point) {
  std::string date = point.date.substr(0, 16);
  std::ranges::replace(date, 'T', ' ');
  return gnuplot_lines({date, point.revision, target_level(point.target)});
}

std::string milliseconds(double seconds) { return shortest_text(seconds * 1000.0); }

} // namespace

PlotText history_plot(const std::vector<HistoryPoint>& points, const std::string& title,
                      const std::filesystem::path& stem) {
  PlotText text;
  text.data = "# run  median_ms  low_ms  high_ms (the median's interval; the median itself when "
              "none was recorded)\n";
  const std::size_t every = std::max<std::size_t>(1, (points.size() + most_labels - 1) / most_labels);
  std::size_t labels = 0;
  std::string tics = "set xtics (";
  for (std::size_t index = 0; index < points.size(); ++index) {
    const HistoryPoint& point = points[index];
    const stats::Bounds bounds =
        point.interval.value_or(stats::Bounds{point.median_seconds, point.median_seconds});
    text.data += std::to_string(index) + ' ' + milliseconds(point.median_seconds) + ' ' +
                 milliseconds(bounds.low) + ' ' + milliseconds(bounds.high) + '\n';
    if (index % every == 0) {
      tics += (labels == 0 ? "" : ", ") + run_label(point) + ' ' + std::to_string(index);
      ++labels;
    }
  }
  tics += ")\n";
  const std::string plot = "plot " + gnuplot_string(stem.string() + ".dat") +
                           " using 1:2:3:4 with yerrorlines title 'median, 95 % interval'\n";
  text.script = "# A program's median at one order across the recorded runs, oldest first.\n" +
                default_outputs(stem) +
                "set termoption noenhanced\nset ylabel 'wall time (ms)'\nset grid\n"
                "set key top left\nset bmargin 6\nset yrange [0:*]\nset offsets 0.5, 0.5, 0, 0\n" +
                tics + "set title " + gnuplot_string(title) + '\n';
  text.script += drawn_as_svg_and_png(plot, std::clamp(pixels_per_label * labels, narrowest, widest));
  return text;
}

} // namespace loopwalk::report
