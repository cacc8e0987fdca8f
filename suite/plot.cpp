/*
 * Turns timed rows into a gnuplot data file and script, then runs gnuplot on the script.
 * plot_times groups the rows into one Series per program, and the position in that vector is the
 * link between the two files: write_data emits the series as consecutive blocks and write_panels
 * refers to them by index, so both must get the same vector. Problems are reported as a note in
 * the outcome, not thrown from here.
 */
#include "suite/plot.hpp"

#include "suite/process.hpp"

#include <algorithm>
#include <fstream>
#include <string_view>

namespace suite {

namespace {

// The timed orders of one program.
struct Series {
  std::string_view program;
  std::string_view family;
  // These point into the caller's rows, which must stay in place while the series are in use.
  std::vector<const Row*> rows;
};

// Programs keep the order in which their first timed row appears. Within a program the rows are
// sorted by order, so that the line gnuplot draws runs from left to right: rows for 8, 2 and 4
// become 2, 4, 8.
std::vector<Series> series_of(const std::vector<Row>& rows) {
  std::vector<Series> series;
  for (const Row& row : rows) {
    if (!row.timing || !row.job.order) {
      continue;
    }
    auto found = std::ranges::find(series, row.job.program->name, &Series::program);
    if (found == series.end()) {
      series.push_back({row.job.program->name, row.job.program->family, {}});
      // push_back may have moved the elements, so the iterator is taken afresh.
      found = std::prev(series.end());
    }
    found->rows.push_back(&row);
  }
  for (Series& one : series) {
    std::ranges::sort(one.rows, {}, [](const Row* row) { return *row->job.order; });
  }
  return series;
}

// A gnuplot string in single quotes, where only the quote itself is special.
std::string gnuplot_string(std::string_view text) { return doubling_quotes(text, '\''); }

// One block per program, numbered by gnuplot's `index` in this order.
void write_data(std::ostream& out, const std::vector<Series>& series) {
  out << "# order  median_s  min_s  max_s, one block per program\n";
  for (const Series& one : series) {
    // Two blank lines make gnuplot start a new index; after a single one the next program would
    // still belong to the same index.
    out << "\n\n# " << one.program << " (" << one.family << ")\n";
    for (const Row* row : one.rows) {
      out << *row->job.order << ' ' << row->timing->wall.median << ' ' << row->timing->wall.min
          << ' ' << row->timing->wall.max << '\n';
    }
  }
}

void write_panels(std::ostream& out, const std::vector<Series>& series,
                  const std::vector<std::string_view>& families,
                  const std::filesystem::path& data) {
  for (const std::string_view family : families) {
    out << "set title " << gnuplot_string(std::string(family) + " family") << '\n';
    std::string separator = "plot ";
    // The index counts over the whole vector, other families included, because the data file
    // numbers its blocks that way: for series of families A, B, A the first panel plots index 0
    // and 2.
    for (std::size_t index = 0; index < series.size(); ++index) {
      if (series[index].family == family) {
        out << separator << gnuplot_string(data.string()) << " index " << index
            << " using 1:2:3:4 with yerrorlines title " << gnuplot_string(series[index].program);
        // From the second curve on, a comma and a continued line extend the same plot command;
        // another `plot` would move on to the next panel.
        separator = ", \\\n     ";
      }
    }
    out << '\n';
  }
}

void write_script(std::ostream& out, const std::vector<Series>& series,
                  const std::filesystem::path& folder, const std::string& title) {
  std::vector<std::string_view> families;
  for (const Series& one : series) {
    if (std::ranges::find(families, one.family) == families.end()) {
      families.push_back(one.family);
    }
  }
  const std::filesystem::path data = folder / "times.dat";
  // noenhanced keeps characters such as `_` and `^` in names and titles from being read as markup.
  out << "# Median wall time against order, one log-log panel per family;\n"
         "# the bars reach from the fastest to the slowest counted run.\n"
         "set termoption noenhanced\n"
         "set logscale xy\n"
         "set xlabel 'order n'\n"
         "set ylabel 'wall time (s)'\n"
         "set key top left\n"
         "set grid\n"
         "set pointsize 0.6\n";
  const int width = 520 * static_cast<int>(families.size());
  struct Terminal {
    std::string_view setting;
    std::string_view file;
  };
  for (const Terminal& terminal : {Terminal{"svg dynamic background '#ffffff'", "times.svg"},
                                   Terminal{"pngcairo", "times.png"}}) {
    out << "\nset terminal " << terminal.setting << " size " << width << ",480\n"
        << "set output " << gnuplot_string((folder / terminal.file).string()) << '\n'
        << "set multiplot layout 1," << families.size() << " title " << gnuplot_string(title)
        << '\n';
    write_panels(out, series, families, data);
    // The bare `set output` closes the picture, so that it is complete before the next terminal is
    // set.
    out << "unset multiplot\nset output\n";
  }
}

std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

} // namespace

PlotOutcome plot_times(const std::vector<Row>& rows, const std::filesystem::path& folder,
                       const std::string& title) {
  PlotOutcome outcome;
  const std::vector<Series> series = series_of(rows);
  if (series.empty()) {
    outcome.note = "no timed row with an order to plot";
    return outcome;
  }
  const std::filesystem::path data = folder / "times.dat";
  const std::filesystem::path script = folder / "times.gp";
  {
    // The streams live in a block of their own so that they are flushed and closed before gnuplot
    // reads the files.
    std::ofstream data_file(data);
    write_data(data_file, series);
    // The script names its files in full, so that it can be run again from
    // anywhere.
    std::ofstream script_file(script);
    write_script(script_file, series, std::filesystem::absolute(folder), title);
    if (!data_file || !script_file) {
      outcome.note = "cannot write the plot files in " + folder.string();
      return outcome;
    }
  }
  // Set before gnuplot is looked for, so that the data and the script are reported even when no
  // picture follows.
  outcome.files = {data, script};
  const auto gnuplot = find_in_path("gnuplot");
  if (!gnuplot) {
    outcome.note = "gnuplot is not installed, so there are no plots "
                   "(install it with: apt-get install gnuplot-nox)";
    return outcome;
  }
  ProcessOptions options;
  options.arguments = {script.string()};
  options.timeout = std::chrono::seconds(60);
  const ProcessResult run = run_process(*gnuplot, options);
  if (!run.succeeded()) {
    outcome.note = "gnuplot failed: " + first_line(run.err.empty() ? run.start_error : run.err);
    return outcome;
  }
  outcome.files.push_back(folder / "times.svg");
  outcome.files.push_back(folder / "times.png");
  return outcome;
}

} // namespace suite
