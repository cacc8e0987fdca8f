#include "driver/runner/drawing.hpp"

#include "driver/base/files.hpp"
#include "driver/base/outcome.hpp"
#include "driver/base/text.hpp"
#include "driver/process/pipes.hpp"
#include "driver/process/process.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <list>
#include <string_view>
#include <sys/file.h>

namespace loopwalk {

namespace fs = std::filesystem;

namespace {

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

// Runs into one folder draw one after another: a script reads its data by
// name, so another run must not replace the data between this run's writing
// and gnuplot's reading (its series, and so its script, may differ). The
// lock is the folder's own, held while the descriptor lives and ended with
// the process whatever ends it.
Descriptor lock_folder(const fs::path& folder) {
  Descriptor locked(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  while (locked.is_open() && ::flock(locked.get(), LOCK_EX) != 0 && errno == EINTR) {
  }
  return locked;
}

// What gnuplot said of the error that stopped it: its first line that names
// a place in the script and is no warning ("times.gp" line 12: ...), else
// its last line that says anything; gnuplot echoes the failing command and
// a caret above it, and warnings may come first.
std::string gnuplot_error(std::string_view err) {
  std::string_view last;
  for (std::size_t at = 0; at < err.size();) {
    const std::size_t end = std::min(err.find('\n', at), err.size());
    const std::string_view line = err.substr(at, end - at);
    if (line.find(" line ") != std::string_view::npos && line.find(": ") != std::string_view::npos &&
        line.find("warning:") == std::string_view::npos) {
      return one_safe_line(line);
    }
    if (line.find_first_not_of(" \t^") != std::string_view::npos) {
      last = line;
    }
    at = end + 1;
  }
  return last.empty() ? "it said nothing" : one_safe_line(last);
}

// Draws every picture into temporary files and renames them into place only
// when gnuplot succeeded and all are whole. gnuplot runs in the folder, as
// it does when someone runs the script there: the scripts name their data
// files by their names alone, so that a copied folder draws its own. Only
// the names of the files reach gnuplot's commands, never the folder's path,
// which may hold anything.
std::optional<std::string> draw(const fs::path& gnuplot, const fs::path& folder, std::string_view script_file,
                                std::span<const Picture> pictures) {
  std::list<PendingFile> pending; // not movable, so not in a vector
  std::string commands;
  for (const Picture& picture : pictures) {
    const PendingFile& file = pending.emplace_back(folder / picture.file);
    commands += fmt::format("{}={}; ", picture.variable, gnuplot_string(file.path().filename().string()));
  }
  ProcessOptions options;
  options.working_directory = folder;
  options.arguments = {"-e", commands, std::string(script_file)};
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
    return "gnuplot failed: " + gnuplot_error(run.err);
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

PlotOutcome draw_plot(const fs::path& folder, const PlotFiles& plot) {
  PlotOutcome outcome;
  if (plot.nothing_to_draw) {
    outcome.note = plot.nothing_to_draw;
    return outcome;
  }
  const Descriptor lock = lock_folder(folder);
  try {
    write_whole_file(folder / plot.data_file, plot.data);
    outcome.files.push_back(folder / plot.data_file);
    write_whole_file(folder / plot.script_file, plot.script);
    outcome.files.push_back(folder / plot.script_file);
    const auto gnuplot = find_in_path("gnuplot");
    if (!gnuplot) {
      outcome.note = "gnuplot is not installed, so there are no plots "
                     "(install it with: apt-get install gnuplot-nox)";
      return outcome;
    }
    outcome.failure = draw(fs::absolute(*gnuplot), folder, plot.script_file, plot.pictures);
    if (!outcome.failure) {
      for (const Picture& picture : plot.pictures) {
        outcome.files.push_back(folder / picture.file);
      }
    }
  } catch (const FileError& error) {
    outcome.failure = error.what();
  }
  return outcome;
}

PlotOutcome draw_plot_in_new_folder(const fs::path& folder, const PlotFiles& plot) {
  try {
    prepare_output_folder(folder);
  } catch (const FileError& error) {
    return PlotOutcome{.files = {}, .note = std::nullopt, .failure = error.what()};
  }
  return draw_plot(folder, plot);
}

} // namespace loopwalk
