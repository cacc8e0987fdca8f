/*
 * Compares results files, prints the outcome, draws a plot on request and chooses the exit status.
 * compare_command reads the files first and lets their content pick the path: a single file
 * holding a run of builds, counters files, or timed runs. All three paths end in one Comparison,
 * so printing and the status are shared. A ResultsError while reading or comparing ends the
 * command before anything is printed. The functions outside the unnamed namespace also serve the
 * command that times builds itself, which keeps its plot and statuses the same as here.
 */
#include "driver/commands/compare.hpp"

#include "driver/base/files.hpp"
#include "driver/base/outcome.hpp"
#include "driver/base/text.hpp"
#include "driver/model/comparison.hpp"
#include "driver/model/counter_results.hpp"
#include "driver/model/json_fields.hpp"
#include "driver/model/paired_builds.hpp"
#include "driver/model/paired_views.hpp"
#include "driver/model/results.hpp"
#include "driver/model/run_view.hpp"
#include "driver/process/termination.hpp"
#include "driver/report/comparison.hpp"
#include "driver/report/comparison_plot.hpp"
#include "driver/report/gnuplot.hpp"
#include "driver/runner/drawing.hpp"

#include <algorithm>
#include <iostream>
#include <iterator>

namespace loopwalk {

namespace {

using Json = nlohmann::ordered_json;

// The JSON of every file, each read once.
std::vector<Json> read_files(const std::vector<std::filesystem::path>& files) {
  // Keeps the order of `files`; counted_runs and timed_runs rely on jsons[i] being the content of
  // files[i].
  std::vector<Json> jsons;
  jsons.reserve(files.size());
  for (const std::filesystem::path& file : files) {
    jsons.push_back(json_fields::read_file(file));
  }
  return jsons;
}

// The files as counts; throws ResultsError for one that holds timed runs.
std::vector<CountedRun> counted_runs(const std::vector<std::filesystem::path>& files,
                                     const std::vector<Json>& jsons) {
  std::vector<CountedRun> runs;
  runs.reserve(files.size());
  for (std::size_t index = 0; index < files.size(); ++index) {
    if (!holds_counts(jsons[index])) {
      // The message says the first file holds counts, which is true because compare_command comes
      // here only after checking that file.
      throw ResultsError(files[index].string() + ": holds no counts, but " + files.front().string() +
                         " does; compare counters files with counters files, timed runs with timed runs");
    }
    runs.push_back({files[index].string(), json_fields::file_as<CounterResults>(jsons[index], files[index])});
  }
  return runs;
}

// The files as timed runs, a run of builds as each of its builds; a counters file
// among them is refused by the view.
std::vector<RunView> timed_runs(const std::vector<std::filesystem::path>& files, const std::vector<Json>& jsons) {
  std::vector<RunView> runs;
  runs.reserve(files.size());
  for (std::size_t index = 0; index < files.size(); ++index) {
    // A file with a run of builds adds several views, so positions in `runs` need not match
    // positions in `files`.
    std::ranges::move(runs_of_file(jsons[index], files[index]), std::back_inserter(runs));
  }
  return runs;
}

bool any_failed(const PairedBuild& build) {
  return std::ranges::any_of(build.rows, [](const Row& row) { return !row.passed(); });
}

} // namespace

bool plot_comparison(const Comparison& comparison, const std::vector<RunView>& runs,
                     const std::filesystem::path& folder) {
  const std::string stem(report::comparison_plot_stem);
  const report::PlotText text = report::comparison_plot(comparison, runs, stem);
  return report_plot(draw_plot_in_new_folder(folder, report::stem_plot(stem, text)));
}

// Without a threshold the default in ComparisonSettings still applies to the comparison. The exit
// status looks at the optional instead, so that default alone cannot make the command fail.
ComparisonSettings comparison_settings(const std::optional<double>& threshold_percent) {
  ComparisonSettings settings;
  if (threshold_percent) {
    settings.threshold_percent = *threshold_percent;
  }
  return settings;
}

// A failed row outranks the threshold: the status is failed even when no threshold was given.
int paired_status(const std::optional<double>& threshold_percent, const PairedBuilds& builds,
                  const Comparison& comparison) {
  return std::ranges::any_of(builds.list, any_failed) ? status_failed
                                                       : threshold_status(threshold_percent, comparison);
}

// The order of the checks matters. Without a threshold, regressions do not affect the status. With
// one, a regression is looked for before a changed machine, so a comparison that has both ends as
// failed, not inconclusive.
int threshold_status(const std::optional<double>& threshold_percent, const Comparison& comparison) {
  if (!threshold_percent) {
    return status_passed;
  }
  if (!comparison.regressions.empty()) {
    return status_failed;
  }
  const bool moved = std::ranges::any_of(comparison.files, &ComparedFile::machine_changed);
  return moved ? status_inconclusive : status_passed;
}

int compare_command(const CompareOptions& options) {
  end_at_termination(); // it writes nothing a stop would leave half done
  const ComparisonSettings settings = comparison_settings(options.threshold_percent);
  Comparison comparison;
  std::vector<RunView> timed;
  std::optional<PairedBuilds> paired; // when the one file is a run of builds
  try {
    // Read inside the try block, so that an unreadable file ends in a diagnostic and status_error.
    // The list must not be empty, as front() is used below.
    const std::vector<Json> jsons = read_files(options.files);
    if (options.files.size() == 1) {
      if (!holds_two_builds(jsons.front())) {
        throw ResultsError(options.files.front().string() +
                           ": one file compares alone only when it holds a run of builds (compare --run); "
                           "else give a base and one or more others");
      }
      paired = json_fields::file_as<PairedBuilds>(jsons.front(), options.files.front());
      comparison = compare_pairs(*paired, settings);
      // The comparison is already made; these views are kept for the plot.
      timed = views_of(*paired, options.files.front().string());
    } else if (holds_counts(jsons.front())) {
      // `timed` stays empty on this path, so there would be nothing to draw; the request is
      // refused before the counts are converted.
      if (options.plot) {
        diagnose("--plot draws timed runs only; loopwalk counters draws the misses of one counters run");
        return status_error;
      }
      comparison = compare_counts(counted_runs(options.files, jsons), settings);
    } else {
      // The first file decides the kind. If it holds no counts, the files are read as timed runs,
      // and a counters file later in the list is refused there.
      timed = timed_runs(options.files, jsons);
      comparison = compare_runs(timed, settings);
    }
  } catch (const ResultsError& error) {
    diagnose(error.what());
    return status_error;
  }
  write_comparison(std::cout, comparison, options.format);
  // The comparison is already printed by now, so a failed plot leaves that output in place but
  // replaces the threshold's status with status_error.
  if (options.plot && !plot_comparison(comparison, timed, *options.plot)) {
    return status_error;
  }
  // `paired` is set only for a single file with a run of builds, the one case here where failed
  // rows count towards the status.
  return paired ? paired_status(options.threshold_percent, *paired, comparison)
                : threshold_status(options.threshold_percent, comparison);
}

} // namespace loopwalk
