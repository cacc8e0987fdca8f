#include "driver/report/plot.hpp"

#include "driver/base/files.hpp"
#include "driver/base/outcome.hpp"
#include "driver/base/text.hpp"
#include "driver/process/process.hpp"
#include "driver/programs/catalog.hpp"
#include "driver/programs/footprint.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <list>
#include <set>

namespace loopwalk::report {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view data_name = plot_file_names[0];
constexpr std::string_view script_name = plot_file_names[1];
// The pictures and the gnuplot variables that name them.
constexpr std::array<Picture, 4> time_pictures{{
    {plot_file_names[2], "times_svg"},
    {plot_file_names[3], "times_png"},
    {plot_file_names[4], "steps_svg"},
    {plot_file_names[5], "steps_png"},
}};

struct Point {
  std::int32_t order = 0;
  const RowSummary* summary = nullptr;
  const NetTime* net = nullptr; // none without a start-up row
};

// The timed orders of one program, by order; start-up rows are not points.
struct Series {
  std::string_view program;
  std::string_view family;
  std::vector<Point> points;
};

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
    found->points.push_back({*row.order, &*figures.summaries[index], net ? &*net : nullptr});
  }
  for (Series& one : series) {
    std::ranges::sort(one.points, {}, &Point::order);
  }
  return series;
}

// One block per program, numbered by gnuplot's `index` in this order; "-"
// where a row has no net time.
std::string data_text(const std::vector<Series>& series) {
  std::string text = "# order  median_s  ci95_low_s  ci95_high_s  net_ns_per_step  net_low  net_high,"
                     " one block per program\n";
  for (const Series& one : series) {
    text += fmt::format("\n\n# {} ({})\n", one.program, one.family);
    for (const Point& point : one.points) {
      const stats::Summary& wall = point.summary->wall;
      text += fmt::format("{} {} {} {}", point.order, wall.median, wall.interval.low, wall.interval.high);
      if (point.net != nullptr && point.net->per_step_ns) {
        const stats::Estimate& step = *point.net->per_step_ns;
        text += fmt::format(" {} {} {}\n", step.value, step.low, step.high);
      } else {
        text += " - - -\n";
      }
    }
  }
  return text;
}

// "24 KiB", "1.5 MiB": short labels for the axis.
std::string size_label(double bytes) {
  constexpr std::array units{"B", "KiB", "MiB", "GiB"};
  std::size_t unit = 0;
  while (bytes >= 1024 && unit + 1 < units.size()) {
    bytes /= 1024;
    ++unit;
  }
  return fmt::format("{:.{}f} {}", bytes, bytes < 10 && bytes != std::floor(bytes) ? 1 : 0, units[unit]);
}

// The family's panel in the picture of the net time per step: the upper axis
// gives the working set of its baseline (or first program) at each order,
// and a dashed line marks each data cache it outgrows within the orders.
std::string cache_marks(const std::vector<Series>& series, std::string_view family, const Machine& machine) {
  const ProgramInfo* baseline = baseline_of(family);
  const auto first = std::ranges::find(series, family, &Series::family);
  const std::string_view program = baseline != nullptr ? baseline->name : first->program;
  std::set<std::int32_t> orders;
  for (const Series& one : series) {
    if (one.family == family) {
      for (const Point& point : one.points) {
        orders.insert(point.order);
      }
    }
  }
  std::string tics;
  for (const std::int32_t order : orders) {
    if (const auto bytes = working_set_bytes(program, order)) {
      tics += fmt::format("{}{} {}", tics.empty() ? "" : ", ", gnuplot_string(size_label(static_cast<double>(*bytes))), order);
    }
  }
  // Both axes span the family's orders, a little wider, and show the same
  // logarithmic range, so each tic on the upper one stands above its order.
  std::string text = "unset arrow\nunset label\n";
  if (!orders.empty()) {
    text += fmt::format("set xrange [{0}:{1}]\nset x2range [{0}:{1}]\n", *orders.begin() / 1.25,
                        *orders.rbegin() * 1.25);
  }
  text += tics.empty() ? "unset x2tics\nunset x2label\n"
                       : "set x2tics (" + tics + ")\nset x2label " +
                             gnuplot_string("working set of " + std::string(program)) + '\n';
  for (const Cache& cache : machine.caches) {
    const auto crossing = order_filling(program, cache.size_bytes);
    if (cache.type == "Instruction" || !crossing || orders.empty() || *crossing < *orders.begin() ||
        *crossing > *orders.rbegin()) {
      continue;
    }
    text += fmt::format("set arrow from {0}, graph 0 to {0}, graph 1 nohead dashtype 2 linecolor 'gray40'\n"
                        "set label {1} at {0}, graph 0.03 rotate by 90 left offset -0.8, 0 textcolor 'gray40'\n",
                        *crossing, gnuplot_string(fmt::format("L{} {}", cache.level, size_label(static_cast<double>(cache.size_bytes)))));
  }
  return text;
}

