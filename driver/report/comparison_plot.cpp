#include "driver/report/comparison_plot.hpp"

#include "driver/base/number_text.hpp"
#include "driver/measures/stats.hpp"
#include "driver/model/comparison.hpp"

#include <algorithm>
#include <map>

namespace loopwalk::report {

namespace {

std::vector<std::string> families_of(const std::vector<RunView>& runs) {
  std::vector<std::string> families;
  for (const RunView& run : runs) {
    for (const ViewRow& row : run.rows) {
      if (row.order && *row.order > 0 && row.passed() &&
          std::ranges::find(families, row.family) == families.end()) {
        families.push_back(row.family);
      }
    }
  }
  return families;
}

// The family's time at each order of one run: the geometric mean of the
// medians of its programs that passed there. Start-up rows, at order 0, have
// no place on a logarithmic axis.
std::map<std::int32_t, double> family_times(const RunView& run, const std::string& family) {
  std::map<std::int32_t, std::vector<double>> medians;
  for (const ViewRow& row : run.rows) {
    if (row.family == family && row.order && *row.order > 0 && row.passed() &&
        row.median_seconds > 0) {
      medians[*row.order].push_back(row.median_seconds);
    }
  }
  std::map<std::int32_t, double> times;
  for (const auto& [order, values] : medians) {
    times[order] = stats::geometric_mean(values).value;
  }
  return times;
}

// "B: GNU 12.2.0, faithful, x86-64-v3": each file's build and target.
std::string legend_of(const RunView& run, std::size_t index) {
  const std::string target = run.fact("target");
  return file_label(index) + ": " + run.fact("compiler") + ' ' + run.fact("compiler_version") + ", " +
         run.fact("walk") + (target == "?" ? "" : ", " + std::string(target_level(target)));
}

} // namespace

PlotText comparison_plot(const std::vector<RunView>& runs, const std::filesystem::path& stem) {
  const std::string data_file = stem.string() + ".dat";
  const std::vector<std::string> families = families_of(runs);
  PlotText text;
  text.data = "# order  geometric mean of the family's medians (s); one block per family and "
              "build, in the order the script reads them\n";
  std::string panels;
  int block = 0;
  for (const std::string& family : families) {
    panels += "set title " + gnuplot_string(family + " family") + '\n';
    std::string separator = "plot ";
    for (std::size_t index = 0; index < runs.size(); ++index) {
      const std::map<std::int32_t, double> times = family_times(runs[index], family);
      if (times.empty()) {
        continue; // gnuplot warns of a block without points
      }
      text.data += "\n\n# " + family + ", " + legend_of(runs[index], index) + '\n';
      for (const auto& [order, seconds] : times) {
        text.data += std::to_string(order) + ' ' + shortest_text(seconds) + '\n';
      }
      panels += separator + gnuplot_string(data_file) + " index " +
                std::to_string(block++) + " using 1:2 with linespoints linetype " + std::to_string(index + 1) + " title " +
                gnuplot_string(legend_of(runs[index], index));
      separator = ", \\\n     ";
    }
    panels += '\n';
  }
  const std::size_t columns = std::max<std::size_t>(families.size(), 1);
  text.script = "# Each build's time per family against the order, log-log.\n" +
                default_outputs(stem) +
                "set termoption noenhanced\nset logscale xy\nset xlabel 'order n'\n"
                "set ylabel 'geometric mean of the medians (s)'\nset key top left\nset grid\n" +
                drawn_as_svg_and_png("set multiplot layout 1," + std::to_string(columns) +
                                         " title 'loopwalk: builds compared'\n" + panels +
                                         "unset multiplot\n",
                                     520 * columns);
  return text;
}

} // namespace loopwalk::report
