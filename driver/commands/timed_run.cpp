/*
 * Carries a timed run from its plan to the history. One Results object goes through it all: its
 * facts are filled before the first row, its rows are replaced and saved as the rounds finish, and
 * the tables, plots, report and history entry are then made from it. What can be refused early,
 * such as the processor, an empty plan or an unusable history, is checked before old files are
 * removed. A run interrupted while timing keeps its saved rows but gets no tables, report or
 * history entry.
 */
#include "driver/commands/timed_run.hpp"

#include "driver/base/files.hpp"
#include "driver/base/outcome.hpp"
#include "driver/base/progress.hpp"
#include "driver/base/text.hpp"
#include "driver/build_config.hpp"
#include "driver/commands/explanation.hpp"
#include "driver/commands/report.hpp"
#include "driver/commands/run_output.hpp"
#include "driver/measures/machine.hpp"
#include "driver/measures/rounds.hpp"
#include "driver/measures/seeded.hpp"
#include "driver/model/history.hpp"
#include "driver/model/provenance.hpp"
#include "driver/process/termination.hpp"
#include "driver/report/console.hpp"
#include "driver/report/csv.hpp"
#include "driver/report/explained_console.hpp"
#include "driver/report/explained_plot.hpp"
#include "driver/report/json.hpp"
#include "driver/report/plot.hpp"
#include "driver/report/written_files.hpp"
#include "driver/runner/drawing.hpp"
#include "driver/runner/run.hpp"
#include "driver/runner/timed_rows.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <iostream>
#include <numeric>
#include <unistd.h>