// Every family's panel of one picture: `columns` are gnuplot's using
// columns (x:y:low:high), `before_each` what to set before a family's plot.
std::string panels_text(const std::vector<Series>& series, const std::vector<std::string_view>& families,
                        const fs::path& data, std::string_view columns,
                        const std::function<std::string(std::string_view)>& before_each) {
  std::string text;
  for (const std::string_view family : families) {
    text += before_each(family);
    text += "set title " + gnuplot_string(std::string(family) + " family") + '\n';
    std::string separator = "plot ";
    for (std::size_t index = 0; index < series.size(); ++index) {
      if (series[index].family == family) {
        text += fmt::format("{}{} index {} using {} with yerrorlines title {}", separator,
                            gnuplot_string(data.string()), index, columns, gnuplot_string(series[index].program));
        separator = ", \\\n     ";
      }
    }
    text += '\n';
  }
  return text;
}

// Both terminals of one picture around its panels.
std::string picture_text(std::string_view svg_variable, std::string_view png_variable, std::size_t panels,
                         const std::string& title, const std::string& settings, const std::string& panels_script) {
  std::string text;
  const std::size_t width = 520 * panels;
  for (const auto& [terminal, output] : {std::pair{"svg dynamic background '#ffffff'", svg_variable},
                                         std::pair{"pngcairo", png_variable}}) {
    text += fmt::format("\nset terminal {} size {},520\nset output {}\n{}set multiplot layout 1,{} title {}\n",
                        terminal, width, output, settings, panels, gnuplot_string(title));
    text += panels_script;
    text += "unset multiplot\nset output\n";
  }
  return text;
}

std::string script_text(const std::vector<Series>& series, const Machine& machine, const fs::path& folder,
                        const std::string& title) {
  std::vector<std::string_view> families;
  for (const Series& one : series) {
    if (std::ranges::find(families, one.family) == families.end()) {
      families.push_back(one.family);
    }
  }
  const fs::path data = folder / data_name;
  std::string text =
      "# Two pictures, one panel per family, the bars the 95 % intervals of the medians:\n"
      "# the net time per inner step (start-up taken off, over n^3) against the order,\n"
      "# with the working set on the upper axis and a mark where it outgrows each cache;\n"
      "# and the whole median wall time against the order, log-log.\n"
      "# gnuplot -e \"times_svg='a.svg'; ...\" draws elsewhere (times_png, steps_svg, steps_png).\n";
  for (const auto& [name, variable] : time_pictures) {
    text += fmt::format("if (!exists('{0}')) {0} = {1}\n", variable, gnuplot_string((folder / name).string()));
  }
  text += "set termoption noenhanced\n"
          "set datafile missing '-'\n"
          "set grid\n"
          "set pointsize 0.6\n"
          "set xlabel 'order n'\n";
  text += picture_text("steps_svg", "steps_png", families.size(), title + ": net time per inner step",
                       "set key top right\nset logscale x\nset logscale x2\nunset logscale y\nset ylabel 'net ns per step (net / n^3)'\n",
                       panels_text(series, families, data, "1:5:6:7", [&](std::string_view family) {
                         return cache_marks(series, family, machine);
                       }));
  text += picture_text("times_svg", "times_png", families.size(), title + ": whole wall time",
                       "set key top left\nunset arrow\nunset label\nunset x2tics\nunset x2label\nset autoscale x\nset logscale xy\n"
                       "set ylabel 'wall time (s)'\n",
                       panels_text(series, families, data, "1:2:3:4", [](std::string_view) { return std::string(); }));
  return text;
}

