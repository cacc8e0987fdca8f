/*
 * Runs one program for a row and decides whether the run counts. start_row prepares the row and
 * its expected output, run_once runs it and may add a sample, and check_once does a single run
 * without keeping a sample. Both judge through judged, which asks for an interruption first and
 * then for a fault, and writes the verdict into the row. fault_of is also used by the other
 * runners, which pass their own expected output.
 */
#include "driver/runner/run.hpp"

#include "driver/base/text.hpp"
#include "driver/process/termination.hpp"

#include <fmt/format.h>

namespace loopwalk {

namespace {

// How much of a program's output or diagnostic a row keeps: a record is a
// line of a few dozen bytes, so more than this is a broken program.
constexpr std::size_t kept_output_bytes = 256;
// Applied after the diagnostic has been cut to its first line.
constexpr std::size_t kept_diagnostic_bytes = 200;

// The program's standard output as a row keeps it.
std::string kept_output(const ProcessResult& run) {
  return escaped(bounded(run.out, kept_output_bytes, run.out_bytes_total));
}

// The first line of its standard error, as a reason quotes it.
std::string kept_diagnostic(const ProcessResult& run) {
  const std::string_view line = first_line(run.err);
  return escaped(bounded(line, kept_diagnostic_bytes, line.size()));
}

} // namespace

std::string input_for(const Job& job) {
  // A job without an order gets empty input; order 64 gives "64" and a newline.
  return job.order ? std::to_string(*job.order) + "\n" : std::string{};
}

// The first test that matches gives the reason, so the order matters: causes that stop a run come
// before its exit status, and its output is compared last.
std::optional<std::string> fault_of(const ProcessResult& run, std::string_view expected,
                                    std::chrono::milliseconds timeout) {
  if (run.launch_failed) {
    // Thrown, not returned, so that it ends the caller's work instead of failing one row.
    throw LaunchError("cannot run the programs: " + escaped(run.start_error));
  }
  if (!run.started) {
    return escaped(run.start_error);
  }
  // Comes before the signal test, as a run killed for its time would otherwise read as a crash. A
  // timeout of 1500 ms is printed as 1.5 s.
  if (run.timed_out) {
    return fmt::format("timed out: still running after {:g} s",
                       std::chrono::duration<double>(timeout).count());
  }
  if (run.signal != 0) {
    return "crashed: killed by signal " + signal_text(run.signal);
  }
  if (!run.exited || run.exit_status != 0) {
    std::string reason = "exit status " + std::to_string(run.exit_status);
    if (!run.err.empty()) {
      reason += ": " + kept_diagnostic(run);
    }
    return reason;
  }
  // Even with exit status 0, anything on standard error fails the run.
  if (!run.err.empty()) {
    return "wrote to standard error: \"" + kept_diagnostic(run) + '"';
  }
  // An exact comparison, trailing newline included. A caller that passes run.out itself as
  // expected switches this test off.
  if (run.out != expected) {
    return "wrong record: printed \"" + kept_output(run) + "\", expected " + quoted(expected);
  }
  return std::nullopt;
}

// Zero means not interrupted, so callers can test the result directly.
int interruption_of(const ProcessResult& run) { return run.interrupted ? termination_signal() : 0; }

namespace {

ProcessResult run_job(const Job& job, const std::filesystem::path& bin_dir, std::chrono::milliseconds timeout,
                      std::vector<std::string> environment = {}) {
  ProcessOptions options;
  options.input = input_for(job);
  options.timeout = timeout;
  options.environment = std::move(environment);
  return run_process(bin_dir / job.program->name, options);
}

// Marks the row by what the run did; false when the row ends here.
bool judged(Row& row, const ProcessResult& run, const std::string& expected,
            std::chrono::milliseconds timeout, const std::string& run_label) {
  // Kept before judging, so a failed or interrupted row still shows what was printed.
  row.output = kept_output(run);
  if (const int signal_number = interruption_of(run); signal_number != 0) {
    row.verdict = Verdict::interrupted;
    row.reason = run_label + "interrupted by signal " + signal_text(signal_number);
    return false;
  }
  if (const auto fault = fault_of(run, expected, timeout)) {
    row.verdict = Verdict::failed;
    row.reason = run_label + *fault;
    return false;
  }
  return true;
}

} // namespace

RowRun start_row(const Job& job, const std::filesystem::path& bin_dir) {
  // The folder is given twice: the build's own, and the one runs start from, which
  // BlockSetup::draw may later point at a copy. A job without an order expects the output for 0.
  RowRun start{job, bin_dir, bin_dir, {}, expected_output(*job.program, job.order.value_or(0)), {}, false, false};
  start.row.program = job.program->name;
  start.row.family = job.program->family;
  start.row.order = job.order;
  // The row's copy is escaped for display; the comparison uses the raw start.expected.
  start.row.expected = escaped(start.expected);
  return start;
}

std::optional<Sample> run_once(RowRun& run, std::chrono::milliseconds timeout, RunUse use) {
  const ProcessResult result = run_job(run.job, run.runs_from, timeout, run.environment);
  run.started = true;
  // Counted runs are numbered from the samples already kept: after three, a failure is labelled
  // "run 4: ".
  const std::string label = use == RunUse::warm_up ? std::string("warm-up: ")
                            : use == RunUse::counted
                                ? "run " + std::to_string(run.row.samples.size() + 1) + ": "
                                : std::string("paired run: ");
  if (!judged(run.row, result, run.expected, timeout, label)) {
    // A failed warm-up or paired run ends the row just as a counted one does.
    run.done = true;
    return std::nullopt;
  }
  const Sample sample{result.wall_seconds, result.user_seconds, result.system_seconds, result.peak_rss_kib};
  // Warm-up and paired samples go back to the caller but stay out of the row, so they do not shift
  // the numbering above.
  if (use == RunUse::counted) {
    run.row.samples.push_back(sample);
  }
  return sample;
}

Row check_once(const Job& job, const std::filesystem::path& bin_dir,
               std::chrono::milliseconds timeout) {
  RowRun start = start_row(job, bin_dir);
  // The returned bool is not needed here, since the verdict and reason are already in the row.
  judged(start.row, run_job(job, start.bin_dir, timeout), start.expected, timeout, "");
  return std::move(start.row);
}

} // namespace loopwalk
