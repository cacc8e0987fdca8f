#include "driver/report/history_plot.hpp"

#include "driver/base/number_text.hpp"

#include <algorithm>
#include <vector>

namespace loopwalk::report {

namespace {

// However many runs there are, the picture names at most this many, spread
// evenly, and stays within a width a screen shows.
constexpr std::size_t most_labels = 10;
constexpr std::size_t pixels_per_label = 160;
constexpr std::size_t narrowest = 640;
constexpr std::size_t widest = 1600;
// The width of the strip of a run's samples, in runs.
constexpr double strip_width = 0.3;
// More runs than this cannot be told apart at that width: the picture then
// draws this many, evenly spread with the first and the last, so that its
// files stay bounded in size however long the history.
constexpr std::size_t most_drawn = 400;

// The indices of the runs drawn, in order.
std::vector<std::size_t> drawn_runs(std::size_t runs) {
  std::vector<std::size_t> drawn;
  const std::size_t count = std::min(runs, most_drawn);
  for (std::size_t position = 0; position < count; ++position) {
    drawn.push_back(count == 1 ? 0 : position * (runs - 1) / (count - 1));
  }
  return drawn;
}

// The run's date, time (to the minute), revision and target under its
// point, one a line, so that each label is as narrow as its longest part.
std::string run_label(const HistoryPoint& point) {
  const std::string_view date = point.date;
  // "2a6af45-dirty": seven digits of the revision tell runs apart.
  const std::string_view revision = point.revision;
  const std::size_t digits = std::min<std::size_t>(revision.find('-'), revision.size());
  const std::string short_revision =
      std::string(revision.substr(0, std::min<std::size_t>(digits, 7))) + std::string(revision.substr(digits));
  return gnuplot_lines({date.substr(0, 10), date.substr(std::min<std::size_t>(11, date.size()), 5), short_revision,
                        target_level(point.target)});
}

std::string milliseconds(double seconds) { return shortest_text(seconds * 1000.0); }

} // namespace

PlotText history_plot(const std::vector<HistoryPoint>& points, const std::string& title,
                      const std::filesystem::path& stem) {
  PlotText text;
  text.data = "# run  median_ms  low_ms  high_ms (the median's interval; the median itself when "
              "none was recorded); then a block of the runs' samples: run  wall_ms\n";
  std::string samples = "\n\n# run  wall_ms, every recorded sample\n";
  bool sampled = false;
  const std::vector<std::size_t> drawn = drawn_runs(points.size());
  const std::size_t every = std::max<std::size_t>(1, (drawn.size() + most_labels - 1) / most_labels);
  std::size_t labels = 0;
  std::string tics = "set xtics (";
  for (std::size_t position = 0; position < drawn.size(); ++position) {
    const std::size_t index = drawn[position];
    const HistoryPoint& point = points[index];
    const stats::Bounds bounds =
        point.interval.value_or(stats::Bounds{point.median_seconds, point.median_seconds});
    text.data += std::to_string(index) + ' ' + milliseconds(point.median_seconds) + ' ' +
                 milliseconds(bounds.low) + ' ' + milliseconds(bounds.high) + '\n';
    // Spread across a strip around the run, in the order they ran, so that
    // equal samples do not hide each other.
    const auto count = static_cast<double>(point.wall_seconds.size());
    for (std::size_t sample = 0; sample < point.wall_seconds.size(); ++sample) {
      const double x = static_cast<double>(index) + strip_width * ((static_cast<double>(sample) + 0.5) / count - 0.5);
      samples += shortest_text(x) + ' ' + milliseconds(point.wall_seconds[sample]) + '\n';
      sampled = true;
    }
    if (position % every == 0) {
      tics += (labels == 0 ? "" : ", ") + run_label(point) + ' ' + std::to_string(index);
      ++labels;
    }
  }
  tics += ")\n";
  const std::string data_file = gnuplot_string(stem.string() + ".dat");
  std::string plot = "plot ";
  if (sampled) {
    text.data += samples;
    plot += data_file + " index 1 using 1:2 with points pointtype 7 pointsize 0.45 linecolor rgb '#80404040' "
                        "title 'samples', \\\n     ";
  }
  plot += data_file + " index 0 using 1:2:3:4 with yerrorlines pointtype 7 pointsize 0.6 linecolor rgb " +
          series_colour(0) + " title 'median, 95 % interval'\n";
  text.script = "# A program's median at one order across the recorded runs, oldest first.\n" +
                default_outputs(stem) +
                "set termoption noenhanced\nset ylabel 'wall time (ms)'\nset grid\n"
                "set key top left\nset bmargin 7\nset yrange [0:*]\nset offsets 0.5, 0.5, 0, 0\n" +
                tics + "set title " + gnuplot_string(drawn.size() < points.size() ? title + ": " +
                                                                      std::to_string(drawn.size()) + " of its " +
                                                                      std::to_string(points.size()) +
                                                                      " runs, evenly spread"
                                                                : title) +
                '\n';
  text.script += drawn_as_svg_and_png(plot, std::clamp(pixels_per_label * labels, narrowest, widest));
  return text;
}

} // namespace loopwalk::report
