#include "driver/runner/timed_rows.hpp"

#include "driver/base/progress.hpp"
#include "driver/base/text.hpp"
#include "driver/measures/rounds.hpp"
#include "driver/model/results.hpp"
#include "driver/process/termination.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <numeric>
#include <optional>

namespace loopwalk {

namespace {

std::string job_label(const Job& job) {
  return std::string(job.program->name) + (job.order ? " " + std::to_string(*job.order) : "");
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
// counted runs do not pay for loading it. False when a signal stopped it.
bool warm_up(std::vector<RowRun>& runs, const TimingSettings& settings, Progress& progress) {
  std::vector<const ProgramInfo*> warmed;
  for (RowRun& run : runs) {
    if (std::ranges::find(warmed, run.job.program) != warmed.end()) {
      continue;
    }
    warmed.push_back(run.job.program);
    progress.show("warm-up: " + job_label(run.job));
    run_once(run, settings.bin_dir, settings.timeout, false);
    if (run.row.verdict == Verdict::interrupted) {
      return false;
    }
  }
  return true;
}

// The most the rows still going can take, from each one's median so far and
// the runs its stopping rule may still give it; none before every such row
// has a run.
std::optional<double> most_time_left(const std::vector<RowRun>& runs, const stats::StoppingRule& rule) {
  double total = 0;
  for (const RowRun& run : runs) {
    if (run.done) {
      continue;
    }
    const std::vector<double> wall = wall_seconds_of(run.row);
    if (wall.empty()) {
      return std::nullopt;
    }
    const double median = stats::median(wall);
    const double counted = std::accumulate(wall.begin(), wall.end(), 0.0);
    const auto runs_so_far = static_cast<double>(wall.size());
    double most = (rule.max_runs - runs_so_far) * median;
    if (rule.time_budget) {
      most = std::min(most, std::max(*rule.time_budget - counted, 0.0) + median);
    }
    total += std::max(most, (rule.min_runs - runs_so_far) * median);
  }
  return total;
}

// "round 3 of at most 30: 12 of 47 rows done, at most 1 min 20 s left".
std::string round_text(const std::vector<RowRun>& runs, const stats::StoppingRule& rule, int round) {
  const auto done = std::ranges::count_if(runs, [](const RowRun& run) { return run.done; });
  std::string text = fmt::format("round {} of at most {}: {} of {} rows done", round + 1, rule.max_runs, done,
                                 runs.size());
  if (const std::optional<double> left = most_time_left(runs, rule)) {
    text += ", at most " +
            elapsed_text(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                std::chrono::duration<double>(*left))) +
            " left";
  }
  return text;
}

// The rounds after the warm-up; false when a signal stopped them.
bool run_rounds(std::vector<RowRun>& runs, const TimingSettings& settings, const RoundObserver& after_round,
                Progress& progress) {
  const int rounds = settings.stopping.max_runs;
  const auto order = interleaved_rounds(runs.size(), rounds, settings.seed);
  for (int round = 0; round < rounds; ++round) {
    if (std::ranges::all_of(runs, [](const RowRun& run) { return run.done; })) {
      break;
    }
    const std::string status = round_text(runs, settings.stopping, round);
    progress.show(status);
    for (const std::size_t index : order[static_cast<std::size_t>(round)]) {
      RowRun& run = runs[index];
      if (run.done) {
        continue;
      }
      if (progress.on_terminal()) {
        progress.show(status + " - " + job_label(run.job));
      }
      if (run_once(run, settings.bin_dir, settings.timeout, true)) {
        apply_stopping_rule(run, settings.stopping);
      } else if (run.row.verdict == Verdict::interrupted) {
        return false;
      }
    }
    after_round(runs);
  }
  return true;
}

// A signal leaves the rows it stopped short with the runs they had, marked
// as such: they were never measured to the end, so they have no figures.
void mark_unfinished(std::vector<RowRun>& runs, int signal_number) {
  for (RowRun& run : runs) {
    if (run.started && !run.done && run.row.passed()) {
      run.row.verdict = Verdict::interrupted;
      run.row.reason = fmt::format("unfinished: interrupted by signal {} after {} counted runs",
                                   signal_text(signal_number), run.row.samples.size());
    }
  }
}

} // namespace

TimedRows time_rows(const std::vector<Job>& jobs, const TimingSettings& settings, const RoundObserver& after_round) {
  TimedRows timed;
  timed.runs.reserve(jobs.size());
  for (const Job& job : jobs) {
    timed.runs.push_back(start_row(job));
  }
  Progress progress(stderr);
  if (!warm_up(timed.runs, settings, progress) || !run_rounds(timed.runs, settings, after_round, progress)) {
    timed.signal = termination_signal();
    mark_unfinished(timed.runs, timed.signal);
  }
  return timed;
}

} // namespace loopwalk
