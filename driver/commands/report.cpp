/*
 * Writes the HTML report of a folder from the results, counts and pictures in it and from the
 * history. For a timed run, three readers each fill their own part of one ReportContext, and a
 * part that is missing or unreadable becomes a note or a gap, so only the page's own writing can
 * fail for them. For a run of builds the page is their comparison instead. The command checks the
 * folder first, then chooses between the two by which results file is there.
 */
#include "driver/commands/report.hpp"

#include "driver/base/files.hpp"
#include "driver/base/outcome.hpp"
#include "driver/commands/explanation.hpp"
#include "driver/model/comparison.hpp"
#include "driver/model/history.hpp"
#include "driver/model/json_fields.hpp"
#include "driver/model/paired_builds.hpp"
#include "driver/process/termination.hpp"
#include "driver/report/comparison.hpp"
#include "driver/report/console.hpp"
#include "driver/report/counters_json.hpp"
#include "driver/report/html_report.hpp"
#include "driver/report/json.hpp"
#include "driver/report/written_files.hpp"

#include <array>
#include <fstream>
#include <iostream>
#include <iterator>
#include <system_error>

namespace loopwalk {

namespace fs = std::filesystem;

namespace {

// The folder's counters run, or the note that says why there is none.
void read_counters(const fs::path& folder, report::ReportContext& context) {
  const fs::path file = folder / report::counters_json_name;
  std::error_code error;
  // With the error code passed, a file that cannot be examined is taken as absent. Absence is
  // noted on the page only, while an unreadable file is also reported on standard error.
  if (!fs::exists(file, error)) {
    context.counters_note = "No counters run in this folder: loopwalk counters writes " +
                            std::string(report::counters_json_name) + " there, with the counts per step.";
    return;
  }
  try {
    const nlohmann::ordered_json json = json_fields::read_file(file);
    // A readable file of some other content is thrown to the handler below, so it ends as a note
    // just like one that cannot be parsed.
    if (!holds_counts(json)) {
      throw ResultsError(file.string() + ": does not hold the counts of a counters run");
    }
    context.counters = json_fields::file_as<CounterResults>(json, file);
  } catch (const ResultsError& failure) {
    context.counters_note = std::string(failure.what()) + "; the counts are left out.";
    diagnose(context.counters_note);
  }
}

// The previous run of this build in the history, or the note that says why
// there is none. A missing history is not made: the report only reads.
void read_previous(const Results& results, const fs::path& folder, const fs::path& history,
                   report::ReportContext& context) {
  std::error_code error;
  if (!fs::exists(history, error)) {
    context.previous_note = "No history at " + history.string() + " yet: every timed run records itself there.";
    return;
  }
  try {
    // The view carries the same source path that a timed run records itself under, so the two must
    // be built alike.
    context.previous =
        History(history, HistoryAccess::read).previous_run(view_of(results, (folder / report::json_file_name).string()));
    // Three cases leave a note: no history, a history without an earlier matching run, and one
    // that cannot be read. Only the last is an error worth a diagnostic.
    if (!context.previous) {
      context.previous_note = history.string() + " holds no earlier run of this compiler, walk and target on "
                                                 "this machine.";
    }
  } catch (const HistoryError& failure) {
    context.previous_note = std::string(failure.what()) + "; the comparison with the previous run is left out.";
    diagnose(context.previous_note);
  }
}

// The pictures the folder holds, whole; one that cannot be read is left out.
void read_pictures(const fs::path& folder, report::ReportContext& context) {
  for (const report::PictureFile& picture : report::report_pictures()) {
    std::ifstream in(folder / picture.file, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Reading through buffer iterators leaves the stream's state alone, so testing the stream
    // tells whether the file opened, and the size test drops an empty one.
    if (in && !bytes.empty()) {
      context.pictures.push_back({picture.title, std::move(bytes)});
    }
  }
}

// Why the folder cannot be reported on, if it cannot.
std::optional<std::string> unusable_folder(const fs::path& folder) {
  // The checks go from the general to the particular, so the user gets the first reason that
  // applies. Errors in examining a path count as "not there".
  std::error_code error;
  if (!fs::exists(folder, error)) {
    return folder.string() + ": no such folder";
  }
  if (!fs::is_directory(folder, error)) {
    return folder.string() + ": is not a folder: give the folder a timed run wrote";
  }
  // Either results file is enough; which one it is gets decided in report_command.
  if (!fs::exists(folder / report::json_file_name, error) &&
      !fs::exists(folder / report::paired_builds_file_name, error)) {
    return folder.string() + ": holds no " + std::string(report::json_file_name) + " nor " +
           std::string(report::paired_builds_file_name) + ": give the folder a timed run or a compare --run wrote";
  }
  return std::nullopt;
}

// The report of a run of builds: their comparison, as compare --run
// printed it.
fs::path write_paired_report(const fs::path& folder) {
  const fs::path source = folder / report::paired_builds_file_name;
  const auto builds = json_fields::file_as<PairedBuilds>(json_fields::read_file(source), source);
  fs::path file = folder / report::html_file_name;
  // Compares with default settings, as the report takes none of its own.
  write_whole_file(file, report::comparison_html(compare_pairs(builds, ComparisonSettings{}),
                                                 "loopwalk report: builds in one run"));
  return file;
}

} // namespace

// The three reads may run in any order, but all must precede html_report, which takes the filled
// context.
fs::path write_report(const Results& results, const Figures& figures, const fs::path& folder, const fs::path& history) {
  report::ReportContext context;
  read_counters(folder, context);
  read_previous(results, folder, history, context);
  read_pictures(folder, context);
  fs::path file = folder / report::html_file_name;
  write_whole_file(file, report::html_report(results, figures, context));
  return file;
}

int report_command(const ReportOptions& options) {
  end_at_termination(); // its one file is written whole or not at all
  if (const auto reason = unusable_folder(options.folder)) {
    diagnose(*reason);
    return status_error;
  }
  try {
    std::error_code error;
    // The timed run's file decides: a folder that holds both kinds of results is reported as a
    // timed run, and the builds' file is used only without it.
    if (!fs::exists(options.folder / report::json_file_name, error)) {
      report::print_written(std::cout, std::array{write_paired_report(options.folder)});
      return status_passed;
    }
    const Results results = load_results(options.folder / report::json_file_name);
    // The figures are explained from the same folder and history the report reads, so the page's
    // parts rest on the same sources.
    const std::array written{write_report(results, explained_figures_of(results, options.folder, options.history), options.folder,
                                             options.history)};
    report::print_written(std::cout, written);
  } catch (const ResultsError& error) {
    diagnose(error.what());
    return status_error;
  } catch (const FileError& error) {
    diagnose(error.what());
    return status_error;
  }
  return status_passed;
}

} // namespace loopwalk
