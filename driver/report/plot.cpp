#include "driver/report/plot.hpp"

#include "driver/base/number_text.hpp"
#include "driver/base/text.hpp"
#include "driver/programs/catalog.hpp"
#include "driver/programs/footprint.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <set>

namespace loopwalk::report {

namespace {

constexpr std::string_view data_name = plot_file_names[0];
constexpr std::string_view script_name = plot_file_names[1];
// The pictures and the gnuplot variables that name them.
std::vector<Picture> time_pictures() {
  return {{std::string(plot_file_names[2]), "times_svg"},
          {std::string(plot_file_names[3]), "times_png"},
          {std::string(plot_file_names[4]), "steps_svg"},
          {std::string(plot_file_names[5]), "steps_png"}};
}

struct Point {
  std::int32_t order = 0;
  const RowSummary* summary = nullptr;
  const NetTime* net = nullptr;  // none without a start-up row
  const Ratio* ratio = nullptr;  // none for the baseline
  bool baseline_startup_dominated = false;

  // Net figures only where the net time is clearly above 0: a row within
  // its start-up's noise has none to show on a logarithmic axis.
  bool has_step() const { return net != nullptr && net->per_step_ns && net->net.low > 0; }
  bool has_ratio() const { return ratio != nullptr; }
  bool step_faded() const { return net != nullptr && net->startup_dominated; }
  bool ratio_faded() const { return step_faded() || baseline_startup_dominated; }
};

// The timed orders of one program, by order; start-up rows are not points.
struct Series {
  std::string_view program;
  std::string_view family;
  std::vector<Point> points;
};

const Ratio* ratio_of(const Figures& figures, std::string_view program, std::int32_t order) {
  const auto found = std::ranges::find_if(figures.ratios, [&](const Ratio& ratio) {
    return ratio.program == program && ratio.order == order;
  });
  return found == figures.ratios.end() ? nullptr : &*found;
}

// Whether the baseline's row at the order is mostly start-up.
bool baseline_dominated(const std::vector<Series>& series, std::string_view family, std::int32_t order) {
  const ProgramInfo* baseline = baseline_of(family);
  const auto found = baseline == nullptr ? series.end() : std::ranges::find(series, baseline->name, &Series::program);
  if (found == series.end()) {
    return false;
  }
  const auto point = std::ranges::find(found->points, order, &Point::order);
  return point != found->points.end() && point->step_faded();
}

std::vector<Series> series_of(const Results& results, const Figures& figures) {
  std::vector<Series> series;
  for (std::size_t index = 0; index < results.rows.size(); ++index) {
    const Row& row = results.rows[index];
    if (!figures.summaries[index] || !row.order || *row.order < 1) {
      continue;
    }
    auto found = std::ranges::find(series, row.program, &Series::program);
    if (found == series.end()) {
      series.push_back({row.program, row.family, {}});
      found = std::prev(series.end());
    }
    const auto& net = figures.net_times[index];
    found->points.push_back({.order = *row.order,
                             .summary = &*figures.summaries[index],
                             .net = net ? &*net : nullptr,
                             .ratio = ratio_of(figures, row.program, *row.order)});
  }
  for (Series& one : series) {
    std::ranges::sort(one.points, {}, &Point::order);
    for (Point& point : one.points) {
      point.baseline_startup_dominated = baseline_dominated(series, one.family, point.order);
    }
  }
  return series;
}

// The columns of times.dat, numbered as gnuplot's `using` reads them.
constexpr std::string_view data_heading =
    "# 1 order, 2-4 median wall s with its 95 % interval, 5-7 net ns per step with its interval,\n"
    "# 8 start-up over half of the row (1), 9-11 processor time over the family's direct order\n"
    "# (the median of the pairs' ratios) with its interval, 12 start-up over half of this row or the\n"
    "# direct order's (1); NaN where there is no such figure. One block per program.\n";

std::string estimate_columns(const std::optional<stats::Estimate>& estimate) {
  return estimate ? fmt::format(" {} {} {}", estimate->value, estimate->low, estimate->high)
                  : std::string(" NaN NaN NaN");
}

// One block per program, numbered by gnuplot's `index` in this order.
std::string data_text(const std::vector<Series>& series) {
  std::string text(data_heading);
  for (const Series& one : series) {
    text += fmt::format("\n\n# {} ({})\n", one_safe_line(one.program), one_safe_line(one.family));
    for (const Point& point : one.points) {
      text += std::to_string(point.order) + estimate_columns(stats::median_estimate(point.summary->wall));
      text += estimate_columns(point.has_step() ? point.net->per_step_ns : std::nullopt);
      text += point.step_faded() ? " 1" : " 0";
      text += estimate_columns(point.has_ratio() ? std::optional(stats::Estimate{point.ratio->ratio,
                                                                                  point.ratio->interval.low,
                                                                                  point.ratio->interval.high})
                                                 : std::nullopt);
      text += point.ratio_faded() ? " 1\n" : " 0\n";
    }
  }
  return text;
}

// One of the two pictures: which points it shows and from which columns.
struct Chart {
  std::string_view svg_variable;
  std::string_view png_variable;
  std::string_view title;
  std::string_view settings;    // gnuplot commands before the panels
  // Of times.dat: the figure, the ends of its interval, and whether a
  // point is faded.
  std::string_view y_column;
  std::string_view bar_columns;
  std::string_view faded_column;
  bool (Point::*shown)() const; // whether a point has the figure
  bool (Point::*faded)() const;
  bool with_baseline;           // a line at 1 for the family's direct order
};

constexpr Chart steps_picture{"steps_svg", "steps_png", "Net time per inner step",
                                "set border\nset tics\nset logscale xy\nset xlabel 'order n'\n"
                                "set ylabel 'net ns per step (net time / n^3)'\n",
                                "5", "6:7", "8", &Point::has_step, &Point::step_faded, false};
constexpr Chart ratios_picture{"times_svg", "times_png", "Processor time over the family's direct order",
                                 "set border\nset tics\nset logscale xy\nset xlabel 'order n'\n"
                                 "set ylabel 'median of pairs: processor time / direct order''s'\n",
                                 "9", "10:11", "12", &Point::has_ratio, &Point::ratio_faded, true};

// The programs of a family that the picture has points of, with their
// place in the data file.
std::vector<std::size_t> shown_series(const std::vector<Series>& series, std::string_view family,
                                      const Chart& picture) {
  std::vector<std::size_t> shown;
  for (std::size_t index = 0; index < series.size(); ++index) {
    if (series[index].family == family &&
        std::ranges::any_of(series[index].points, [&](const Point& point) { return (point.*picture.shown)(); })) {
      shown.push_back(index);
    }
  }
  return shown;
}

// A dotted line in the program's colour at the order where its working set
// outgrows each data cache of this machine, named above the panel in a row
// of its own, so that no name covers a point or another name.
std::string cache_marks(std::string_view program, std::size_t place, std::size_t colour_index,
                        const std::set<std::int32_t>& orders, const Machine& machine) {
  std::string text;
  for (const Cache& cache : machine.caches) {
    const auto crossing = order_filling(program, cache.size_bytes);
    if (cache.type == "Instruction" || !crossing || !within_order_axis(*crossing, orders)) {
      continue;
    }
    const std::string rgb = series_colour(colour_index);
    text += fmt::format("set arrow from {0}, graph 0 to {0}, graph 1 nohead dashtype 3 linecolor rgb {1}\n",
                        *crossing, rgb);
    text += mark_label(fmt::format("L{} {}", cache.level, byte_size_text(cache.size_bytes)), *crossing, place) +
            " textcolor rgb " + rgb + '\n';
  }
  return text;
}

// One plot command's part for one program: its clear points with lines
// between them and its faded ones as bare points.
std::string series_text(const Series& one, std::size_t index, std::size_t colour_index, const Chart& picture) {
  const auto has = [&](bool faded) {
    return std::ranges::any_of(one.points, [&](const Point& point) {
      return (point.*picture.shown)() && (point.*picture.faded)() == faded;
    });
  };
  std::string text;
  for (const bool faded : {false, true}) {
    if (!has(faded)) {
      continue;
    }
    text += fmt::format("{}{} index {} using 1:(${} == {} ? ${} : NaN):{} with {} linecolor rgb {} pointtype 7 {}",
                        text.empty() ? "" : ", \\\n     ", gnuplot_string(data_name), index, picture.faded_column,
                        faded ? 1 : 0, picture.y_column, picture.bar_columns, faded ? "yerrorbars" : "yerrorlines",
                        series_colour(colour_index, faded),
                        faded && has(false) ? "notitle" : "title " + gnuplot_string(one.program));
  }
  return text;
}

// A family's panel of one picture; its key under its own axis, above the
// caption.
std::string panel_text(const std::vector<Series>& series, std::string_view family, const Chart& picture,
                       const Machine& machine, const PanelPlace& place_in_picture, const std::string& caption) {
  const std::vector<std::size_t> shown = shown_series(series, family, picture);
  std::set<std::int32_t> orders;
  for (const std::size_t index : shown) {
    for (const Point& point : series[index].points) {
      if ((point.*picture.shown)()) {
        orders.insert(point.order);
      }
    }
  }
  // A program keeps its colour in both pictures: that of its place in the
  // family.
  const auto colour_of = [&](std::size_t index) {
    return static_cast<std::size_t>(std::ranges::count(series.begin(), series.begin() + static_cast<std::ptrdiff_t>(index),
                                                       family, &Series::family));
  };
  std::string text = "unset arrow\nunset label\n" + caption + order_axis(orders);
  for (std::size_t place = 0; place < shown.size(); ++place) {
    text += cache_marks(series[shown[place]].program, place, colour_of(shown[place]), orders, machine);
  }
  text += panel_frame(std::string(family) + " family", place_in_picture);
  std::string plot = "plot ";
  if (picture.with_baseline) {
    const ProgramInfo* baseline = baseline_of(family);
    plot += "1 with lines linecolor 'black' title " +
            gnuplot_string(fmt::format("= {}", baseline != nullptr ? baseline->name : "direct order")) + ", \\\n     ";
  }
  for (std::size_t place = 0; place < shown.size(); ++place) {
    plot += series_text(series[shown[place]], shown[place], colour_of(shown[place]), picture) +
            (place + 1 < shown.size() ? ", \\\n     " : "");
  }
  return text + plot + '\n';
}

constexpr std::string_view time_marks =
    "bars: 95 % intervals; faded: start-up is more than half of the row; rows whose net time is not clearly "
    "above 0 are left out; dotted: where the program's working set fills that cache";

// Both terminals of one picture: its panels under a short title, the
// caption drawn by the first; or a note where no family has a point.
std::string picture_text(const std::vector<Series>& series, const Chart& picture, const Machine& machine,
                         const std::string& build) {
  std::vector<std::string_view> families;
  for (const Series& one : series) {
    if (std::ranges::find(families, one.family) == families.end() && !shown_series(series, one.family, picture).empty()) {
      families.push_back(one.family);
    }
  }
  PanelPlace place{.index = 0, .count = families.size(), .name_rows = 0};
  for (const std::string_view family : families) {
    place.name_rows = std::max(place.name_rows, shown_series(series, family, picture).size());
  }
  std::string panels;
  for (const std::string_view family : families) {
    panels += panel_text(series, family, picture, machine, place, place.index == 0 ? caption_label(build, time_marks) : "");
    panels += "unset label 1000\n";
    ++place.index;
  }
  if (families.empty()) {
    panels = "unset arrow\nunset label\nunset logscale\nunset border\nunset tics\nunset xlabel\nunset ylabel\n"
             "set label 'no row has this figure' at screen 0.5, screen 0.5 center\n"
             "plot [0:1] [0:1] 2 notitle\n";
  }
  std::string text;
  const std::size_t width = panel_pixels * std::max<std::size_t>(families.size(), 1);
  for (const auto& [terminal, output] : {std::pair{svg_terminal, picture.svg_variable},
                                         std::pair{png_terminal, picture.png_variable}}) {
    text += fmt::format("\nset terminal {} size {},560\nset output {}\n{}{}set multiplot layout 1,{} title {}\n{}"
                        "unset multiplot\nset output\n",
                        terminal, width, output, picture.settings, panel_bottom, std::max<std::size_t>(families.size(), 1),
                        gnuplot_string(std::string(picture.title)), panels);
  }
  return text;
}

std::string script_text(const std::vector<Series>& series, const Machine& machine, const std::string& build) {
  std::string text =
      "# Two pictures, one panel per family, the bars the 95 % intervals: the processor\n"
      "# time of each program over its family's direct order, the median of the ratios\n"
      "# of pairs of runs one right after the other (times.*),\n"
      "# and the net time per inner step, net / n^3 (steps.*), against the order, with a\n"
      "# dotted line where each program's working set fills each data cache.\n"
      "# Run from this folder: gnuplot times.gp; gnuplot -e \"times_svg='a.svg'; ...\" times.gp\n"
      "# draws elsewhere (times_png, steps_svg, steps_png).\n";
  for (const auto& [name, variable] : time_pictures()) {
    text += fmt::format("if (!exists('{0}')) {0} = {1}\n", variable, gnuplot_string(name));
  }
  text += "set grid\n"
          "set pointsize 0.7\n"
          "set key vertical maxrows 3 samplen 2\n" +
          log_ticks(1e-3, 1e3);
  text += picture_text(series, ratios_picture, machine, build);
  text += picture_text(series, steps_picture, machine, build);
  return text;
}

} // namespace

// How much wider than the measured orders the x axis runs, as a factor.
constexpr double range_margin = 1.25;

std::string order_axis(const std::set<std::int32_t>& orders) {
  std::string tics;
  for (const std::int32_t order : orders) {
    tics += fmt::format("{}{}", tics.empty() ? "" : ", ", order);
  }
  return fmt::format("set xrange [{}:{}]\nset xtics ({})\n", *orders.begin() / range_margin,
                     *orders.rbegin() * range_margin, tics);
}

bool within_order_axis(double order, const std::set<std::int32_t>& orders) {
  return order >= *orders.begin() / range_margin && order <= *orders.rbegin() * range_margin;
}

double order_axis_share(double order, const std::set<std::int32_t>& orders) {
  const double low = *orders.begin() / range_margin;
  return std::log(order / low) / std::log(*orders.rbegin() * range_margin / low);
}

std::string series_colour(std::size_t index, bool faded) {
  // Told apart also without colour vision.
  constexpr std::array<std::string_view, 6> colours{"0072b2", "d55e00", "009e73", "cc79a7", "e69f00", "56b4e9"};
  return fmt::format("'#{}{}'", faded ? "b0" : "", colours[index % colours.size()]);
}

std::string log_ticks(double low, double high) {
  // Finer steps where the axis spans less, so that it always names a few.
  const double span = std::log10(high / low);
  const std::vector<double> steps = span < 0.7   ? std::vector<double>{1, 1.1, 1.2, 1.3, 1.5, 1.7, 2, 2.5, 3, 4, 5, 6, 7, 8, 9}
                                    : span < 1.5 ? std::vector<double>{1, 1.5, 2, 3, 5, 7}
                                                 : std::vector<double>{1, 2, 5};
  std::string tics;
  for (auto decade = static_cast<int>(std::floor(std::log10(low))); decade <= static_cast<int>(std::ceil(std::log10(high)));
       ++decade) {
    for (const double step : steps) {
      tics += fmt::format("{}{:g}", tics.empty() ? "" : ", ", step * std::pow(10.0, decade));
    }
  }
  return "set ytics (" + tics + ")\n";
}

std::string panel_frame(std::string_view title, const PanelPlace& place) {
  // A line of text is about 0.034 of the pictures' 560 pixels.
  const double rows = 1.1 * static_cast<double>(place.name_rows);
  return fmt::format("set tmargin at screen {:.3f}\nset title {} offset 0, {:.1f}\n"
                     "set key at screen {:.4f}, screen 0.19 center top\n",
                     1 - (3.5 + rows) * 0.034, gnuplot_string(title), rows,
                     (static_cast<double>(place.index) + 0.5) / static_cast<double>(place.count));
}

std::string mark_label(std::string_view text, double at, std::size_t row) {
  return fmt::format("set label {} at {}, graph 1 center offset 0, {:.1f} font ',9'", gnuplot_string(text), at,
                     0.7 + 1.1 * static_cast<double>(row));
}

bool marks_collide(std::string_view one, double one_at, std::string_view other, double other_at,
                   const std::set<std::int32_t>& orders) {
  // The marks' 9-point font takes under 7 pixels a character, and the axis
  // at least 380 of a panel's pixels, the rest its margins and tick labels.
  constexpr double character_pixels = 7;
  constexpr double axis_pixels = 380;
  constexpr double gap_pixels = 6;
  const double apart = std::abs(order_axis_share(one_at, orders) - order_axis_share(other_at, orders)) * axis_pixels;
  const double half_widths = static_cast<double>(one.size() + other.size()) * character_pixels / 2;
  return apart < half_widths + gap_pixels;
}

std::string caption_label(std::string_view build, std::string_view marks) {
  return "set label 1000 " + gnuplot_lines({build, marks}) + " at screen 0.01, screen 0.05 left font ',9'\n";
}

PlotFiles times_plot(const Results& results, const Figures& figures, const std::string& caption) {
  const std::vector<Series> series = series_of(results, figures);
  if (series.empty()) {
    return {.nothing_to_draw = "no timed row with an order to plot"};
  }
  return {.data_file = std::string(data_name),
          .data = data_text(series),
          .script_file = std::string(script_name),
          .script = script_text(series, results.machine, caption),
          .pictures = time_pictures()};
}

} // namespace loopwalk::report