// Whether a picture ends as a whole one does: gnuplot does not say when a
// write fails (a full disk, a file-size limit), it leaves the file short.
bool ends_whole(const fs::path& picture, std::string_view ending) {
  std::ifstream in(picture, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  text.erase(text.find_last_not_of('\n') + 1);
  return text.ends_with(ending);
}

// Drawing a picture takes gnuplot well under a second; one still going
// after this is hung.
constexpr std::chrono::seconds gnuplot_timeout{60};

// The last chunk of every PNG file, and the end tag of an SVG document.
constexpr std::string_view png_end{"\0\0\0\0IEND\xae\x42\x60\x82", 12};
constexpr std::string_view svg_end = "</svg>";

// Draws every picture into temporary files and renames them into place only
// when gnuplot succeeded and all are whole.
std::optional<std::string> draw(const fs::path& gnuplot, const fs::path& folder, std::string_view script_file,
                                std::span<const Picture> pictures) {
  std::list<PendingFile> pending; // not movable, so not in a vector
  std::string outputs;
  for (const Picture& picture : pictures) {
    const PendingFile& file = pending.emplace_back(folder / picture.file);
    outputs += fmt::format("{}={}; ", picture.variable, gnuplot_string(file.path().string()));
  }
  ProcessOptions options;
  options.arguments = {"-e", outputs, (folder / script_file).string()};
  options.timeout = gnuplot_timeout;
  const ProcessResult run = run_process(gnuplot, options);
  // A signal before gnuplot started leaves it unstarted as well as stopped:
  // said as the stop it was.
  if (run.interrupted) {
    return "gnuplot was stopped, the driver being interrupted";
  }
  if (!run.started) {
    return "gnuplot failed: " + escaped(run.start_error);
  }
  if (run.timed_out) {
    return fmt::format("gnuplot timed out: still running after {} s, it was killed", gnuplot_timeout.count());
  }
  if (run.signal != 0) {
    return "gnuplot was killed by signal " + signal_text(run.signal);
  }
  if (!run.succeeded()) {
    return "gnuplot failed: " + escaped(first_line(run.err));
  }
  auto drawn = pending.begin();
  for (const Picture& picture : pictures) {
    if (!ends_whole((drawn++)->path(), picture.file.ends_with(".svg") ? svg_end : png_end)) {
      return fmt::format("gnuplot could not write the whole of {}", (folder / picture.file).string());
    }
  }
  for (PendingFile& file : pending) {
    file.commit();
  }
  return std::nullopt;
}

} // namespace

std::string gnuplot_string(std::string_view text) { return doubling_quotes(text, '\''); }

bool report_plot(const PlotOutcome& outcome) {
  if (outcome.note) {
    diagnose(*outcome.note);
  }
  if (outcome.failure) {
    diagnose("the plot was not drawn: " + *outcome.failure);
    return false;
  }
  return true;
}

void print_written(std::span<const std::filesystem::path> files) {
  std::cout << "Written:";
  for (const std::filesystem::path& file : files) {
    std::cout << ' ' << file.string();
  }
  std::cout << '\n';
}

PlotOutcome draw_plot(const fs::path& folder, std::string_view data_file, const std::string& data,
                      std::string_view script_file, const std::string& script, std::span<const Picture> pictures) {
  PlotOutcome outcome;
  try {
    write_whole_file(folder / data_file, data);
    outcome.files.push_back(folder / data_file);
    write_whole_file(folder / script_file, script);
    outcome.files.push_back(folder / script_file);
    const auto gnuplot = find_in_path("gnuplot");
    if (!gnuplot) {
      outcome.note = "gnuplot is not installed, so there are no plots "
                     "(install it with: apt-get install gnuplot-nox)";
      return outcome;
    }
    outcome.failure = draw(*gnuplot, folder, script_file, pictures);
    if (!outcome.failure) {
      for (const Picture& picture : pictures) {
        outcome.files.push_back(folder / picture.file);
      }
    }
  } catch (const FileError& error) {
    outcome.failure = error.what();
  }
  return outcome;
}

PlotOutcome plot_times(const Results& results, const Figures& figures, const fs::path& folder,
                       const std::string& title) {
  const std::vector<Series> series = series_of(results, figures);
  if (series.empty()) {
    PlotOutcome outcome;
    outcome.note = "no timed row with an order to plot";
    return outcome;
  }
  // The script names its files in full, so that it can be run again from
  // anywhere.
  return draw_plot(folder, data_name, data_text(series), script_name,
                   script_text(series, results.machine, fs::absolute(folder), title), time_pictures);
}

} // namespace loopwalk::report
