#include "driver/commands/counters.hpp"

#include "driver/base/files.hpp"
#include "driver/base/outcome.hpp"
#include "driver/base/progress.hpp"
#include "driver/base/text.hpp"
#include "driver/build_config.hpp"
#include "driver/commands/run_output.hpp"
#include "driver/measures/machine.hpp"
#include "driver/model/counter_results.hpp"
#include "driver/model/provenance.hpp"
#include "driver/process/termination.hpp"
#include "driver/programs/footprint.hpp"
#include "driver/programs/install_layout.hpp"
#include "driver/report/console.hpp"
#include "driver/report/counters_console.hpp"
#include "driver/report/counters_csv.hpp"
#include "driver/report/counters_json.hpp"
#include "driver/report/counters_plot.hpp"
#include "driver/report/written_files.hpp"
#include "driver/runner/count_run.hpp"
#include "driver/runner/drawing.hpp"
#include "driver/runner/perf_counters.hpp"
#include "driver/runner/run.hpp"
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
  if (!row.kernel) {
    return row.undecodable ? "not decodable by the simulator" : "failed";
  }
  return row.broken_work ? "counted, and failed its stated-work check" : "counted";
}

CounterRow row_of(const CountedRow& counted) {
  const ProgramInfo& program = *counted.job.program;
  CounterRow row;
  row.program = program.name;
  row.family = program.family;
  row.order = counted.job.order;
  row.source = simulated_source;
  row.work_check = program.work_check;
  row.working_set_bytes = working_set_bytes(program.name, counted.job.order);
  if (counted.kernel) {
    row.counts = event_counts(*counted.kernel);
  }
  if (!counted.fault.empty()) {
    row.verdict = Verdict::failed;
    row.reason = counted.fault;
  } else if (counted.broken_work) {
    row.verdict = Verdict::failed;
    row.reason = "stated work (" + row.work_check + "): " + *counted.broken_work;
  }
  return row;
}

// One run with the machine's counters on the program's own process, from its
// exec to its end: the counts, or the run's fault.
std::variant<std::vector<CounterValue>, std::string> hardware_run(const ProgramInfo& program, std::int32_t n,
                                                                  const CountersOptions& options) {
  std::optional<ProcessCounters> counters;
  std::string refusal;
  ProcessOptions process;
  process.input = std::to_string(n) + "\n";
  process.timeout = options.selection.timeout;
  process.before_exec = [&](pid_t pid) {
    auto opened = ProcessCounters::open(pid, hardware_events);
    if (auto* error = std::get_if<std::string>(&opened)) {
      refusal = std::move(*error);
    } else {
      counters.emplace(std::get<ProcessCounters>(std::move(opened)));
    }
  };
  const ProcessResult run = run_process(options.selection.bin_dir / program.name, process);
  if (auto fault = fault_of(run, expected_output(program, n), options.selection.timeout)) {
    return "at n = " + std::to_string(n) + ", " + *fault;
  }
  if (!counters) {
    return refusal;
  }
  return counters->read();
}

// The kernel's hardware counts: unlike the simulated ones they vary from run
// to run, so the start-up taken off is an estimate.
CounterRow hardware_row(const CountJob& job, const CountersOptions& options) {
  CounterRow row;
  row.program = job.program->name;
  row.family = job.program->family;
  row.order = job.order;
  row.source = hardware_source;
  row.working_set_bytes = working_set_bytes(job.program->name, job.order);
  auto whole = hardware_run(*job.program, job.order, options);
  auto start_up = hardware_run(*job.program, 0, options);
  for (auto* run : {&whole, &start_up}) {
    if (auto* error = std::get_if<std::string>(run)) {
      row.verdict = Verdict::failed;
      row.reason = std::move(*error);
      return row;
    }
  }
  for (const CounterValue& value :
       counts_less_start_up(std::get<std::vector<CounterValue>>(whole), std::get<std::vector<CounterValue>>(start_up))) {
    row.counts.push_back({std::string(counter_name(value.event)), value.count});
  }
  return row;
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
  return ProgramSource{*beside, level,
                       "counted in place of the programs of " + counted.folder.string() +
                           ", whose instructions the simulator cannot decode",
                       true};
}

std::string geometry_text(const CacheGeometry& cache) {
  return fmt::format("{} KiB {}-way {} B lines", cache.size_bytes / 1024, cache.ways, cache.line_bytes);
}

// "D1 32 KiB 8-way 64 B lines", with what the machine has where that differs.
std::string level_text(std::string_view name, const CacheGeometry& machine, const CacheGeometry& simulated) {
  std::string text = std::string(name) + " " + geometry_text(simulated);
  return machine == simulated ? text : text + " (the machine's: " + geometry_text(machine) + ")";
}

