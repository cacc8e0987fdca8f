/*
 * Groups the timed rows into one series per program, writes them as a gnuplot data file with a
 * matching script, and runs gnuplot on the script. The position of a series in the list is also
 * its block number in the data file, so data and script must be made from the same unchanged list.
 * The series only point into the results and figures, which must outlive them. Pictures replace
 * older ones only after both have passed a check, and the outcome tells apart a missing tool from
 * a failed write.
 */
#include "suite/export/plot.hpp"

#include "suite/files.hpp"
#include "suite/process.hpp"
#include "suite/text.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <tuple>

namespace suite::exporter {

namespace fs = std::filesystem;

namespace {

// These positions follow the order of plot_file_names, so reordering that array would swap the
// files.
constexpr std::string_view data_name = plot_file_names[0];
constexpr std::string_view script_name = plot_file_names[1];
constexpr std::string_view svg_name = plot_file_names[2];
constexpr std::string_view png_name = plot_file_names[3];

// The timed orders of one program: the summaries of its rows, by order.
struct Series {
  std::string_view program;
  std::string_view family;
  // The pointers lead into the figures passed to series_of and own nothing.
  std::vector<std::pair<std::int32_t, const Summary*>> points;
};

std::vector<Series> series_of(const Results& results, const Figures& figures) {
  std::vector<Series> series;
  for (std::size_t index = 0; index < results.rows.size(); ++index) {
    const Row& row = results.rows[index];
    // A point needs both a time and a place on the order axis.
    if (!figures.summaries[index] || !row.order) {
      continue;
    }
    auto found = std::ranges::find(series, row.program, &Series::program);
    if (found == series.end()) {
      series.push_back({row.program, row.family, {}});
      // Appending may move the vector's storage, so the iterator is taken afresh.
      found = std::prev(series.end());
    }
    found->points.emplace_back(*row.order, &*figures.summaries[index]);
  }
  for (Series& one : series) {
    // The lines join points in file order, so unsorted orders would make a curve run back and
    // forth.
    std::ranges::sort(one.points, {}, &std::pair<std::int32_t, const Summary*>::first);
  }
  return series;
}

// A gnuplot string in single quotes, where only the quote itself is special.
std::string gnuplot_string(std::string_view text) { return doubling_quotes(text, '\''); }

// One block per program, numbered by gnuplot's `index` in this order.
std::string data_text(const std::vector<Series>& series) {
  std::string text = "# order  median_s  min_s  max_s, one block per program\n";
  for (const Series& one : series) {
    // Two blank lines end a block for gnuplot's index; a single one would only break the line
    // within the same block.
    text += fmt::format("\n\n# {} ({})\n", one.program, one.family);
    for (const auto& [order, summary] : one.points) {
      text += fmt::format("{} {} {} {}\n", order, summary->wall.median, summary->wall.min,
                          summary->wall.max);
    }
  }
  return text;
}

std::string panels_text(const std::vector<Series>& series, const std::vector<std::string_view>& families,
                        const fs::path& data) {
  std::string text;
  for (const std::string_view family : families) {
    text += "set title " + gnuplot_string(std::string(family) + " family") + '\n';
    std::string separator = "plot ";
    // Walks all series rather than those of the family, because the index must count every block
    // in the file. If series 0 and 2 belong to one family, its panel plots index 0 and index 2.
    for (std::size_t index = 0; index < series.size(); ++index) {
      if (series[index].family == family) {
        // The four columns are order, median, low and high, in the order yerrorlines expects them
        // and data_text writes them.
        text += fmt::format("{}{} index {} using 1:2:3:4 with yerrorlines title {}", separator,
                            gnuplot_string(data.string()), index, gnuplot_string(series[index].program));
        // Later curves continue the same plot command over a backslash line end; a second plot
        // command would start a new panel.
        separator = ", \\\n     ";
      }
    }
    text += '\n';
  }
  return text;
}

std::string script_text(const std::vector<Series>& series, const fs::path& folder,
                        const std::string& title) {
  // Families keep the order of their first series, which sets the order of the panels from left to
  // right. Each one comes from a series, so no panel is left without a curve.
  std::vector<std::string_view> families;
  for (const Series& one : series) {
    if (std::ranges::find(families, one.family) == families.end()) {
      families.push_back(one.family);
    }
  }
  std::string text =
      "# Median wall time against order, one log-log panel per family;\n"
      "# the bars reach from the fastest to the slowest counted run.\n"
      "# gnuplot -e \"svg_output='a.svg'; png_output='a.png'\" draws elsewhere.\n"
      "if (!exists('svg_output')) svg_output = " + gnuplot_string((folder / svg_name).string()) + "\n"
      "if (!exists('png_output')) png_output = " + gnuplot_string((folder / png_name).string()) + "\n"
      "set termoption noenhanced\n"
      "set logscale xy\n"
      "set xlabel 'order n'\n"
      "set ylabel 'wall time (s)'\n"
      "set key top left\n"
      "set grid\n"
      "set pointsize 0.6\n";
  // Each panel is 520 pixels wide, so two families give a picture of 1040 by 480.
  const std::size_t width = 520 * families.size();
  for (const auto& [setting, output] : {std::pair{"svg dynamic background '#ffffff'", "svg_output"},
                                        std::pair{"pngcairo", "png_output"}}) {
    // The output is the name of a script variable, left unquoted so that gnuplot uses its value as
    // the path.
    text += fmt::format("\nset terminal {} size {},480\nset output {}\nset multiplot layout 1,{} title {}\n",
                        setting, width, output, families.size(), gnuplot_string(title));
    text += panels_text(series, families, folder / data_name);
    // The empty set output closes the picture, so it is complete before the next terminal starts.
    text += "unset multiplot\nset output\n";
  }
  return text;
}

// Whether a picture ends as a whole one does: gnuplot does not say when a
// write fails (a full disk, a file-size limit), it leaves the file short.
bool ends_whole(const fs::path& picture, std::string_view ending) {
  std::ifstream in(picture, std::ios::binary);
  std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Trailing newlines are dropped because an SVG file may have one after its end tag. For an empty
  // or unreadable file the search finds nothing, the sum wraps to 0, and the empty text fails the
  // test.
  text.erase(text.find_last_not_of('\n') + 1);
  return text.ends_with(ending);
}

// The last chunk of every PNG file, and the end tag of an SVG document.
constexpr std::string_view png_end{"\0\0\0\0IEND\xae\x42\x60\x82", 12};
constexpr std::string_view svg_end = "</svg>";

// Draws both pictures into temporary files and renames them into place only
// when gnuplot succeeded and both are whole.
std::optional<std::string> draw(const fs::path& gnuplot, const fs::path& folder) {
  PendingFile svg(folder / svg_name);
  PendingFile png(folder / png_name);
  ProcessOptions options;
  // The assignments come before the script, so they are already set when it tests whether the
  // variables exist. Quoting keeps a path with blanks or a quote in one string.
  options.arguments = {"-e", fmt::format("svg_output={}; png_output={}", gnuplot_string(svg.path().string()),
                                         gnuplot_string(png.path().string())),
                       (folder / script_name).string()};
  // One limit covers both pictures, as a single gnuplot process draws them.
  options.timeout = std::chrono::seconds(60);
  const ProcessResult run = run_process(gnuplot, options);
  if (!run.started) {
    return "gnuplot failed: " + escaped(run.start_error);
  }
  if (run.signal != 0) {
    return "gnuplot was killed by signal " + signal_text(run.signal);
  }
  if (!run.succeeded()) {
    return "gnuplot failed: " + escaped(first_line(run.err));
  }
  // Both files are checked before either is committed, so one short picture leaves the earlier
  // pair in place.
  for (const auto& [file, name, ending] : {std::tuple{&svg, svg_name, svg_end}, std::tuple{&png, png_name, png_end}}) {
    if (!ends_whole(file->path(), ending)) {
      return fmt::format("gnuplot could not write the whole of {}", (folder / name).string());
    }
  }
  svg.commit();
  png.commit();
  return std::nullopt;
}

} // namespace

PlotOutcome plot_times(const Results& results, const Figures& figures, const fs::path& folder,
                       const std::string& title) {
  PlotOutcome outcome;
  const std::vector<Series> series = series_of(results, figures);
  // Returns before any file is written, so files already in the folder stay as they are.
  if (series.empty()) {
    outcome.note = "no timed row with an order to plot";
    return outcome;
  }
  // The script names its files in full, so that it can be run again from
  // anywhere.
  const fs::path absolute = fs::absolute(folder);
  // A file is listed only after its write succeeded, so when an error is caught the list still
  // names what was written before it.
  try {
    write_whole_file(folder / data_name, data_text(series));
    outcome.files.push_back(folder / data_name);
    write_whole_file(folder / script_name, script_text(series, absolute, title));
    outcome.files.push_back(folder / script_name);
    const auto gnuplot = find_in_path("gnuplot");
    if (!gnuplot) {
      // A missing gnuplot is a note and not a failure; the data and script stay for a later run by
      // hand.
      outcome.note = "gnuplot is not installed, so there are no plots "
                     "(install it with: apt-get install gnuplot-nox)";
      return outcome;
    }
    outcome.failure = draw(*gnuplot, folder);
    if (!outcome.failure) {
      outcome.files.push_back(folder / svg_name);
      outcome.files.push_back(folder / png_name);
    }
  } catch (const FileError& error) {
    outcome.failure = error.what();
  }
  return outcome;
}

} // namespace suite::exporter
