/*
 * Counts each row's kernel by simulating its program twice, at n = 0 and at the row's order, and
 * subtracting. count_jobs runs two parallel passes: the first fills a map with one start-up result
 * per distinct program, the second reads that map while it fills the rows, so the first must be
 * over before the second begins. A failed run travels as a RunFault in place of counts and ends up
 * in its row, which leaves the other rows unaffected. counter_row then turns a finished row into
 * the form the results hold.
 */
#include "driver/runner/count_run.hpp"

#include "driver/process/worker_pool.hpp"
#include "driver/programs/footprint.hpp"
#include "driver/programs/work_checks.hpp"
#include "driver/runner/run.hpp"

#include <algorithm>
#include <map>
#include <mutex>
#include <numeric>

namespace loopwalk {

namespace {

// Why a simulated run gave no counts: the run, its record or its totals, or
// an instruction the simulator cannot decode.
struct RunFault {
  std::string reason;
  std::optional<std::string> undecodable;
};

using CheckedRun = std::variant<SimulatedCounts, RunFault>;

// A simulated run judged like a timed one: its counts, or its fault.
CheckedRun checked_run(const SimulationSetup& setup, const std::filesystem::path& bin_dir,
                       const ProgramInfo& program, std::int32_t n) {
  SimulatedRun run = simulate_run(setup, bin_dir / program.name, n);
  const std::string at = "at n = " + std::to_string(n) + ", ";
  // Tested before the general fault, so that the row names the instruction and carries it in
  // undecodable as well, whatever the process reported on ending.
  if (run.undecodable) {
    return RunFault{at + "the simulator cannot decode " + *run.undecodable, run.undecodable};
  }
  if (auto fault = fault_of(run.process, expected_output(program, n), setup.timeout)) {
    return RunFault{at + *fault, std::nullopt};
  }
  if (!run.counts) {
    return RunFault{std::move(run.no_counts), std::nullopt};
  }
  return *run.counts;
}

void mark_failed(CountedRow& row, const RunFault& fault) {
  row.fault = fault.reason;
  row.undecodable = fault.undecodable;
}

// The row's kernel counts, its run less its program's start-up, checked
// against the program's stated work.
CountedRow counted_row(const CountJob& job, const CheckedRun& start_up, const SimulationSetup& setup,
                       const std::filesystem::path& bin_dir) {
  CountedRow row{job, std::nullopt, {}, std::nullopt, std::nullopt};
  // A start-up that failed fails each row of its program without a second simulation, as there
  // would be nothing to subtract.
  if (const auto* fault = std::get_if<RunFault>(&start_up)) {
    mark_failed(row, *fault);
    return row;
  }
  const CheckedRun counts = checked_run(setup, bin_dir, *job.program, job.order);
  if (const auto* fault = std::get_if<RunFault>(&counts)) {
    mark_failed(row, *fault);
    return row;
  }
  row.kernel = std::get<SimulatedCounts>(counts) - std::get<SimulatedCounts>(start_up);
  if (const WorkCheck* check = find_work_check(job.program->work_check)) {
    row.broken_work = check->violation(*row.kernel, job.order);
  }
  return row;
}

// The first factor is widened so that the whole product is 64-bit: order 2000 gives 8,000,000,000,
// which 32 bits cannot hold.
std::int64_t steps_of(const CountJob& job) { return std::int64_t{job.order} * job.order * job.order; }

} // namespace

std::vector<CountedRow> count_jobs(std::span<const CountJob> jobs, const SimulationSetup& setup,
                                   const std::filesystem::path& bin_dir, unsigned workers,
                                   const CountObserver& observe) {
  // Start-up first, once per program, then the rows, the longest first so
  // that the workers finish together.
  std::map<const ProgramInfo*, CheckedRun> start_ups;
  for (const CountJob& job : jobs) {
    // Each key gets a placeholder here, and a program named by several jobs keeps one entry. The
    // workers below then assign to existing, distinct entries and never change the map's shape, so
    // they need no lock.
    start_ups.emplace(job.program, RunFault{});
  }
  std::vector<const ProgramInfo*> programs;
  programs.reserve(start_ups.size());
  for (const auto& [program, counts] : start_ups) {
    programs.push_back(program);
  }
  std::vector<std::size_t> program_order(programs.size());
  std::iota(program_order.begin(), program_order.end(), 0);
  in_parallel(program_order, workers, [&](std::size_t index) {
    start_ups.at(programs[index]) = checked_run(setup, bin_dir, *programs[index], 0);
  });

  // Sized in advance so that each worker writes its own slot and the result keeps the jobs' order,
  // whatever order they finish in.
  std::vector<CountedRow> rows(jobs.size());
  std::vector<std::size_t> row_order(jobs.size());
  std::iota(row_order.begin(), row_order.end(), 0);
  // Sorts indices, not jobs: orders 100, 300, 200 are taken as indices 1, 2, 0. Rows of equal work
  // keep the order of the jobs.
  std::ranges::stable_sort(row_order, std::greater<>(), [&](std::size_t index) { return steps_of(jobs[index]); });
  std::mutex observing;
  std::size_t done = 0;
  in_parallel(row_order, workers, [&](std::size_t index) {
    rows[index] = counted_row(jobs[index], start_ups.at(jobs[index].program), setup, bin_dir);
    // The lock covers the increment as well as the call, so the observer sees done rise by one
    // each time. A slow observer holds up the other workers as they finish.
    const std::scoped_lock lock(observing);
    observe(rows[index], ++done, rows.size());
  });
  return rows;
}

CounterRow counter_row(const CountedRow& counted) {
  const ProgramInfo& program = *counted.job.program;
  CounterRow row;
  row.program = program.name;
  row.family = program.family;
  row.order = counted.job.order;
  row.source = simulated_source;
  row.work_check = program.work_check;
  row.working_set_bytes = working_set_bytes(program.name, counted.job.order);
  // Counts that break the stated work are still handed on beside the failed verdict; a row whose
  // run failed has none.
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

} // namespace loopwalk
