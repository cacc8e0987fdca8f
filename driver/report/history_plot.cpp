#include "driver/report/history_plot.hpp"

#include "driver/base/number_text.hpp"

#include <algorithm>

namespace loopwalk::report {

namespace {

// A gnuplot string in double quotes, where \n ends a line: the run's
// revision, compiler and machine under its point, one a line.
std::string run_label(const HistoryPoint& point) {
  std::string label = "\"";
  for (const std::string* part : {&point.revision, &point.compiler, &point.machine}) {
    if (part != &point.revision) {
      label += "\\n";
    }
    for (const char c : *part) {
      if (c == '"' || c == '\\') {
        label += '\\';
      }
      label += c;
    }
  }
  return label + '"';
}

// At most this many runs are labelled, evenly spread with the last among
// them, each given this width, so that the picture keeps a size gnuplot
// can draw at any number of runs; the data file holds every run.
constexpr std::size_t most_labelled_runs = 40;
constexpr std::size_t pixels_per_label = 160;

} // namespace

PlotText history_plot(const std::vector<HistoryPoint>& points, const std::string& title,
                      const std::filesystem::path& stem) {
  PlotText text;
  text.data = "# run  median_s  low_s  high_s (the median's interval; the median itself when "
              "none was recorded)\n";
  std::string tics = "set xtics (";
  const std::size_t label_every = std::max<std::size_t>(1, (points.size() + most_labelled_runs - 1) / most_labelled_runs);
  std::size_t labels = 0;
  for (std::size_t index = 0; index < points.size(); ++index) {
    const HistoryPoint& point = points[index];
    const stats::Bounds bounds =
        point.interval.value_or(stats::Bounds{point.median_seconds, point.median_seconds});
    text.data += std::to_string(index) + ' ' + shortest_text(point.median_seconds) + ' ' +
                 shortest_text(bounds.low) + ' ' + shortest_text(bounds.high) + '\n';
    if (index % label_every == 0 || index + 1 == points.size()) {
      tics += (labels++ == 0 ? "" : ", ") + run_label(point) + ' ' + std::to_string(index);
    }
  }
  tics += ")\n";
  const std::string plot = "plot " + gnuplot_string(stem.string() + ".dat") +
                           " using 1:2:3:4 with yerrorlines title 'median, 95 % interval'\n";
  text.script = "# A program's median at one order across the recorded runs, oldest first.\n" +
                default_outputs(stem) +
                "set termoption noenhanced\nset ylabel 'wall time (s)'\nset grid\n"
                "set key top left\nset bmargin 6\nset yrange [0:*]\nset offsets 0.5, 0.5, 0, 0\n" +
                tics + "set title " + gnuplot_string(title) + '\n';
  text.script += drawn_as_svg_and_png(plot, std::max<std::size_t>(640, pixels_per_label * labels));
  return text;
}

} // namespace loopwalk::report
