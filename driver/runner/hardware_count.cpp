/*
 * Estimates a kernel's hardware counts from two runs of its program, one at the order and one at n
 * = 0, made one after the other. Each run opens its counters from a hook called before the child's
 * exec and reads them after run_process has returned. Either run's error becomes the row's reason.
 */
#include "driver/runner/hardware_count.hpp"

#include "driver/process/process.hpp"
#include "driver/programs/footprint.hpp"
#include "driver/runner/perf_counters.hpp"
#include "driver/runner/run.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace loopwalk {

namespace {

// One run with the machine's counters on the program's own process, from its
// exec to its end: the counts, or the run's fault.
std::variant<std::vector<CounterValue>, std::string> hardware_run(const ProgramInfo& program, std::int32_t n,
                                                                  const std::filesystem::path& bin_dir,
                                                                  std::chrono::milliseconds timeout) {
  std::optional<ProcessCounters> counters;
  std::string refusal;
  ProcessOptions process;
  process.input = std::to_string(n) + "\n";
  process.timeout = timeout;
  // The hook can return nothing, so a refusal is kept aside and the program still runs. It writes
  // to locals by reference, which is sound because they outlive the run_process call.
  process.before_exec = [&](pid_t pid) {
    auto opened = ProcessCounters::open(pid, hardware_events);
    if (auto* error = std::get_if<std::string>(&opened)) {
      refusal = std::move(*error);
    } else {
      counters.emplace(std::get<ProcessCounters>(std::move(opened)));
    }
  };
  const ProcessResult run = run_process(bin_dir / program.name, process);
  // The run is judged before the refusal is looked at, so a crash or wrong record is reported even
  // where counters could not be opened.
  if (auto fault = fault_of(run, expected_output(program, n), timeout)) {
    return "at n = " + std::to_string(n) + ", " + *fault;
  }
  if (!counters) {
    return refusal;
  }
  return counters->read();
}

} // namespace

CounterRow hardware_row(const CountJob& job, const std::filesystem::path& bin_dir, std::chrono::milliseconds timeout) {
  CounterRow row;
  row.program = job.program->name;
  row.family = job.program->family;
  row.order = job.order;
  row.source = hardware_source;
  row.working_set_bytes = working_set_bytes(job.program->name, job.order);
  auto whole = hardware_run(*job.program, job.order, bin_dir, timeout);
  auto start_up = hardware_run(*job.program, 0, bin_dir, timeout);
  // The run at the order comes first, so its error is the one given when both failed.
  for (auto* run : {&whole, &start_up}) {
    if (auto* error = std::get_if<std::string>(run)) {
      row.verdict = Verdict::failed;
      row.reason = std::move(*error);
      return row;
    }
  }
  // Both runs opened the same hardware_events, so their values pair up by position: 5,000,000
  // instructions less 400,000 at start-up leaves 4,600,000.
  for (const CounterValue& value :
       counts_less_start_up(std::get<std::vector<CounterValue>>(whole), std::get<std::vector<CounterValue>>(start_up))) {
    row.counts.push_back({std::string(counter_name(value.event)), value.count});
  }
  return row;
}

} // namespace loopwalk