namespace loopwalk {

namespace fs = std::filesystem;

namespace {

// Replaces suite.json and suite.csv with the results as they stand.
void save(const Results& results, const fs::path& folder, const fs::path& history) {
  // Both files are written from one set of figures, so they agree once the second is in place.
  const Figures figures = explained_figures_of(results, folder, history);
  write_whole_file(folder / report::json_file_name, report::json_text(results, figures));
  write_whole_file(folder / report::csv_file_name, report::csv_text(results, figures));
}

Results results_for(const RunOptions& options, std::uint64_t seed) {
  Results results;
  results.build = build_facts_of(options.selection);
  results.machine = read_machine();
  results.date = utc_now();
  // The temporary handed over refers to the stopping rule in options, which outlives the call.
  results.settings = recorded_settings({
      .size = options.selection.orders ? std::nullopt : std::optional(options.size),
      .stopping = options.stopping,
      .timeout = options.selection.timeout,
      // Absolute, so that the exports name commands that run from anywhere.
      .bin_dir = fs::absolute(options.selection.bin_dir).lexically_normal().string(),
      .seed = seed,
      .pinned_cpu = options.pin_cpu});
  return results;
}

// Replaces the results files with the rows that have run so far.
void save_rows(const std::vector<RowRun>& runs, Results& results, const fs::path& folder,
               const fs::path& history) {
  // Each call gets the whole list of runs, so the rows are built anew; adding to them would repeat
  // rows from earlier rounds. Rows not yet started are left out.
  results.rows.clear();
  for (const RowRun& run : runs) {
    if (run.started) {
      results.rows.push_back(run.row);
    }
  }
  save(results, folder, history);
}

// Times the jobs' rows, saving the results after every round and once
// they are complete or interrupted. Returns the termination signal that
// stopped them, or 0.
int time_and_save(const std::vector<Job>& jobs, const RunOptions& options, Results& results,
                  const fs::path& folder, const fs::path& history) {
  // The seed is taken back from the results, so the one recorded is the one used.
  const TimingSettings settings{.bin_dir = options.selection.bin_dir,
                                .timeout = options.selection.timeout,
                                .stopping = options.stopping,
                                .seed = results.settings.seed};
  const TimedRows timed =
      time_rows(jobs, settings, [&](const std::vector<RowRun>& runs) { save_rows(runs, results, folder, history); });
  // The completion is settled only after the timing returns, so the saves made during the rounds
  // do not carry it; the save below does.
  if (timed.signal != 0) {
    results.completion = Completion::interrupted;
  } else {
    // Read right after the last row, before plots and the report add load of their own.
    results.final_load = read_load_average();
    results.completion = Completion::complete;
  }
  save_rows(timed.runs, results, folder, history);
  return timed.signal;
}

// Prints the results, draws the plots and writes the report, going on past a failure so that one
// missing file does not cost the others. The status starts from the failed rows, is raised to an
// error by a plot or report that fails, and gives way to a termination signal.
int print_results(const Results& results, const RunOptions& options, const fs::path& folder,
                  const fs::path& history) {
  // Worked out once and shared by the tables, plots and report below, so they show the same
  // numbers.
  const Figures figures = explained_figures_of(results, folder, history);
  report::print_build(std::cout, results.build, results.machine);
  report::print_machine(std::cout, results);
  std::cout << '\n';
  report::print_table(std::cout, results, figures);
  report::print_explained(std::cout, results, figures);
  std::cout << '\n';
  report::print_failures(std::cout, results, figures);
  report::print_rounds(std::cout, results, figures);
  report::print_ratios(std::cout, figures);
  report::print_states(std::cout, results, figures);
  report::print_headlines(std::cout, figures);
  std::cout.flush(); // the warnings after what they are about
  report::print_warnings(std::cerr, figures, terminal_columns(STDERR_FILENO));

  std::vector<fs::path> written{folder / report::json_file_name, folder / report::csv_file_name};
  int status = figures.failed_rows == 0 ? status_passed : status_failed;
  if (options.plot) {
    const std::string caption = build_summary(results.build, results.machine);
    std::vector<PlotFiles> plots{report::times_plot(results, figures, caption)};
    // Where no row is predicted the console has said why, once.
    if (std::ranges::any_of(figures.explained.rows, [](const auto& row) { return row.has_value(); })) {
      plots.push_back(report::explained_plot(results, figures, caption));
    }
    for (const PlotFiles& files : plots) {
      const PlotOutcome plot = draw_plot(folder, files);
      // Listed before the outcome is judged, so files left by a failed drawing are still named to
      // the user.
      written.insert(written.end(), plot.files.begin(), plot.files.end());
      if (!report_plot(plot)) {
        status = status_error;
      }
    }
  }
  try {
    // Comes after the plots because the report reads its pictures from the folder, and before
    // timed_run records the run, so this run is not yet in the history when the previous one is
    // looked up.
    written.push_back(write_report(results, figures, folder, history));
  } catch (const FileError& error) {
    diagnose(error.what());
    status = status_error;
  }
  std::cout << '\n';
  report::print_written(std::cout, written);
  // A signal while the plot was drawn.
  if (const int signal_number = termination_signal(); signal_number != 0) {
    return status_for_signal(signal_number);
  }
  return status;
}

} // namespace

int timed_run(const RunOptions& options) {
  const Plan plan = plan_jobs(options.selection.programs, options.selection.orders,
                              [&](const ProgramInfo& program) { return orders_for(options.size, program); });
  // Binding comes before any program is started, as the programs run where the driver does.
  if (options.pin_cpu) {
    if (const auto failure = pin_to(*options.pin_cpu)) {
      diagnose(*failure);
      return status_error;
    }
  }
  // Printed before the check for an empty plan, so the notes are still seen when nothing is left
  // to run.
  for (const std::string& note : plan.notes) {
    diagnose(note);
  }
  if (plan.jobs.empty()) {
    diagnose("nothing to run: no selected program takes any of the orders");
    return status_error;
  }

  // A fresh seed is drawn when none is given and kept in the results' settings, from which the
  // timing reads it.
  Results results = results_for(options, options.seed.value_or(fresh_seed()));
  const fs::path folder = output_folder_of(options.output, results.build, options.selection);
  const fs::path history = options.history.value_or(default_history());
  // Only the default history may have its folder made; for one the user names, the folder must
  // exist already.
  const HistoryFolder history_folder = options.history ? HistoryFolder::must_exist : HistoryFolder::make;
  // The history is opened and let go here, then opened again when the run is recorded, so it is
  // not held during the timing.
  if (options.record_history) {
    // Found out before the first row, not after the whole run.
    try {
      (void)open_for_recording(history, history_folder);
    } catch (const HistoryError& error) {
      diagnose("the run could not be recorded: " + std::string(error.what()) + " (--no-history runs without)");
      return status_error;
    }
  }
  try {
    // Done after every early refusal, so a run that cannot start leaves the earlier results alone,
    // and before the first row, so an interrupted run does not leave old files beside its own.
    clear_output_folder(folder, report::timed_run_files);
    // The startup jobs are added only now, so the check for an empty plan above counts just the
    // selected programs.
    if (const int signal_number = time_and_save(with_startup_jobs(plan.jobs), options, results, folder, history);
        signal_number != 0) {
      diagnose("interrupted; the rows measured so far are in " + (folder / report::json_file_name).string());
      return status_for_signal(signal_number);
    }
  } catch (const FileError& error) {
    diagnose(error.what());
    return status_error;
  }
  const int status = print_results(results, options, folder, history);
  // Recorded whatever the status says: a run with failed rows, or with a plot that could not be
  // drawn, still enters the history. If recording fails, the error replaces that status.
  if (options.record_history &&
      !record_in_history(history, history_folder, view_of(results, (folder / report::json_file_name).string()))) {
    return status_error;
  }
  return status;
}

} // namespace loopwalk
