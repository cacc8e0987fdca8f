/*
 * Carries the comparison command from a list of files to an exit status. The first file decides
 * whether the inputs are read as counts or as timed runs; the loaders turn them into runs, and the
 * resulting comparison is written to standard output. A plot, if asked for, comes after the report
 * and is drawn from the same timed runs. A ResultsError while loading or comparing ends the
 * command before the report is written.
 */
#include "suite/compare.hpp"

#include "suite/comparison.hpp"
#include "suite/counter_results.hpp"
#include "suite/comparison_report.hpp"
#include "suite/export/comparison_plot.hpp"
#include "suite/export/gnuplot.hpp"
#include "suite/export/plot.hpp"
#include "suite/files.hpp"
#include "suite/outcome.hpp"
#include "suite/results.hpp"
#include "suite/run_view.hpp"
#include "suite/text.hpp"

#include <iostream>

namespace suite {

namespace {

// Draws the plot into the folder; false, having said why, when it could not.
bool plot_comparison(const std::vector<RunView>& runs, const std::filesystem::path& folder) {
  try {
    // The folder is prepared before anything is drawn into it, and a FileError here becomes a
    // diagnosis instead of reaching the caller.
    prepare_output_folder(folder);
  } catch (const FileError& error) {
    diagnose(error.what());
    return false;
  }
  const exporter::PlotText text =
      exporter::comparison_plot(runs, std::filesystem::absolute(folder) / "compare");
  const exporter::SvgAndPng pictures("compare");
  const exporter::PlotOutcome outcome = exporter::draw_plot(folder, "compare.dat", text.data, "compare.gp",
                                                            text.script, pictures.pictures());
  return exporter::report_plot(outcome);
}

// The files as counts; throws ResultsError for one that holds timed runs.
std::vector<CountedRun> load_counted_runs(const std::vector<std::filesystem::path>& files) {
  std::vector<CountedRun> runs;
  runs.reserve(files.size());
  for (const std::filesystem::path& file : files) {
    // The message names the first file as one that holds counts, which compare_command has checked
    // before calling.
    if (!holds_counts(file)) {
      throw ResultsError(file.string() + ": holds no counts, but " + files.front().string() +
                         " does; compare counters files with counters files, timed runs with timed runs");
    }
    runs.push_back({file.string(), load_counter_results(file)});
  }
  return runs;
}

// The files as timed runs; a counters file among them is refused by the view.
std::vector<RunView> load_timed_runs(const std::vector<std::filesystem::path>& files) {
  std::vector<RunView> runs;
  runs.reserve(files.size());
  for (const std::filesystem::path& file : files) {
    runs.push_back(load_view(file));
  }
  return runs;
}

} // namespace

int compare_command(const CompareOptions& options) {
  ComparisonSettings settings;
  if (options.threshold_percent) {
    settings.threshold_percent = *options.threshold_percent;
  }
  const bool counts = holds_counts(options.files.front());
  if (counts && options.plot) {
    diagnose("--plot draws timed runs only; loopwalk counters draws the misses of one counters run");
    return status_error;
  }
  Comparison comparison;
  // Declared outside the try block because the plot needs the runs after the comparison. For
  // counts it stays empty, and --plot has been refused by then.
  std::vector<RunView> timed_runs;
  try {
    if (counts) {
      comparison = compare_counts(load_counted_runs(options.files), settings);
    } else {
      timed_runs = load_timed_runs(options.files);
      comparison = compare_runs(timed_runs, settings);
    }
  } catch (const ResultsError& error) {
    diagnose(error.what());
    return status_error;
  }
  write_comparison(std::cout, comparison, options.format);
  if (options.plot && !plot_comparison(timed_runs, *options.plot)) {
    return status_error;
  }
  // Regressions fail the command only when a threshold was given as an option; under the default
  // threshold they are reported and the status is still passed. A failed plot has already returned
  // the error status by this point, so it outranks a regression.
  return options.threshold_percent && !comparison.regressions.empty() ? status_failed
                                                                      : status_passed;
}

} // namespace suite
