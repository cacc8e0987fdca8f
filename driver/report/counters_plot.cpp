/*
 * Turns the simulated counts of a run into a gnuplot data file and the script that draws it. The
 * rows are first grouped into one series per program; the data text writes a block per series and
 * the script refers to those blocks by position, so both must be made from the same vector in the
 * same order. The script draws its panels twice, once for an SVG and once for a PNG, with a panel
 * for each family. Nothing is written to disk or run here: the texts and file names are returned
 * to the caller.
 */
#include "driver/report/counters_plot.hpp"

#include "driver/base/number_text.hpp"
#include "driver/base/text.hpp"
#include "driver/programs/catalog.hpp"
#include "driver/programs/footprint.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <set>

namespace loopwalk::report {

namespace {

struct Point {
  std::int32_t order;
  double l1d_misses;  // read and write misses per step
  double ll_misses;   // per step
};

// The names are views of text held by the results' rows, so the results must outlive the series.
struct Series {
  std::string_view program;
  std::string_view family;
  std::vector<Point> points;
};

// Series stand in the order in which their programs first appear in the rows. A row is taken for
// its counts, whatever its check said, so a failed row that has counts is plotted too.
std::vector<Series> series_of(const CounterResults& results) {
  std::vector<Series> series;
  for (const CounterRow& row : results.rows) {
    if (row.source != simulated_source || row.counts.empty()) {
      continue;
    }
    auto found = std::ranges::find(series, row.program, &Series::program);
    if (found == series.end()) {
      series.push_back({row.program, row.family, {}});
      // push_back may move the vector's elements, which makes the old iterator useless, so it is
      // taken afresh.
      found = std::prev(series.end());
    }
    // A missing read or write count adds nothing to the sum, and a missing LL count below becomes
    // zero.
    const std::int64_t l1d_misses = row.count_of("l1d_read_misses").value_or(0) +
                                    row.count_of("l1d_write_misses").value_or(0);
    found->points.push_back(
        {row.order, per_step(l1d_misses, row.order), per_step(row.count_of("ll_misses").value_or(0), row.order)});
  }
  for (Series& one : series) {
    // The script joins the points with lines in file order, so they must ascend by order or the
    // line would run back on itself.
    std::ranges::sort(one.points, {}, &Point::order);
  }
  return series;
}

std::string data_text(const std::vector<Series>& series) {
  std::string text = "# order  L1d_misses_per_step  LL_misses_per_step, one block per program\n";
  for (const Series& one : series) {
    // Two blank lines end a data set in gnuplot, so "index 2" in the script reads the third
    // series. Dropping one of them would merge the blocks.
    text += fmt::format("\n\n# {} ({})\n", one_safe_line(one.program), one_safe_line(one.family));
    for (const Point& point : one.points) {
      text += fmt::format("{} {} {}\n", point.order, point.l1d_misses, point.ll_misses);
    }
  }
  return text;
}

// The orders at which the family's baseline fills each simulated cache.
struct Mark {
  std::string label;
  double order;
};

// Gives at most two marks, L1d before LL. A family without a baseline gets none, and a cache for
// which order_filling finds no order is left out.
std::vector<Mark> marks_for(std::string_view family, const CounterResults& results) {
  const ProgramInfo* baseline = baseline_of(family);
  if (baseline == nullptr) {
    return {};
  }
  std::vector<Mark> marks;
  for (const auto& [name, cache] : {std::pair{"L1d", results.simulated_caches.d1},
                                    std::pair{"LL", results.simulated_caches.ll}}) {
    const auto bytes = static_cast<std::uint64_t>(cache.size_bytes);
    if (const auto order = order_filling(baseline->name, bytes)) {
      marks.push_back({fmt::format("{} {}", name, byte_size_text(bytes)), *order});
    }
  }
  return marks;
}

// How each program of a panel is told from the others where their points
// coincide: its own shape, filled for L1d misses and open for LL misses, and
// a wider line and larger shape for an earlier program, so that a later one
// drawn over it leaves its edges showing.
struct SeriesStyle {
  int filled_point;
  int open_point;
  double line_width;
  double point_size;
};
constexpr std::array<SeriesStyle, 4> series_styles{{{7, 6, 4.0, 1.4}, {5, 4, 2.5, 1.0}, {9, 8, 1.5, 0.8},
                                                    {13, 12, 1.0, 0.6}}};

// A family's panel: the cache marks within its orders named above it, clear
// of the points and of their own lines; its x axis ticked at the counted
// orders; each program in its colour and style, its L1d misses solid and its
// LL misses dotted.
std::string panel_text(const std::vector<Series>& series, std::string_view family, const CounterResults& results,
                       const PanelPlace& place, const std::string& caption) {
  // Programs of a family may share orders; the set keeps one of each, in ascending order, for the
  // axis ticks.
  std::set<std::int32_t> orders;
  for (const Series& one : series) {
    if (one.family == family) {
      for (const Point& point : one.points) {
        orders.insert(point.order);
      }
    }
  }
  std::vector<Mark> marks = marks_for(family, results);
  // Marks off the axis go before the rows are numbered, so the labels left take rows from 0
  // without a gap.
  std::erase_if(marks, [&](const Mark& mark) { return !within_order_axis(mark.order, orders); });
  // gnuplot keeps arrows and labels from one plot to the next, so the previous panel's are cleared
  // first; the caption is itself a label and must come after that.
  std::string text = "unset arrow\nunset label\n" + caption + order_axis(orders);
  for (std::size_t row = 0; row < marks.size(); ++row) {
    // The x position is in data units and the y position runs from 0 to 1 of the graph, so the
    // line spans the full height whatever the y range is.
    text += fmt::format("set arrow from first {0}, graph 0 to first {0}, graph 1 nohead dashtype 2\n", marks[row].order);
    text += mark_label(marks[row].label, marks[row].order, row) + '\n';
  }
  text += panel_frame(std::string(family) + " family", place);
  std::string plot = "plot ";
  // Two counters run here: index counts the whole vector, since it names the block in the data
  // file, while place_in_panel counts only this family, so colours and styles start again in each
  // panel.
  std::size_t place_in_panel = 0;
  for (std::size_t index = 0; index < series.size(); ++index) {
    if (series[index].family != family) {
      continue;
    }
    // The fifth program of a panel takes the first style again.
    const SeriesStyle& style = series_styles[place_in_panel % series_styles.size()];
    // Each program gives two curves, column 2 solid and column 3 dotted. Only the first has a
    // title, so the key names the program once. The second program of a panel, for example, gets
    // point types 5 and 4, line width 2.5 and point size 1.0. The text ends in a continuation, so
    // something must follow it.
    plot += fmt::format("{0} index {1} using 1:2 with linespoints pointtype {3} pointsize {5} linewidth {4} "
                        "linecolor rgb {2} title {6}, \\\n"
                        "     {0} index {1} using 1:3 with linespoints pointtype {7} pointsize {5} linewidth {4} "
                        "dashtype 3 linecolor rgb {2} notitle, \\\n     ",
                        gnuplot_string(misses_plot_names[0]), index, series_colour(place_in_panel),
                        style.filled_point, style.line_width, style.point_size,
                        gnuplot_string(series[index].program), style.open_point);
    ++place_in_panel;
  }
  // The two key entries draw no data: they explain solid and dotted in black, and end the
  // continued plot command.
  return text + plot + "keyentry with lines linecolor 'black' title 'L1d misses', \\\n"
                       "     keyentry with lines dashtype 3 linecolor 'black' title 'LL misses'\n"
                       "unset label 1000\n";
}

// The two output names are set only if they do not exist yet, which lets a command line choose
// other files. Panels follow the order in which families first appear in the series.
std::string script_text(const std::vector<Series>& series, const CounterResults& results, const std::string& build) {
  std::vector<std::string_view> families;
  for (const Series& one : series) {
    if (std::ranges::find(families, one.family) == families.end()) {
      families.push_back(one.family);
    }
  }
  std::string text =
      "# Simulated L1 data misses (solid) and last-level data misses (dotted) per\n"
      "# inner step against the order, one log-log panel per family; the dashed lines\n"
      "# are the orders at which the family's baseline fills the simulated caches.\n"
      "# Run from this folder: gnuplot misses.gp;\n"
      "# gnuplot -e \"svg_output='a.svg'; png_output='a.png'\" misses.gp draws elsewhere.\n"
      "if (!exists('svg_output')) svg_output = " + gnuplot_string(misses_plot_names[2]) + "\n"
      "if (!exists('png_output')) png_output = " + gnuplot_string(misses_plot_names[3]) + "\n"
      "set logscale xy\n"
      "set xlabel 'order n'\n"
      "set ylabel 'misses per step'\n"
      "set key vertical maxrows 3 samplen 2\n"
      "set format y '%g'\n"
      "set grid\n"
      "set pointsize 0.7\n" +
      std::string(panel_bottom);
  const PanelPlace first{.index = 0, .count = families.size(), .name_rows = 2};
  const std::string caption = caption_label(
      build, "solid: L1 data misses, dotted: last-level data misses, both per step (count / n^3); dashed: where "
             "the family's direct order fills that simulated cache");
  // Panels keep their size as families are added: three families make a picture 1680 wide and 560
  // high.
  const std::size_t width = 560 * families.size();
  for (const auto& [setting, output] : {std::pair{svg_terminal, "svg_output"}, std::pair{png_terminal, "png_output"}}) {
    text += fmt::format("\nset terminal {} size {},560\nset output {}\n"
                        "set multiplot layout 1,{} title 'Simulated cache misses per inner step'\n",
                        setting, width, output, families.size());
    // The place starts again for each terminal, so both pictures get the same panels, with the
    // caption added only to the first of them.
    PanelPlace place = first;
    for (const std::string_view family : families) {
      text += panel_text(series, family, results, place, place.index == 0 ? caption : "");
      ++place.index;
    }
    // Leaving multiplot finishes the page and the empty "set output" closes the file, so one
    // picture is complete before the next terminal is set.
    text += "unset multiplot\nset output\n";
  }
  return text;
}

} // namespace

// Without a counted simulated row only nothing_to_draw is set, and the file names and texts stay
// empty. Otherwise each picture is paired with the script variable that can redirect it.
PlotFiles misses_plot(const CounterResults& results, const std::string& caption) {
  const std::vector<Series> series = series_of(results);
  if (series.empty()) {
    return {.nothing_to_draw = "no counted row to plot"};
  }
  return {.data_file = std::string(misses_plot_names[0]),
          .data = data_text(series),
          .script_file = std::string(misses_plot_names[1]),
          .script = script_text(series, results, caption),
          .pictures = {{std::string(misses_plot_names[2]), "svg_output"},
                       {std::string(misses_plot_names[3]), "png_output"}}};
}

} // namespace loopwalk::report
