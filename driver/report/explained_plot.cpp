#include "driver/report/explained_plot.hpp"

#include "driver/base/text.hpp"
#include "driver/report/plot.hpp"
#include "driver/report/row_figures.hpp"
#include "driver/report/written_files.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <set>
#include <vector>

namespace loopwalk::report {

namespace {

constexpr std::string_view data_name = explained_plot_names[0];
constexpr std::string_view script_name = explained_plot_names[1];

struct Point {
  std::int32_t order = 0;
  std::optional<stats::Estimate> measured; // where the net time is clearly above 0
  double predicted = 0;
  Bound bound = Bound::core;
};

struct Series {
  std::string_view program;
  std::string_view family;
  std::vector<Point> points;
};

std::vector<Series> series_of(const Results& results, const Figures& figures) {
  std::vector<Series> series;
  for (const RowFigures& row : rows_with_figures(results, figures)) {
    if (row.explained == nullptr) {
      continue;
    }
    auto found = std::ranges::find(series, row.row->program, &Series::program);
    if (found == series.end()) {
      series.push_back({row.row->program, row.row->family, {}});
      found = std::prev(series.end());
    }
    const bool measured = row.net != nullptr && row.net->per_step_ns && row.net->net.low > 0;
    found->points.push_back({.order = row.explained->order,
                             .measured = measured ? row.net->per_step_ns : std::nullopt,
                             .predicted = row.explained->prediction.ns_per_step,
                             .bound = row.explained->prediction.bound});
  }
  for (Series& one : series) {
    std::ranges::sort(one.points, {}, &Point::order);
  }
  return series;
}

// One block per program; the bound is named at its first order and
// wherever it changes, "-" elsewhere.
std::string data_text(const std::vector<Series>& series) {
  std::string text = "# 1 order, 2-4 measured net ns per step with its 95 % interval (NaN: none clearly above 0),\n"
                     "# 5 predicted ns per step, 6 the bound where it changes. One block per program.\n";
  for (const Series& one : series) {
    text += fmt::format("\n\n# {} ({})\n", one_safe_line(one.program), one_safe_line(one.family));
    const Point* previous = nullptr;
    for (const Point& point : one.points) {
      const auto& m = point.measured;
      const bool changed = previous == nullptr || previous->bound != point.bound;
      text += fmt::format("{} {} {} {} {} \"{}\"\n", point.order, m ? m->value : NAN, m ? m->low : NAN,
                          m ? m->high : NAN, point.predicted, changed ? bound_name(point.bound) : "-");
      previous = &point;
    }
  }
  return text;
}

constexpr std::string_view marks =
    "points and bars: measured net time per step with its 95 % interval; dashed: predicted from the machine's "
    "limits; the bound is named at each order where it changes";

std::string panel_text(const std::vector<Series>& series, std::string_view family, const PanelPlace& place,
                       const std::string& caption) {
  std::set<std::int32_t> orders;
  std::vector<std::size_t> shown;
  for (std::size_t index = 0; index < series.size(); ++index) {
    if (series[index].family == family) {
      shown.push_back(index);
      for (const Point& point : series[index].points) {
        orders.insert(point.order);
      }
    }
  }
  std::string text = "unset arrow\nunset label\n" + caption + order_axis(orders) +
                     panel_frame(std::string(family) + " family", place);
  std::string plot = "plot ";
  for (std::size_t colour = 0; colour < shown.size(); ++colour) {
    const std::size_t index = shown[colour];
    const std::string rgb = series_colour(colour);
    const std::string block = fmt::format("{} index {}", gnuplot_string(data_name), index);
    plot += fmt::format("{}{} using 1:2:3:4 with yerrorbars linecolor rgb {} pointtype 7 title {}, \\\n"
                        "     {} using 1:5 with lines dashtype 2 linecolor rgb {} notitle, \\\n"
                        "     {} using 1:5:(stringcolumn(6) eq '-' ? '' : stringcolumn(6)) with labels "
                        "offset 0, 0.8 font ',8' textcolor rgb {} notitle",
                        colour == 0 ? "" : ", \\\n     ", block, rgb, gnuplot_string(series[index].program), block,
                        rgb, block, rgb);
  }
  return text + plot + '\n';
}

std::string script_text(const std::vector<Series>& series, const std::string& build) {
  std::vector<std::string_view> families;
  for (const Series& one : series) {
    if (std::ranges::find(families, one.family) == families.end()) {
      families.push_back(one.family);
    }
  }
  std::string text =
      "# One panel per family: each program's measured net time per step and its\n"
      "# predicted time from the machine's limits, against the order.\n"
      "# Run from this folder: gnuplot explained.gp; gnuplot -e \"explained_svg='a.svg'\" explained.gp\n"
      "# draws elsewhere (explained_png too).\n"
      "if (!exists('explained_svg')) explained_svg = " +
      gnuplot_string(explained_plot_names[2]) + "\nif (!exists('explained_png')) explained_png = " +
      gnuplot_string(explained_plot_names[3]) +
      "\nset grid\nset pointsize 0.7\nset key vertical maxrows 4 samplen 2\n" + log_ticks(1e-3, 1e3) +
      "set border\nset tics\nset logscale xy\nset xlabel 'order n'\nset ylabel 'net ns per step (net time / n^3)'\n";
  PanelPlace place{.index = 0, .count = families.size(), .name_rows = 0};
  std::string panels;
  for (const std::string_view family : families) {
    panels += panel_text(series, family, place, place.index == 0 ? caption_label(build, marks) : "");
    panels += "unset label 1000\n";
    ++place.index;
  }
  const std::size_t width = 520 * families.size();
  for (const auto& [terminal, output] :
       {std::pair{svg_terminal, "explained_svg"}, std::pair{png_terminal, "explained_png"}}) {
    text += fmt::format("\nset terminal {} size {},560\nset output {}\n{}set multiplot layout 1,{} title {}\n{}"
                        "unset multiplot\nset output\n",
                        terminal, width, output, panel_bottom, families.size(),
                        gnuplot_string("Predicted and measured time per inner step"), panels);
  }
  return text;
}

} // namespace

PlotFiles explained_plot(const Results& results, const Figures& figures, const std::string& caption) {
  const std::vector<Series> series = series_of(results, figures);
  if (series.empty()) {
    return {.nothing_to_draw = "no row is predicted"};
  }
  return {.data_file = std::string(data_name),
          .data = data_text(series),
          .script_file = std::string(script_name),
          .script = script_text(series, caption),
          .pictures = {{std::string(explained_plot_names[2]), "explained_svg"},
                       {std::string(explained_plot_names[3]), "explained_png"}}};
}

} // namespace loopwalk::report
