#include "driver/report/comparison_plot.hpp"

#include "driver/base/number_text.hpp"
#include "driver/base/text.hpp"
#include "driver/model/comparison.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace loopwalk::report {

namespace {

// The families of the timed rows, in the order of the rows; start-up rows,
// at order 0, are no part of the comparison of the loop orders.
std::vector<std::string> families_of(const Comparison& comparison) {
  std::vector<std::string> families;
  for (const ComparedRow& row : comparison.rows) {
    if (row.order && *row.order > 0 && std::ranges::find(families, row.family) == families.end()) {
      families.push_back(row.family);
    }
  }
  return families;
}

std::vector<const ComparedRow*> rows_of(const Comparison& comparison, const std::string& family) {
  std::vector<const ComparedRow*> rows;
  for (const ComparedRow& row : comparison.rows) {
    if (row.family == family && row.order && *row.order > 0) {
      rows.push_back(&row);
    }
  }
  return rows;
}

// "B: GNU 12.2.0, faithful, x86-64-v3": each file's build and target.
std::string legend_of(const RunView& run, std::size_t index) {
  const std::string target = run.fact("target");
  return file_label(index) + ": " + run.fact("compiler") + ' ' + run.fact("compiler_version") + ", " +
         run.fact("walk") + (target == "?" ? "" : ", " + std::string(target_level(target)));
}

// A file's ratios in one family, a line per row: the row's place on the x
// axis, the ratio and its interval (the ratio itself where the file kept
// no samples), and whether the comparison marked it a change (1).
std::string block_text(const std::vector<const ComparedRow*>& rows, std::size_t file) {
  std::string text;
  for (std::size_t place = 0; place < rows.size(); ++place) {
    const Cell& cell = rows[place]->cells[file];
    if (!cell.ratio) {
      continue;
    }
    const stats::Bounds bounds = cell.ratio_interval.value_or(stats::Bounds{*cell.ratio, *cell.ratio});
    text += fmt::format("{} {} {} {} {}\n", place, shortest_text(*cell.ratio), shortest_text(bounds.low),
                        shortest_text(bounds.high), cell.change == Change::none ? 0 : 1);
  }
  return text;
}

// The rows as the x axis names them, one tick each.
std::string row_ticks(const std::vector<const ComparedRow*>& rows) {
  std::string tics;
  for (std::size_t place = 0; place < rows.size(); ++place) {
    tics += fmt::format("{}{} {}", place == 0 ? "" : ", ",
                        gnuplot_string(rows[place]->program + ' ' + std::to_string(*rows[place]->order)), place);
  }
  return fmt::format("set xrange [-0.6:{}]\nset xtics ({}) rotate by 45 right\n",
                     static_cast<double>(rows.size()) - 0.4, tics);
}

// The y axis just wide enough for every interval and the threshold's band.
std::string ratio_axis(const std::vector<const ComparedRow*>& rows, double threshold) {
  double low = 1 - threshold;
  double high = 1 + threshold;
  for (const ComparedRow* row : rows) {
    for (const Cell& cell : row->cells) {
      if (cell.ratio) {
        const stats::Bounds bounds = cell.ratio_interval.value_or(stats::Bounds{*cell.ratio, *cell.ratio});
        low = std::min(low, bounds.low);
        high = std::max(high, bounds.high);
      }
    }
  }
  return fmt::format("set yrange [{:g}:{:g}]\n", low / 1.08, high * 1.08) + log_ticks(low, high);
}

// How far each file's points stand beside the row's tick, so that the
// files' bars do not cover each other.
double shift_of(std::size_t file, std::size_t files) {
  return files <= 2 ? 0 : 0.5 * (static_cast<double>(file - 1) / static_cast<double>(files - 2) - 0.5);
}

} // namespace

PlotText comparison_plot(const Comparison& comparison, const std::vector<RunView>& runs,
                         const std::filesystem::path& stem) {
  const std::string data_file = stem.string() + ".dat";
  const std::vector<std::string> families = families_of(comparison);
  PlotText text;
  text.data = "# row  ratio to A  ci95_low  ci95_high  marked a change (1); one block per family and file, "
              "in the order the script reads them\n";
  const double threshold = comparison.settings.threshold_percent / 100;
  std::string panels;
  int block = 0;
  for (const std::string& family : families) {
    const std::vector<const ComparedRow*> rows = rows_of(comparison, family);
    panels += row_ticks(rows) + ratio_axis(rows, threshold) + "set title " + gnuplot_string(family + " family") + '\n';
    panels += "plot 1 with lines linecolor 'black' title " + gnuplot_string(legend_of(runs.front(), 0));
    for (std::size_t file = 1; file < runs.size(); ++file) {
      const std::string points = block_text(rows, file);
      if (points.empty()) {
        continue; // gnuplot warns of a block without points
      }
      text.data += fmt::format("\n\n# {}, {} over A\n{}", one_safe_line(family), one_safe_line(legend_of(runs[file], file)), points);
      for (const bool changed : {true, false}) {
        panels += fmt::format(", \\\n     {} index {} using ($1 + {}):($5 == {} ? $2 : NaN):3:4 with yerrorbars "
                              "linecolor rgb {} pointtype {} {}",
                              gnuplot_string(data_file), block, shift_of(file, runs.size()), changed ? 1 : 0,
                              series_colour(file - 1), changed ? 7 : 6,
                              changed ? "title " + gnuplot_string(legend_of(runs[file], file)) : "notitle");
      }
      ++block;
    }
    panels += ", \\\n     keyentry with points pointtype 7 linecolor 'black' title 'filled: marked faster or slower'\n";
  }
  const std::size_t columns = std::max<std::size_t>(families.size(), 1);
  text.script =
      "# Each row's median in every other build over the base build's (A), with its 95 % interval,\n"
      "# one panel per family; filled points are the changes the comparison marked, the band the\n"
      "# threshold within which none is. Run from this folder: gnuplot " + stem.string() + ".gp\n" +
      default_outputs(stem) +
      "set logscale y\nset format y '%g'\nset ylabel 'median / median of A'\n"
      "set key below vertical maxcols 1\nset grid ytics\nset bmargin 13\nset lmargin 12\nset pointsize 0.8\n" +
      fmt::format("set object 1 rectangle from graph 0, first {} to graph 1, first {} behind "
                  "fillcolor rgb '#e4e4e4' fillstyle solid noborder\n",
                  1 - threshold, 1 + threshold) +
      fmt::format("set label 1 {} at graph 0.01, first {} left offset 0, 0.6 font ',9'\n",
                  gnuplot_string(fmt::format("threshold {:g} %", comparison.settings.threshold_percent)),
                  1 + threshold) +
      drawn_as_svg_and_png("set multiplot layout 1," + std::to_string(columns) +
                               " title 'Builds compared: each row against A'\n" + panels + "unset multiplot\n",
                           520 * columns);
  return text;
}

} // namespace loopwalk::report
