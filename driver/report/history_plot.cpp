#include "driver/report/history_plot.hpp"

#include "driver/base/number_text.hpp"
#include "driver/base/text.hpp"

#include <algorithm>
#include <limits>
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

// The run's revision, date and time (to the minute) under its point, one a
// line, so that each label is as narrow as its longest part; the legend
// names the compiler and target.
std::string run_label(const HistoryPoint& point) {
  const std::string_view date = point.date;
  // "2a6af45-dirty": seven digits of the revision tell runs apart.
  const std::string_view revision = point.revision;
  const std::size_t digits = std::min<std::size_t>(revision.find('-'), revision.size());
  const std::string short_revision =
      std::string(revision.substr(0, std::min<std::size_t>(digits, 7))) + std::string(revision.substr(digits));
  return gnuplot_lines({short_revision, date.substr(0, 10), date.substr(std::min<std::size_t>(11, date.size()), 5)});
}

std::string milliseconds(double seconds) { return shortest_text(seconds * 1000.0); }

// The builds a history mixes: a line joins only the runs of one compiler
// and target, since another build's time is not a change of this one's.
std::string series_of(const HistoryPoint& point) {
  return point.compiler + ", " + std::string(target_level(point.target));
}

// The lowest and highest times drawn, medians, intervals and samples alike.
struct TimeRange {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();

  void add(double seconds) {
    low = std::min(low, seconds);
    high = std::max(high, seconds);
  }
};

// The y axis spans the data with a margin, rather than starting at 0, so
// that a change of a few per cent shows; a flat history gets a band of 1 %
// around its time.
std::string y_range(const TimeRange& range) {
  const double span = std::max(range.high - range.low, range.high * 0.01);
  const double margin = span * 0.1;
  return "set yrange [" + milliseconds(std::max(range.low - margin, 0.0)) + ':' +
         milliseconds(range.high + margin) + "]\n";
}

} // namespace

PlotText history_plot(const std::vector<HistoryPoint>& points, const std::string& title,
                      const std::filesystem::path& stem) {
  const std::vector<std::size_t> drawn = drawn_runs(points.size());
  std::vector<std::string> series;
  std::vector<std::string> medians; // one data block a series
  std::string samples = "\n\n# run  wall_ms, every recorded sample\n";
  bool sampled = false;
  TimeRange range;
  const std::size_t every = std::max<std::size_t>(1, (drawn.size() + most_labels - 1) / most_labels);
  std::size_t labels = 0;
  std::string tics = "set xtics (";
  for (std::size_t position = 0; position < drawn.size(); ++position) {
    const std::size_t index = drawn[position];
    const HistoryPoint& point = points[index];
    const std::string name = series_of(point);
    const auto found = std::ranges::find(series, name);
    const auto block = static_cast<std::size_t>(found - series.begin());
    if (found == series.end()) {
      series.push_back(name);
      medians.push_back("# " + one_safe_line(name) + "\n");
    }
    const stats::Bounds bounds =
        point.interval.value_or(stats::Bounds{point.median_seconds, point.median_seconds});
    medians[block] += std::to_string(index) + ' ' + milliseconds(point.median_seconds) + ' ' +
                      milliseconds(bounds.low) + ' ' + milliseconds(bounds.high) + '\n';
    range.add(bounds.low);
    range.add(bounds.high);
    range.add(point.median_seconds);
    // Spread across a strip around the run, in the order they ran, so that
    // equal samples do not hide each other.
    const auto count = static_cast<double>(point.wall_seconds.size());
    for (std::size_t sample = 0; sample < point.wall_seconds.size(); ++sample) {
      const double x = static_cast<double>(index) + strip_width * ((static_cast<double>(sample) + 0.5) / count - 0.5);
      samples += shortest_text(x) + ' ' + milliseconds(point.wall_seconds[sample]) + '\n';
      range.add(point.wall_seconds[sample]);
      sampled = true;
    }
    if (position % every == 0) {
      tics += (labels == 0 ? "" : ", ") + run_label(point) + ' ' + std::to_string(index);
      ++labels;
    }
  }
  tics += ")\n";

  PlotText text;
  text.data = "# One block per build, its compiler and target first: run  median_ms  low_ms  high_ms (the "
              "median's interval; the median itself when none was recorded); then a block of the runs' "
              "samples: run  wall_ms\n";
  const std::string data_file = gnuplot_string(stem.string() + ".dat");
  std::string plot = "plot ";
  for (std::size_t block = 0; block < series.size(); ++block) {
    text.data += (block == 0 ? "" : "\n\n") + medians[block];
    plot += (block == 0 ? "" : ", \\\n     ") + data_file + " index " + std::to_string(block) +
            " using 1:2:3:4 with yerrorlines pointtype 7 pointsize 0.6 linecolor rgb " + series_colour(block) +
            " title " + gnuplot_string(series[block]);
  }
  if (sampled) {
    text.data += samples;
    plot += ", \\\n     " + data_file + " index " + std::to_string(series.size()) +
            " using 1:2 with points pointtype 7 pointsize 0.45 linecolor rgb '#80404040' title 'samples'";
  }
  plot += '\n';
  text.script = "# A program's median at one order across the recorded runs, oldest first, a line per build.\n" +
                default_outputs(stem) +
                "set ylabel 'wall time (ms)'\nset grid\n"
                // Above the plot, where no point can lie under it.
                "set key outside top center horizontal\nset bmargin 6\nset offsets 0.5, 0.5, 0, 0\n" +
                (range.low <= range.high ? y_range(range) : "") + tics + "set title " +
                gnuplot_string(drawn.size() < points.size() ? title + ": " + std::to_string(drawn.size()) +
                                                                  " of its " + std::to_string(points.size()) +
                                                                  " runs, evenly spread"
                                                            : title) +
                '\n';
  text.script += drawn_as_svg_and_png(plot, std::clamp(pixels_per_label * labels, narrowest, widest));
  return text;
}

} // namespace loopwalk::report