std::string caches_text(const CounterResults& results) {
  return level_text("I1", results.machine_caches.i1, results.simulated_caches.i1) + ", " +
         level_text("D1", results.machine_caches.d1, results.simulated_caches.d1) + ", " +
         level_text(fmt::format("LL (L{})", results.last_level), results.machine_caches.ll,
                    results.simulated_caches.ll);
}

void save(const CounterResults& results, const fs::path& folder) {
  write_whole_file(folder / report::counters_json_name, report::counters_json_text(results));
  write_whole_file(folder / report::counters_csv_name, report::counters_csv_text(results));
}

// A termination signal ended the simulations that were running and let no
// more start: the rows left without counts are marked, the rest kept.
int interrupted(CounterResults& results, const fs::path& folder, int signal_number) {
  for (CounterRow& row : results.rows) {
    if (row.counts.empty()) {
      row.verdict = Verdict::interrupted;
      row.reason = "interrupted by signal " + std::to_string(signal_number);
    }
  }
  results.completion = Completion::interrupted;
  save(results, folder);
  diagnose("interrupted; the rows counted so far are in " + (folder / report::counters_json_name).string());
  return status_for_signal(signal_number);
}

int print_results(const CounterResults& results, const CountersOptions& options, const fs::path& folder) {
  const std::string summary = build_summary(results.build, results.machine);
  report::print_build(std::cout, results.build, results.machine);
  std::cout << "Counted programs: " << one_safe_line(results.bin_dir) << '\n'
            << "Simulated caches: " << caches_text(results) << '\n'
            << "Start-up: " << start_up_method << '\n'
            << "Hardware counters: " << results.hardware << "\n\n";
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
  const auto valgrind = find_in_path("valgrind");
  if (!valgrind) {
    diagnose("valgrind is not installed, and the counts are its simulation (install it with: apt-get install valgrind)");
    return status_error;
  }
  const Machine machine = read_machine();
  auto caches = choose_caches(machine.caches);
  if (const auto* error = std::get_if<std::string>(&caches)) {
    diagnose(*error);
    return status_error;
  }
  const CacheChoice& choice = std::get<CacheChoice>(caches);
  auto source = counted_source(options.selection);
  if (const auto* error = std::get_if<std::string>(&source)) {
    diagnose(*error);
    return status_error;
  }
  ProgramSource counted = std::get<ProgramSource>(std::move(source));

  CounterResults results;
  results.build = build_facts();
  results.machine = machine;
  results.date = utc_now();
  results.orders = options.selection.orders ? "list" : std::string(name_of(options.size));
  results.timeout_seconds = std::chrono::duration<double>(options.selection.timeout).count();
  results.workers = options.workers;
  results.machine_caches = choice.machine;
  results.simulated_caches = choice.simulated;
  results.last_level = choice.last_level;
  results.hardware = hardware_counters_unavailable().value_or(std::string(counted_in_hardware));
  const fs::path folder = output_folder_of(options.output, results.build, options.selection);
  try {
    clear_output_folder(folder, report::counters_files);
    const SimulationSetup setup{*valgrind, choice.simulated, options.selection.timeout};
    Progress progress(stderr);
    const auto count_from = [&](const ProgramSource& programs) {
      std::vector<CountedRow> rows = count_jobs(jobs, setup, programs.folder, options.workers,
                                                [&](const CountedRow& row, std::size_t done, std::size_t total) {
                                                  progress.show(fmt::format("[{}/{}] {} {} {}", done, total,
                                                                            row.job.program->name, row.job.order,
                                                                            outcome_word(row)),
                                                                static_cast<double>(done) /
                                                                    static_cast<double>(total));
                                                });
      progress.finish();
      return rows;
    };
    std::vector<CountedRow> counted_rows = count_from(counted);
    if (auto instead = decodable_instead(counted_rows, counted); instead && termination_signal() == 0) {
      counted = std::move(*instead);
      counted_rows = count_from(counted);
    }
    record_target(results.build, counted.target, counted.choice);
    results.bin_dir = counted.folder.string();
    std::ranges::transform(counted_rows, std::back_inserter(results.rows), row_of);
    if (const int signal_number = termination_signal(); signal_number != 0) {
      return interrupted(results, folder, signal_number);
    }
    // One at a time, with the machine to itself.
    if (results.hardware == counted_in_hardware) {
      for (std::size_t index = 0; index < jobs.size(); ++index) {
        progress.show(fmt::format("[{}/{}] {} {}, hardware counters", index + 1, jobs.size(),
                                  jobs[index].program->name, jobs[index].order),
                      static_cast<double>(index + 1) / static_cast<double>(jobs.size()));
        results.rows.push_back(hardware_row(jobs[index], options));
      }
      progress.finish();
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
