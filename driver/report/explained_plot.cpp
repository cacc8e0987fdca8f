/*
 * Turns the predictions into a gnuplot data file and the script that draws it, with one panel per
 * family. Predicted rows are grouped into one series per program, sorted by order and marked where
 * the bound changes; the data, the panels and the bound names all derive from that one vector. A
 * series' place in it ties the two files together, because the script picks a program's block of
 * data by that number. Its place within the family ties a curve to its bound names, because both
 * take their colour from it.
 */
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

// The places in the shared list of names are fixed: 0 the data, 1 the script, and further down 2
// the SVG and 3 the PNG.
constexpr std::string_view data_name = explained_plot_names[0];
constexpr std::string_view script_name = explained_plot_names[1];

struct Point {
  std::int32_t order = 0;
  std::optional<stats::Estimate> measured; // where the net time is clearly above 0
  double predicted = 0;
  Bound bound = Bound::core;
  bool bound_changed = false; // the program's first order, or another bound than at the order before
};

// The names are views, so a series must not outlive the results it was built from.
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
    // The search covers all series so far, so a program's rows need not stand next to each other.
    // A new program goes to the end, which makes the order of first appearance the numbering of
    // the data blocks.
    auto found = std::ranges::find(series, row.row->program, &Series::program);
    if (found == series.end()) {
      series.push_back({row.row->program, row.row->family, {}});
      found = std::prev(series.end());
    }
    // The whole interval of the net time must lie above 0, not just its middle; otherwise the
    // point keeps its prediction but has no measurement.
    const bool measured = row.net != nullptr && row.net->per_step_ns && row.net->net.low > 0;
    found->points.push_back({.order = row.explained->order,
                             .measured = measured ? row.net->per_step_ns : std::nullopt,
                             .predicted = row.explained->prediction.ns_per_step,
                             .bound = row.explained->prediction.bound});
  }
  for (Series& one : series) {
    // Sorting comes first because the marks compare neighbours. A program bound by core, core and
    // then another limit gets true, false, true. The first point is marked in any case, so each
    // series has at least one mark, which name_rows counts on.
    std::ranges::sort(one.points, {}, &Point::order);
    for (std::size_t at = 0; at < one.points.size(); ++at) {
      one.points[at].bound_changed = at == 0 || one.points[at - 1].bound != one.points[at].bound;
    }
  }
  return series;
}

// One block per program; the bound is named at its first order and
// wherever it changes, "-" elsewhere.
std::string data_text(const std::vector<Series>& series) {
  std::string text = "# 1 order, 2-4 measured net ns per step with its 95 % interval (NaN: none clearly above 0),\n"
                     "# 5 predicted ns per step, 6 the bound where it changes. One block per program.\n";
  for (const Series& one : series) {
    // Two blank lines separate data sets for gnuplot, whose "index" counts them from 0. With one
    // block per series, in the vector's order, a series' place is also its index.
    text += fmt::format("\n\n# {} ({})\n", one_safe_line(one.program), one_safe_line(one.family));
    for (const Point& point : one.points) {
      // A missing measurement still fills columns 2 to 4, with NaN: gnuplot then draws no point
      // there, while the prediction stays in column 5 and the bound in column 6.
      const auto& m = point.measured;
      text += fmt::format("{} {} {} {} {} \"{}\"\n", point.order, m ? m->value : NAN, m ? m->low : NAN,
                          m ? m->high : NAN, point.predicted, point.bound_changed ? bound_name(point.bound) : "-");
    }
  }
  return text;
}

// The legend in words for the styles panel_text chooses; a change of point, dash or circle there
// needs a change here.
constexpr std::string_view marks =
    "points and bars: measured net time per step with its 95 % interval; dashed: predicted from the machine's "
    "limits; circled: the orders where the predicted bound changes, the bound named above the panel in the "
    "program's colour";

// A program's predicted bound at its first order or where it changes, and
// the row of names above the panel it is drawn in.
struct BoundChange {
  std::size_t colour = 0; // the program's place in its family
  std::int32_t order = 0;
  Bound bound = Bound::core;
  std::size_t row = 0;
};

// The programs of the family, by their place in the data file.
std::vector<std::size_t> family_series(const std::vector<Series>& series, std::string_view family) {
  std::vector<std::size_t> shown;
  for (std::size_t index = 0; index < series.size(); ++index) {
    if (series[index].family == family) {
      shown.push_back(index);
    }
  }
  return shown;
}

