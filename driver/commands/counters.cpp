#include "driver/commands/counters.hpp"

#include "driver/base/files.hpp"
#include "driver/base/outcome.hpp"
#include "driver/base/progress.hpp"
#include "driver/build_config.hpp"
#include "driver/commands/run_output.hpp"
#include "driver/measures/machine.hpp"
#include "driver/model/counter_results.hpp"
#include "driver/model/provenance.hpp"
#include "driver/process/process.hpp"
#include "driver/process/termination.hpp"
#include "driver/programs/install_layout.hpp"
#include "driver/report/console.hpp"
#include "driver/report/counters_console.hpp"
#include "driver/report/counters_csv.hpp"
#include "driver/report/counters_json.hpp"
#include "driver/report/counters_plot.hpp"
#include "driver/report/written_files.hpp"
#include "driver/runner/count_run.hpp"
#include "driver/runner/drawing.hpp"
#include "driver/runner/hardware_count.hpp"
#include "driver/runner/perf_counters.hpp"
#include "driver/runner/simulated_caches.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <iostream>

namespace loopwalk {

namespace fs = std::filesystem;

namespace {

// The jobs that have steps to count: a program that reads no order, and an
// order below 1, run no kernel.
constexpr std::string_view counted_in_hardware = "counted on the program's own process, start-up subtracted";

// Drops the jobs that have nothing to count and says so: one message for each job without an
// order, one in all for orders below 1. Orders 0, -3 and 100 of a program leave one job, for 100,
// and one message.
std::vector<CountJob> countable_jobs(const std::vector<Job>& jobs) {
  std::vector<CountJob> countable;
  std::vector<std::string_view> orderless;
  bool below_one = false;
  for (const Job& job : jobs) {
    if (!job.order) {
      orderless.push_back(job.program->name);
    } else if (*job.order < 1) {
      below_one = true;
    } else {
      countable.push_back({job.program, *job.order});
    }
  }
  for (const std::string_view program : orderless) {
    diagnose(std::string(program) + " reads no order, so its work has no steps to count; it is left out");
  }
  if (below_one) {
    diagnose("orders below 1 run no kernel; they are left out");
  }
  return countable;
}

// What happened to the row, as its progress line says.
std::string_view outcome_word(const CountedRow& row) {
  // The kernel's counts decide first: a row that has them is called counted even when its
  // stated-work check failed.
  if (!row.kernel) {
    return row.undecodable ? "not decodable by the simulator" : "failed";
  }
  return row.broken_work ? "counted, and failed its stated-work check" : "counted";
}

// The build whose programs the simulator counts: the timed one, or the one
// it decodes in its place.
std::variant<ProgramSource, std::string> counted_source(const Selection& selection) {
  return programs_to_simulate({selection.bin_dir, selection.level, selection.level_choice, selection.known_build});
}

// When the simulator stopped programs of `counted` at instructions it cannot
// decode, says so once for each and returns the build it decodes beside
// them, if there is one: all rows are then counted again from there, so
// that they come from one build. Without one the rows stay failed, for that
// reason and not as crashes.
std::optional<ProgramSource> decodable_instead(const std::vector<CountedRow>& rows, const ProgramSource& counted) {
  // Points into `rows`, with one entry per program: a program stopped at five orders gets one
  // message, with the instruction from the first of those rows.
  std::vector<const CountedRow*> first_of_each;
  for (const CountedRow& row : rows) {
    if (row.undecodable && std::ranges::none_of(first_of_each, [&](const CountedRow* listed) {
          return listed->job.program == row.job.program;
        })) {
      first_of_each.push_back(&row);
    }
  }
  if (first_of_each.empty()) {
    return std::nullopt;
  }
  // Looked up before the messages are printed, because each of them says whether there is a build
  // to count instead.
  const std::optional<fs::path> beside = simulable_programs_beside(counted.folder);
  const std::string level = build_config::simulated_level;
  for (const CountedRow* row : first_of_each) {
    diagnose(fmt::format("{}: the simulator cannot decode {}; {}", row->job.program->name, *row->undecodable,
                         beside ? "counting the " + level + " build instead"
                                : "no " + level + " build is beside it to count instead"));
  }
  if (!beside) {
    return std::nullopt;
  }
  // The folder replaces the one counted so far; the level and the explanation reach the results
  // through record_target.
  return ProgramSource{*beside, level,
                       "counted in place of the programs of " + counted.folder.string() +
                           ", whose instructions the simulator cannot decode",
                       true};
}

// Used at the normal end and by interrupted alike, so a run that was stopped leaves the same two
// files. Both calls are inside the try block of counters_command, where a FileError becomes an
// error status.
void save(const CounterResults& results, const fs::path& folder) {
  write_whole_file(folder / report::counters_json_name, report::counters_json_text(results));
  write_whole_file(folder / report::counters_csv_name, report::counters_csv_text(results));
}

// A termination signal ended the simulations that were running and let no
// more start: the rows left without counts are marked, the rest kept.
int interrupted(CounterResults& results, const fs::path& folder, int signal_number) {
  for (CounterRow& row : results.rows) {
    // Empty counts are the test, so a row that was counted but failed its stated-work check keeps
    // its verdict and reason.
    if (row.counts.empty()) {
      row.verdict = Verdict::interrupted;
      row.reason = "interrupted by signal " + std::to_string(signal_number);
    }
  }
  // Has to be set before save, or the files would not show that the run was cut short.
  results.completion = Completion::interrupted;
  save(results, folder);
  diagnose("interrupted; the rows counted so far are in " + (folder / report::counters_json_name).string());
  return status_for_signal(signal_number);
}

int print_results(const CounterResults& results, const CountersOptions& options, const fs::path& folder) {
  const std::string summary = build_summary(results.build, results.machine);
  report::print_counters_header(std::cout, results);
  report::print_counters_table(std::cout, results);
  std::cout << '\n';
  report::print_counter_failures(std::cout, results);

  std::vector<fs::path> written{folder / report::counters_json_name, folder / report::counters_csv_name};
  int status = failed_rows(results) == 0 ? status_passed : status_failed;
  if (options.plot) {
    const PlotOutcome plot = draw_plot(folder, report::misses_plot(results, summary));
    written.insert(written.end(), plot.files.begin(), plot.files.end());
    if (!report_plot(plot)) {
      status = status_error;
    }
  }
  std::cout << '\n';
  report::print_written(std::cout, written);
  return status;
}

// What the counts need before the first row: valgrind, the caches to
// simulate and the build whose programs it decodes; the diagnostic when one
// is missing.
struct CountingSetup {
  fs::path valgrind;
  Machine machine;
  CacheChoice caches;
  ProgramSource counted;
};

std::variant<CountingSetup, std::string> counting_setup(const Selection& selection) {
  const auto valgrind = find_in_path("valgrind");
  if (!valgrind) {
    return "valgrind is not installed, and the counts are its simulation (install it with: apt-get install valgrind)";
  }
  Machine machine = read_machine();
  auto caches = choose_caches(machine.caches);
  if (auto* error = std::get_if<std::string>(&caches)) {
    return std::move(*error);
  }
  auto source = counted_source(selection);
  if (auto* error = std::get_if<std::string>(&source)) {
    return std::move(*error);
  }
  return CountingSetup{*valgrind, std::move(machine), std::get<CacheChoice>(std::move(caches)),
                       std::get<ProgramSource>(std::move(source))};
}

// The results before any row: the build, machine, settings and caches.
CounterResults results_for(const CountersOptions& options, const CountingSetup& setup) {
  CounterResults results;
  results.build = build_facts();
  results.machine = setup.machine;
  results.date = utc_now();
  results.orders = options.selection.orders ? "list" : std::string(name_of(options.size));
  results.timeout_seconds = std::chrono::duration<double>(options.selection.timeout).count();
  results.workers = options.workers;
  results.machine_caches = setup.caches.machine;
  results.simulated_caches = setup.caches.simulated;
  results.last_level = setup.caches.last_level;
  results.hardware = hardware_counters_unavailable().value_or(std::string(counted_in_hardware));
  return results;
}

// Every job simulated on the workers, from the counted build or, when the
// simulator cannot decode it, from the build it decodes instead.
void add_simulated_rows(const std::vector<CountJob>& jobs, const CountersOptions& options, CountingSetup& setup,
                        CounterResults& results, Progress& progress) {
  const SimulationSetup simulation{setup.valgrind, setup.caches.simulated, options.selection.timeout};
  const auto count_from = [&](const ProgramSource& programs) {
    std::vector<CountedRow> rows =
        count_jobs(jobs, simulation, programs.folder, options.workers,
                   [&](const CountedRow& row, std::size_t done, std::size_t total) {
                     progress.show(fmt::format("[{}/{}] {} {} {}", done, total, row.job.program->name,
                                               row.job.order, outcome_word(row)),
                                   static_cast<double>(done) / static_cast<double>(total));
                   });
    progress.finish();
    return rows;
  };
  std::vector<CountedRow> counted_rows = count_from(setup.counted);
  if (auto instead = decodable_instead(counted_rows, setup.counted); instead && termination_signal() == 0) {
    setup.counted = std::move(*instead);
    counted_rows = count_from(setup.counted);
  }
  record_target(results.build, setup.counted.target, setup.counted.choice);
  results.bin_dir = setup.counted.folder.string();
  std::ranges::transform(counted_rows, std::back_inserter(results.rows), counter_row);
}

// Every job counted by the machine's counters, one at a time, with the
// machine to itself.
void add_hardware_rows(const std::vector<CountJob>& jobs, const Selection& selection, CounterResults& results,
                       Progress& progress) {
  for (std::size_t index = 0; index < jobs.size(); ++index) {
    progress.show(fmt::format("[{}/{}] {} {}, hardware counters", index + 1, jobs.size(), jobs[index].program->name,
                              jobs[index].order),
                  static_cast<double>(index + 1) / static_cast<double>(jobs.size()));
    results.rows.push_back(hardware_row(jobs[index], selection.bin_dir, selection.timeout));
  }
  progress.finish();
}

} // namespace

int counters_command(const CountersOptions& options) {
  const Plan plan = plan_jobs(options.selection.programs, options.selection.orders,
                              [&](const ProgramInfo& program) { return orders_for(options.size, program); });
  for (const std::string& note : plan.notes) {
    diagnose(note);
  }
  const std::vector<CountJob> jobs = countable_jobs(plan.jobs);
  if (jobs.empty()) {
    diagnose("nothing to count: no selected program takes any of the orders");
    return status_error;
  }
  auto prepared = counting_setup(options.selection);
  if (const auto* error = std::get_if<std::string>(&prepared)) {
    diagnose(*error);
    return status_error;
  }
  auto& setup = std::get<CountingSetup>(prepared);

  CounterResults results = results_for(options, setup);
  const fs::path folder = output_folder_of(options.output, results.build, options.selection);
  try {
    clear_output_folder(folder, report::counters_files);
    Progress progress(stderr);
    add_simulated_rows(jobs, options, setup, results, progress);
    if (const int signal_number = termination_signal(); signal_number != 0) {
      return interrupted(results, folder, signal_number);
    }
    if (results.hardware == counted_in_hardware) {
      add_hardware_rows(jobs, options.selection, results, progress);
    }
    results.completion = Completion::complete;
    save(results, folder);
  } catch (const FileError& error) {
    diagnose(error.what());
    return status_error;
  }
  return print_results(results, options, folder);
}

} // namespace loopwalk
