#include "driver/commands/compare_run.hpp"

#include "driver/base/files.hpp"
#include "driver/base/outcome.hpp"
#include "driver/commands/compare.hpp"
#include "driver/commands/compiler_builds.hpp"
#include "driver/commands/run_output.hpp"
#include "driver/measures/machine.hpp"
#include "driver/measures/seeded.hpp"
#include "driver/model/comparison.hpp"
#include "driver/model/paired_builds.hpp"
#include "driver/model/paired_views.hpp"
#include "driver/model/provenance.hpp"
#include "driver/process/process.hpp"
#include "driver/process/termination.hpp"
#include "driver/report/comparison.hpp"
#include "driver/report/console.hpp"
#include "driver/report/written_files.hpp"
#include "driver/runner/timed_rows.hpp"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <span>
#include <system_error>

namespace loopwalk {

namespace fs = std::filesystem;

namespace {

// At least fewest_pairs_per_row; more rows and builds ask more of each
// row's test (Holm's adjustment goes over all of them), so more pairs where
// a row's real change needs them to be marked.
int fewest_pairs(const std::vector<Job>& jobs, std::size_t builds) {
  const auto kernel_rows = static_cast<std::size_t>(
      std::ranges::count_if(jobs, [](const Job& job) { return job.order.value_or(1) != 0; }));
  return std::max(fewest_pairs_per_row,
                  stats::fewest_pairs_for(kernel_rows * (builds - 1), ComparisonSettings{}.significance));
}

// What a build's own driver, when there is one beside its programs, says
// of its build; else what the builds command recorded of it; else empty.
std::string version_beside(const fs::path& bin_dir) {
  const fs::path driver = bin_dir / "loopwalk";
  std::error_code error;
  if (!fs::is_regular_file(driver, error)) {
    std::ifstream provenance(bin_dir / provenance_file_name);
    return {std::istreambuf_iterator<char>(provenance), std::istreambuf_iterator<char>()};
  }
  ProcessOptions options;
  options.arguments = {"--version"};
  options.timeout = std::chrono::seconds(10);
  const ProcessResult run = run_process(driver, options);
  return run.exited && run.exit_status == 0 ? run.out : std::string();
}

// Fills in everything about a build except its rows, which save adds.
PairedBuild build_from(const fs::path& bin_dir, const std::vector<Job>& jobs) {
  PairedBuild build;
  build.bin_dir = fs::absolute(bin_dir).lexically_normal().string();
  build.version = version_beside(bin_dir);
  for (const Job& job : jobs) {
    const std::string name(job.program->name);
    // A program can have several jobs but is listed once: orders 100 and 500 of one program give a
    // single entry.
    if (std::ranges::find(build.programs, name, &ProgramFile::name) != build.programs.end()) {
      continue;
    }
    std::error_code error;
    const std::uintmax_t bytes = fs::file_size(bin_dir / name, error);
    // On failure file_size returns the largest value of its type, so 0 is recorded in its place.
    build.programs.push_back({name, error ? 0 : bytes, content_fingerprint(bin_dir / name)});
  }
  return build;
}

stats::StoppingRule pair_stopping(const std::vector<Job>& jobs, std::size_t builds) {
  stats::StoppingRule rule;
  rule.min_runs = fewest_pairs(jobs, builds);
  return rule;
}

PairedBuilds paired_builds_for(const CompareRunOptions& options, const std::vector<Job>& jobs) {
  PairedBuilds builds;
  builds.driver = build_facts();
  builds.machine = read_machine();
  builds.date = utc_now();
  const stats::StoppingRule stopping = pair_stopping(jobs, options.bin_dirs.size());
  builds.settings = recorded_settings({.size = options.orders ? std::nullopt : std::optional(options.size),
                                       .stopping = stopping,
                                       .timeout = options.timeout,
                                       .bin_dir = "",
                                       .seed = options.seed.value_or(fresh_seed()),
                                       .pinned_cpu = options.pin_cpu});
  for (const fs::path& bin_dir : options.bin_dirs) {
    builds.list.push_back(build_from(bin_dir, jobs));
  }
  return builds;
}

// Each job's rows, the base build's then the others' in the order given,
// and each other build's row paired with the base's. The rounds shuffle the
// units, so the builds of a row run in a fresh order every round.
struct PairedRuns {
  std::vector<RowRun> runs;
  std::vector<RoundUnit> units;
};

PairedRuns paired_runs(const std::vector<Job>& jobs, const CompareRunOptions& options) {
  PairedRuns paired;
  for (const Job& job : jobs) {
    const std::size_t base = paired.runs.size();
    for (const fs::path& bin_dir : options.bin_dirs) {
      if (paired.runs.size() > base) {
        paired.units.push_back({paired.runs.size(), base});
      }
      paired.runs.push_back(start_row(job, bin_dir));
    }
  }
  return paired;
}

// Replaces the file with the rows every build has run so far.
void save(const std::vector<RowRun>& runs, PairedBuilds& builds, const fs::path& folder) {
  const std::size_t count = builds.list.size();
  for (PairedBuild& build : builds.list) {
    build.rows.clear();
  }
  for (std::size_t first = 0; first + count <= runs.size(); first += count) {
    const auto job_runs = std::span(runs).subspan(first, count);
    if (std::ranges::all_of(job_runs, &RowRun::started)) {
      for (std::size_t build = 0; build < count; ++build) {
        builds.list[build].rows.push_back(job_runs[build].row);
      }
    }
  }
  write_whole_file(folder / report::paired_builds_file_name, json_fields::document(nlohmann::ordered_json(builds)));
}

// The folder of a build's programs, or the diagnostic when it is none: not
// a folder, or one without a program the run would run, which would only
// fail every row of that build after the whole run.
std::optional<std::string> folder_fault(const fs::path& bin_dir, const std::vector<Job>& jobs) {
  std::error_code error;
  if (!fs::is_directory(bin_dir, error)) {
    return "--run: " + bin_dir.string() + " is not a folder of programs";
  }
  for (const Job& job : jobs) {
    if (!fs::is_regular_file(bin_dir / job.program->name, error)) {
      return "--run: " + bin_dir.string() + " holds no program " + std::string(job.program->name) +
             ", so it is not a folder of the programs to run";
    }
  }
  return std::nullopt;
}

// Times the pairs into `builds`, saving them after every round and once
// they are complete or interrupted. Returns the termination signal that
// stopped them, or 0; throws FileError.
int time_pairs(const std::vector<Job>& jobs, const CompareRunOptions& options, PairedBuilds& builds,
               const fs::path& folder) {
  PairedRuns paired = paired_runs(jobs, options);
  const TimingSettings settings{.bin_dir = {},
                                .timeout = options.timeout,
                                .stopping = pair_stopping(jobs, options.bin_dirs.size()),
                                .seed = builds.settings.seed};
  const TimedRows timed = time_units(std::move(paired.runs), paired.units, settings,
                                     [&](const std::vector<RowRun>& runs) { save(runs, builds, folder); });
  builds.completion = timed.signal != 0 ? Completion::interrupted : Completion::complete;
  save(timed.runs, builds, folder);
  return timed.signal;
}

// The builds' comparison on standard output, and its plot when asked for;
// returns the exit status.
int print_comparison(const PairedBuilds& builds, const CompareRunOptions& options, const fs::path& folder) {
  const Comparison comparison = compare_pairs(builds, comparison_settings(options.threshold_percent));
  report::write_comparison(std::cout, comparison, options.format);
  const fs::path file = folder / report::paired_builds_file_name;
  if (options.format == report::ComparisonFormat::table) {
    std::cout << '\n';
    report::print_written(std::cout, std::vector<fs::path>{file});
  }
  if (options.plot && !plot_comparison(comparison, views_of(builds, file.string()), *options.plot)) {
    return status_error;
  }
  return paired_status(options.threshold_percent, builds, comparison);
}


// The builds of the list, made first, then the folders named.
std::variant<std::vector<fs::path>, std::string> folders_to_time(const CompareRunOptions& options) {
  if (options.builds.compilers.empty()) {
    return options.bin_dirs;
  }
  auto folders = make_builds(options.builds);
  if (auto* built = std::get_if<std::vector<fs::path>>(&folders)) {
    built->insert(built->end(), options.bin_dirs.begin(), options.bin_dirs.end());
  }
  return folders;
}

int time_builds(const CompareRunOptions& options) {
  const Plan plan = plan_jobs(options.programs, options.orders,
                              [&](const ProgramInfo& program) { return orders_for(options.size, program); });
  for (const std::string& note : plan.notes) {
    diagnose(note);
  }
  if (plan.jobs.empty()) {
    diagnose("nothing to run: no selected program takes any of the orders");
    return status_error;
  }
  for (const fs::path& bin_dir : options.bin_dirs) {
    if (const auto fault = folder_fault(bin_dir, plan.jobs)) {
      diagnose(*fault);
      return status_error;
    }
  }
  if (options.pin_cpu) {
    if (const auto failure = pin_to(*options.pin_cpu)) {
      diagnose(*failure);
      return status_error;
    }
  }
  const std::vector<Job> jobs = with_startup_jobs(plan.jobs);
  PairedBuilds builds = paired_builds_for(options, jobs);
  const fs::path folder = options.output.value_or(fs::path(results_root) / paired_builds_folder);
  try {
    clear_output_folder(folder, report::paired_builds_files);
    if (const int signal_number = time_pairs(jobs, options, builds, folder); signal_number != 0) {
      diagnose("interrupted; the pairs run so far are in " + (folder / report::paired_builds_file_name).string());
      return status_for_signal(signal_number);
    }
  } catch (const FileError& error) {
    diagnose(error.what());
    return status_error;
  }
  return print_comparison(builds, options, folder);
}

} // namespace

int compare_run_command(const CompareRunOptions& options) {
  auto folders = folders_to_time(options);
  if (const auto* fault = std::get_if<std::string>(&folders)) {
    diagnose(*fault);
    return status_error;
  }
  CompareRunOptions timed = options;
  timed.bin_dirs = std::get<std::vector<fs::path>>(std::move(folders));
  return time_builds(timed);
}

} // namespace loopwalk