// The set sorts the orders and drops duplicates: programs run at 8 and 64 and at 8 and 128 give 8,
// 64, 128. The axis and the collision test both use it, so names are placed against the orders the
// panel really shows.
std::set<std::int32_t> family_orders(const std::vector<Series>& series, std::string_view family) {
  std::set<std::int32_t> orders;
  for (const std::size_t index : family_series(series, family)) {
    for (const Point& point : series[index].points) {
      orders.insert(point.order);
    }
  }
  return orders;
}

// Every change of bound of the family's programs, each in the lowest row
// where it touches no name placed before it: programs that change at the
// same order, or one program changing at orders close together, stack.
std::vector<BoundChange> bound_changes(const std::vector<Series>& series, std::string_view family) {
  const std::set<std::int32_t> orders = family_orders(series, family);
  const std::vector<std::size_t> shown = family_series(series, family);
  std::vector<BoundChange> changes;
  // The colour is the place within the family, counted just as panel_text counts it for the
  // curves, so a name matches its program's line.
  for (std::size_t colour = 0; colour < shown.size(); ++colour) {
    for (const Point& point : series[shown[colour]].points) {
      if (!point.bound_changed) {
        continue;
      }
      BoundChange change{.colour = colour, .order = point.order, .bound = point.bound, .row = 0};
      // The test reads the row through a reference, so each step up is checked afresh. A name that
      // collides in rows 0 and 1 lands in row 2. The loop ends at the latest in the first row that
      // holds no name yet.
      while (std::ranges::any_of(changes, [&](const BoundChange& placed) {
        return placed.row == change.row && marks_collide(bound_name(placed.bound), placed.order,
                                                         bound_name(change.bound), change.order, orders);
      })) {
        ++change.row;
      }
      changes.push_back(change);
    }
  }
  return changes;
}

// Rows count from 0, so a highest row of 2 means 3 rows. The list must not be empty, as there
// would be no largest element to read; a family taken from the series always has a change at its
// first program's first order.
std::size_t name_rows(const std::vector<BoundChange>& changes) {
  return std::ranges::max(changes, {}, &BoundChange::row).row + 1;
}

std::string panel_text(const std::vector<Series>& series, std::string_view family, const PanelPlace& place,
                       const std::string& caption) {
  // Arrows and labels outlive a plot within the same gnuplot run, so those of the panel before are
  // cleared. This has to come ahead of the caption, which would otherwise be erased with them.
  std::string text = "unset arrow\nunset label\n" + caption + order_axis(family_orders(series, family));
  for (const BoundChange& change : bound_changes(series, family)) {
    text += mark_label(bound_name(change.bound), change.order, change.row) + " textcolor rgb " +
            series_colour(change.colour) + '\n';
  }
  text += panel_frame(std::string(family) + " family", place);
  const std::vector<std::size_t> shown = family_series(series, family);
  std::string plot = "plot ";
  for (std::size_t colour = 0; colour < shown.size(); ++colour) {
    const std::size_t index = shown[colour];
    const std::string rgb = series_colour(colour);
    // The index is the program's place among all series, not within its family: where the first
    // family fills blocks 0 and 1, the next family's first program reads block 2 but still takes
    // colour 0.
    const std::string block = fmt::format("{} index {}", gnuplot_string(data_name), index);
    // Each program is drawn three times from its block: measured points with their bars, the
    // dashed prediction, and a circle on the prediction wherever column 6 is not "-". Only the
    // first has a title, so the key shows each program once.
    plot += fmt::format("{}{} using 1:2:3:4 with yerrorbars linecolor rgb {} pointtype 7 title {}, \\\n"
                        "     {} using 1:5 with lines dashtype 2 linecolor rgb {} notitle, \\\n"
                        "     {} using 1:(stringcolumn(6) eq '-' ? NaN : $5) with points pointtype 6 "
                        "pointsize 1.6 linecolor rgb {} notitle",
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
  // The panels share one count of name rows, the largest any family needs, so it must be known
  // before the first panel's text is written. Families needing 1 and 3 rows both get 3.
  for (const std::string_view family : families) {
    place.name_rows = std::max(place.name_rows, name_rows(bound_changes(series, family)));
  }
  std::string panels;
  for (const std::string_view family : families) {
    // The caption goes out with the first panel only, as it speaks for the whole picture, and its
    // label is removed before the next panel.
    panels += panel_text(series, family, place, place.index == 0 ? caption_label(build, marks) : "");
    panels += "unset label 1000\n";
    ++place.index;
  }
  const std::size_t width = panel_pixels * families.size();
  // The same panels are written once per terminal. The closing "set output" makes gnuplot finish
  // one picture's file before the next begins.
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

// Leaving early on an empty list also keeps script_text from writing a layout of zero panels and a
// picture of zero width. The variable names given with the pictures must be those the script tests
// and sets.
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
