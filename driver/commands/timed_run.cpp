#include "driver/commands/timed_run.hpp"

#include "driver/base/files.hpp"
#include "driver/base/outcome.hpp"
#include "driver/base/progress.hpp"
#include "driver/build_config.hpp"
#include "driver/measures/machine.hpp"
#include "driver/measures/rounds.hpp"
#include "driver/measures/seeded.hpp"
#include "driver/model/history.hpp"
#include "driver/model/provenance.hpp"
#include "driver/process/termination.hpp"
#include "driver/report/console.hpp"
#include "driver/report/csv.hpp"
#include "driver/report/json.hpp"
#include "driver/report/plot.hpp"
#include "driver/runner/run.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fmt/format.h>
#include <iostream>
#include <numeric>
#include <sched.h>
#include <system_error>

namespace loopwalk {

namespace fs = std::filesystem;

namespace {

// Every file a run writes into its folder: a run removes them all before its
// first row, so that the folder never mixes the files of two runs.
constexpr std::array<std::string_view, 2 + exporter::plot_file_names.size()> output_files = [] {
  std::array<std::string_view, 2 + exporter::plot_file_names.size()> names{exporter::json_file_name,
                                                                            exporter::csv_file_name};
  std::ranges::copy(exporter::plot_file_names, names.begin() + 2);
  return names;
}();

// Replaces suite.json and suite.csv with the results as they stand.
void save(const Results& results, const fs::path& folder) {
  const Figures figures = figures_of(results);
  write_whole_file(folder / exporter::json_file_name, exporter::json_text(results, figures));
  write_whole_file(folder / exporter::csv_file_name, exporter::csv_text(results, figures));
}

Results results_for(const RunOptions& options, std::uint64_t seed) {
  Results results;
  results.build = build_facts();
  record_target(results.build, options.selection.level, options.selection.level_choice);
  results.machine = read_machine();
  results.date = utc_now();
  const stats::StoppingRule& stopping = options.stopping;
  results.settings = {options.selection.orders ? "list" : std::string(name_of(options.size)),
                      stopping.min_runs,
                      stopping.max_runs,
                      stopping.precision,
                      stopping.time_budget,
                      std::chrono::duration<double>(options.selection.timeout).count(),
                      options.selection.bin_dir.string(),
                      seed,
                      options.pin_cpu};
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

// Binds the driver to one processor; the programs it starts inherit that.
std::optional<std::string> pin_to(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(static_cast<std::size_t>(cpu), &set);
  if (::sched_setaffinity(0, sizeof set, &set) != 0) {
    return fmt::format("--pin {}: cannot run on that processor: {}", cpu,
                       std::generic_category().message(errno));
  }
  return std::nullopt;
}

std::string job_label(const Job& job) {
  return std::string(job.program->name) + (job.order ? " " + std::to_string(*job.order) : "");
}

// Replaces the results files with the rows that have run so far.
void save_rows(const std::vector<RowRun>& runs, Results& results, const fs::path& folder) {
  results.rows.clear();
  for (const RowRun& run : runs) {
    if (run.started) {
      results.rows.push_back(run.row);
    }
  }
  save(results, folder);
}

// Once the row has a new sample: whether the stopping rule ends it. The
// time budget counts the row's own counted runs.
void apply_stopping_rule(RowRun& run, const stats::StoppingRule& rule) {
  const std::vector<double> wall = wall_seconds_of(run.row);
  const double counted = std::accumulate(wall.begin(), wall.end(), 0.0);
  const stats::StopDecision decision = stats::decide_stop(wall, rule, counted);
  if (decision.stop) {
    run.done = true;
    run.row.stopped = stats::describe(decision.reason);
  }
}

// One uncounted run of each program, at its first job, so that the first
// counted runs do not pay for loading it.
bool warm_up(std::vector<RowRun>& runs, const RunOptions& options, Progress& progress) {
  std::vector<const ProgramInfo*> warmed;
  for (RowRun& run : runs) {
    if (std::ranges::find(warmed, run.job.program) != warmed.end()) {
      continue;
    }
    warmed.push_back(run.job.program);
    progress.show("warm-up: " + job_label(run.job));
    run_once(run, options.selection.bin_dir, options.selection.timeout, false);
    if (run.row.verdict == Verdict::interrupted) {
      return false;
    }
  }
  return true;
}

// Runs the jobs in interleaved rounds until every row has stopped, saving
// after every round; stops early at a termination signal. Returns that
// signal, or 0.
int run_jobs(const std::vector<Job>& jobs, const RunOptions& options, Results& results,
             const fs::path& folder) {
  std::vector<RowRun> runs;
  runs.reserve(jobs.size());
  for (const Job& job : jobs) {
    runs.push_back(start_row(job));
  }
  Progress progress(stderr);
  const auto interrupted = [&] {
    results.completion = Completion::interrupted;
    save_rows(runs, results, folder);
    return termination_signal();
  };
  if (!warm_up(runs, options, progress)) {
    return interrupted();
  }
  const int rounds = options.stopping.max_runs;
  const auto order = interleaved_rounds(runs.size(), rounds, results.settings.seed);
  for (int round = 0; round < rounds; ++round) {
    const auto left = std::ranges::count_if(runs, [](const RowRun& run) { return !run.done; });
    if (left == 0) {
      break;
    }
    progress.show(fmt::format("round {} of at most {}: {} rows", round + 1, rounds, left));
    for (const std::size_t index : order[static_cast<std::size_t>(round)]) {
      RowRun& run = runs[index];
      if (run.done) {
        continue;
      }
      if (progress.on_terminal()) {
        progress.show(fmt::format("round {}: {}", round + 1, job_label(run.job)));
      }
      if (run_once(run, options.selection.bin_dir, options.selection.timeout, true)) {
        apply_stopping_rule(run, options.stopping);
      } else if (run.row.verdict == Verdict::interrupted) {
        return interrupted();
      }
    }
    save_rows(runs, results, folder);
  }
  results.final_load = read_load_average();
  results.completion = Completion::complete;
  save_rows(runs, results, folder);
  return 0;
}

int report(const Results& results, const RunOptions& options, const fs::path& folder) {
  const Figures figures = figures_of(results);
  const std::string summary = build_summary(results.build, results.machine);
  std::cout << "Build: " << summary << '\n';
  exporter::print_machine(std::cout, results);
  std::cout << '\n';
  exporter::print_table(std::cout, results, figures);
  std::cout << '\n';
  exporter::print_failures(std::cout, results, figures);
  exporter::print_rounds(std::cout, results, figures);
  exporter::print_ratios(std::cout, figures);
  exporter::print_warnings(std::cout, figures);

  std::vector<fs::path> written{folder / exporter::json_file_name, folder / exporter::csv_file_name};
  int status = figures.failed_rows == 0 ? status_passed : status_failed;
  if (options.plot) {
    const exporter::PlotOutcome plot = exporter::plot_times(results, figures, folder, "loopwalk: " + summary);
    written.insert(written.end(), plot.files.begin(), plot.files.end());
    if (!exporter::report_plot(plot)) {
      status = status_error;
    }
  }
  std::cout << '\n';
  exporter::print_written(written);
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
  if (options.pin_cpu) {
    if (const auto failure = pin_to(*options.pin_cpu)) {
      diagnose(*failure);
      return status_error;
    }
  }
  for (const std::string& note : plan.notes) {
    diagnose(note);
  }
  if (plan.jobs.empty()) {
    diagnose("nothing to run: no selected program takes any of the orders");
    return status_error;
  }

  Results results = results_for(options, options.seed.value_or(fresh_seed()));
  const fs::path folder = options.output.value_or(default_folder(results, options.selection));
  try {
    prepare_output_folder(folder);
    remove_files(folder, output_files);
    if (const int signal_number = run_jobs(with_startup_jobs(plan.jobs), options, results, folder);
        signal_number != 0) {
      diagnose("interrupted; the rows measured so far are in " + (folder / exporter::json_file_name).string());
      return status_for_signal(signal_number);
    }
  } catch (const FileError& error) {
    diagnose(error.what());
    return status_error;
  }
  const int status = report(results, options, folder);
  if (options.record_history &&
      !record_in_history(options.history.value_or(folder.parent_path() / "history.sqlite"),
                         view_of(results, (folder / exporter::json_file_name).string()))) {
    return status_error;
  }
  return status;
}

} // namespace loopwalk
