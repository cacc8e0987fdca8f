/*
 * Carries a timed run from its plan to its exit status. timed_run plans the jobs, gathers the
 * facts of build and machine, removes an earlier run's files from the output folder, measures job
 * after job and ends with a printed report. A single Results object travels through these steps:
 * results_for fills its head, run_jobs appends the rows and writes it out as it goes, and report
 * reads it without changing it. The folder has to be prepared before run_jobs starts, since save
 * writes into it from the first row on.
 */
#include "suite/timed_run.hpp"

#include "suite/build_config.hpp"
#include "suite/export/console.hpp"
#include "suite/export/csv.hpp"
#include "suite/export/json.hpp"
#include "suite/export/plot.hpp"
#include "suite/files.hpp"
#include "suite/outcome.hpp"
#include "suite/progress.hpp"
#include "suite/provenance.hpp"
#include "suite/run.hpp"
#include "suite/termination.hpp"

#include <algorithm>
#include <array>
#include <iostream>

namespace suite {

namespace fs = std::filesystem;

namespace {

// Every file a run writes into its folder: a run removes them all before its
// first row, so that the folder never mixes the files of two runs.
constexpr std::array<std::string_view, 2 + exporter::plot_file_names.size()> output_files = [] {
  std::array<std::string_view, 2 + exporter::plot_file_names.size()> names{exporter::json_file_name,
                                                                            exporter::csv_file_name};
  // The offset 2 steps over the JSON and CSV names placed first. It has to match the 2 in the
  // array's size: with a third fixed name and the old offset, the copy would overwrite that name.
  std::ranges::copy(exporter::plot_file_names, names.begin() + 2);
  return names;
}();

// Replaces suite.json and suite.csv with the results as they stand.
void save(const Results& results, const fs::path& folder) {
  // Worked out anew at each save, as rows have been added since the last one, and shared by both
  // files so that they agree.
  const Figures figures = figures_of(results);
  write_whole_file(folder / exporter::json_file_name, exporter::json_text(results, figures));
  write_whole_file(folder / exporter::csv_file_name, exporter::csv_text(results, figures));
}

Results results_for(const RunOptions& options) {
  Results results;
  results.build = build_facts();
  // Comes after build_facts(), whose assignment replaces the whole of results.build.
  record_target(results.build, options.selection.level, options.selection.level_choice);
  results.machine = machine_facts();
  results.date = utc_now();
  // An explicit list of orders takes the place of the size class, so "list" is recorded instead of
  // a class name. The timeout becomes a plain number of seconds with its fraction kept: 500 ms is
  // stored as 0.5.
  results.settings = {options.selection.orders ? "list" : std::string(name_of(options.size)),
                      options.runs, 1,
                      std::chrono::duration<double>(options.selection.timeout).count(),
                      options.selection.bin_dir.string()};
  return results;
}

// The default output folder: named after the build, and after the level
// too when the programs are not those of the driver's own build, so that
// the levels of an installed tree never share a folder.
fs::path default_folder(const Results& results, const Selection& selection) {
  std::string label = build_label(results.build);
  if (selection.level != build_config::level) {
    label += "-" + selection.level;
  }
  return fs::path("results") / label;
}

// The index counts from 0 and is shown from 1: index 0 of 12 jobs at order 500 gives "[1/12] name
// 500". A job without an order ends at the program's name.
std::string progress_label(std::size_t index, std::size_t total, const Job& job) {
  return "[" + std::to_string(index + 1) + "/" + std::to_string(total) + "] " +
         std::string(job.program->name) + (job.order ? " " + std::to_string(*job.order) : "");
}

// Runs every job, saving after each row; stops early at a termination
// signal. Returns that signal, or 0.
int run_jobs(const std::vector<Job>& jobs, const RunOptions& options, Results& results,
             const fs::path& folder) {
  const RunSettings settings{options.selection.bin_dir, options.runs, options.selection.timeout};
  Progress progress(stderr);
  for (std::size_t index = 0; index < jobs.size(); ++index) {
    const std::string label = progress_label(index, jobs.size(), jobs[index]);
    results.rows.push_back(measure(jobs[index], settings, [&](int run, int runs) {
      // Off a terminal, one line per row rather than per run.
      if (progress.on_terminal()) {
        progress.show(label + (run == 0 ? ", warm-up"
                                        : ", run " + std::to_string(run) + " of " + std::to_string(runs)));
      } else if (run == 0) {
        progress.show(label + ": a warm-up and " + std::to_string(runs) + " counted runs");
      }
    }));
    if (results.rows.back().verdict == Verdict::interrupted) {
      // The interrupted row stays in results and is saved with the others; the completion mark
      // tells a reader that the run was cut short.
      results.completion = Completion::interrupted;
      save(results, folder);
      return termination_signal();
    }
    save(results, folder);
  }
  // Set once the last row is in, and saved again, because the save inside the loop wrote the files
  // before this mark was made.
  results.completion = Completion::complete;
  save(results, folder);
  return 0;
}

// The exit status is settled in rising precedence: failed rows give status_failed, a plot that
// could not be drawn replaces that with status_error, and a termination signal overrides both.
int report(const Results& results, const RunOptions& options, const fs::path& folder) {
  const Figures figures = figures_of(results);
  const std::string summary = build_summary(results.build, results.machine);
  std::cout << "Build: " << summary << "\n\n";
  exporter::print_table(std::cout, results, figures);
  std::cout << '\n';
  exporter::print_failures(std::cout, results, figures);
  exporter::print_ratios(std::cout, figures);

  std::vector<fs::path> written{folder / exporter::json_file_name, folder / exporter::csv_file_name};
  int status = figures.failed_rows == 0 ? status_passed : status_failed;
  if (options.plot) {
    const exporter::PlotOutcome plot = exporter::plot_times(results, figures, folder, "loopwalk: " + summary);
    written.insert(written.end(), plot.files.begin(), plot.files.end());
    if (plot.note) {
      diagnose(*plot.note);
    }
    if (plot.failure) {
      diagnose("the plot was not drawn: " + *plot.failure);
      status = status_error;
    }
  }
  std::cout << "\nWritten:";
  for (const fs::path& path : written) {
    std::cout << ' ' << path.string();
  }
  std::cout << '\n';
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
  for (const std::string& note : plan.notes) {
    diagnose(note);
  }
  // Decided before the folder is touched, so that a selection with nothing to run leaves the files
  // of an earlier run alone.
  if (plan.jobs.empty()) {
    diagnose("nothing to run: no selected program takes any of the orders");
    return status_error;
  }
  Results results = results_for(options);
  const fs::path folder = options.output.value_or(default_folder(results, options.selection));
  try {
    prepare_output_folder(folder);
    remove_files(folder, output_files);
    if (const int signal_number = run_jobs(plan.jobs, options, results, folder); signal_number != 0) {
      diagnose("interrupted; the rows measured so far are in " + (folder / exporter::json_file_name).string());
      return status_for_signal(signal_number);
    }
  } catch (const FileError& error) {
    diagnose(error.what());
    return status_error;
  }
  return report(results, options, folder);
}

} // namespace suite
