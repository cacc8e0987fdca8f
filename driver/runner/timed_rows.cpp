#include "driver/runner/timed_rows.hpp"

#include "driver/base/progress.hpp"
#include "driver/base/text.hpp"
#include "driver/measures/rounds.hpp"
#include "driver/runner/block_setup.hpp"
#include "driver/model/results.hpp"
#include "driver/process/termination.hpp"
#include "driver/programs/catalog.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <numeric>
#include <optional>

namespace loopwalk {

namespace {

std::string job_label(const Job& job) {
  return std::string(job.program->name) + (job.order ? " " + std::to_string(*job.order) : "");
}

// At a block's end: whether the stopping rule ends the row.
void apply_stopping_rule(RowRun& run, const stats::StoppingRule& rule, bool in_pairs) {
  const stats::StopDecision decision = stop_decision(run.row, rule, in_pairs);
  if (decision.stop) {
    run.done = true;
    run.row.stopped = stats::describe(decision.reason);
  }
}

bool interrupted(const RowRun& run) { return run.row.verdict == Verdict::interrupted; }

// What each counted run of the row cost, in the order they ran: its wall
// time, and its baseline's beside it when it ran in a pair, since a row in
// pairs takes both runs of every pair it asks for.
std::vector<double> spent_seconds_of(const Row& row) {
  std::vector<double> spent = wall_seconds_of(row);
  for (const Pair& pair : row.pairs) {
    const auto round = static_cast<std::size_t>(pair.round);
    if (round < spent.size()) {
      spent[round] += pair.baseline.wall_seconds;
    }
  }
  return spent;
}

// One uncounted run of each program the block runs, from the block's copy,
// at its first job still going, so that the block's first counted runs do
// not pay for loading the fresh copy; shown when there is a progress line
// for it. False when a signal stopped it.
bool warm_up(std::vector<RowRun>& runs, const TimingSettings& settings, Progress* progress) {
  std::vector<std::filesystem::path> warmed;
  for (RowRun& run : runs) {
    const std::filesystem::path program = run.runs_from / run.job.program->name;
    if (run.done || std::ranges::find(warmed, program) != warmed.end()) {
      continue;
    }
    warmed.push_back(program);
    if (progress != nullptr) {
      progress->show("warm-up: " + job_label(run.job));
    }
    run_once(run, settings.timeout, RunUse::warm_up);
    if (interrupted(run)) {
      return false;
    }
  }
  return true;
}

// Every row whose family's baseline runs at its order goes in a pair with
// it, and that baseline only in pairs (alone once its partners have ended);
// the start-ups, which have no ratio, and the other rows alone.
std::vector<RoundUnit> units_of(const std::vector<RowRun>& runs) {
  std::vector<std::optional<std::size_t>> baseline_of_row(runs.size());
  std::vector<bool> partnered(runs.size(), false);
  for (std::size_t index = 0; index < runs.size(); ++index) {
    const Job& job = runs[index].job;
    const ProgramInfo* baseline = baseline_of(job.program->family);
    if (!job.order || *job.order == 0 || baseline == nullptr || baseline == job.program) {
      continue;
    }
    const auto found = std::ranges::find_if(
        runs, [&](const RowRun& other) { return other.job.program == baseline && other.job.order == job.order; });
    if (found != runs.end()) {
      const auto at = static_cast<std::size_t>(found - runs.begin());
      baseline_of_row[index] = at;
      partnered[at] = true;
    }
  }
  std::vector<RoundUnit> units;
  for (std::size_t index = 0; index < runs.size(); ++index) {
    if (!partnered[index]) {
      units.push_back({index, baseline_of_row[index]});
    }
  }
  return units;
}

// The rows of one round, each told whether it has run in it yet.
struct Round {
  std::vector<RowRun>& runs;
  std::vector<bool> ran;
  int number = 0;
};

// The row and its baseline one right after the other, the baseline first in
// even rounds; the baseline's run is its own row's sample when it is its
// first of the round and its row still goes. False when a signal stopped
// them.
bool run_pair(Round& round, const RoundUnit& unit, const TimingSettings& settings) {
  RowRun& program = round.runs[unit.row];
  RowRun& baseline = round.runs[*unit.baseline];
  const RunUse baseline_use = baseline.done || round.ran[*unit.baseline] ? RunUse::paired_only : RunUse::counted;
  Pair pair{round.number, round.number % 2 == 0, {}, {}};
  std::optional<Sample> baseline_run;
  std::optional<Sample> program_run;
  for (const bool baseline_turn : {pair.baseline_first, !pair.baseline_first}) {
    RowRun& run = baseline_turn ? baseline : program;
    (baseline_turn ? baseline_run : program_run) =
        run_once(run, settings.timeout, baseline_turn ? baseline_use : RunUse::counted);
    round.ran[baseline_turn ? *unit.baseline : unit.row] = true;
    if (interrupted(run)) {
      return false;
    }
  }
  if (baseline_run && program_run) {
    pair.baseline = *baseline_run;
    pair.program = *program_run;
    program.row.pairs.push_back(pair);
  }
  return true;
}

// The row alone, as a counted run; false when a signal stopped it.
bool run_alone(Round& round, std::size_t row, const TimingSettings& settings) {
  run_once(round.runs[row], settings.timeout, RunUse::counted);
  round.ran[row] = true;
  return !interrupted(round.runs[row]);
}

// The time the rows still going will take: an estimate and a bound.
struct TimeLeft {
  double expected = 0;
  double most = 0;
};

// From each row's runs so far: its median, the runs it is expected to get,
// and the most its stopping rule may still give it; none before every such
// row has a run. The time budget caps both.
std::optional<TimeLeft> time_left(const std::vector<RowRun>& runs, const stats::StoppingRule& rule) {
  TimeLeft total;
  for (const RowRun& run : runs) {
    if (run.done) {
      continue;
    }
    const std::vector<double> spent = spent_seconds_of(run.row);
    if (spent.empty()) {
      return std::nullopt;
    }
    const double median = stats::median(spent);
    const double counted = std::accumulate(spent.begin(), spent.end(), 0.0);
    const auto runs_so_far = static_cast<double>(spent.size());
    const auto within_budget = [&](double seconds) {
      return rule.time_budget ? std::min(seconds, std::max(*rule.time_budget - counted, 0.0) + median) : seconds;
    };
    const double fewest = std::max(rule.fewest_runs() - runs_so_far, 0.0) * median;
    total.expected += std::max(within_budget((expected_runs(run.row, rule) - runs_so_far) * median), fewest);
    total.most += std::max(within_budget((rule.max_runs - runs_so_far) * median), fewest);
  }
  return total;
}

std::string duration_text(double seconds) {
  return elapsed_text(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
      std::chrono::duration<double>(seconds)));
}

// "round 3 of at most 30: 12 of 47 rows done, about 40.0 s left (at most
// 1 min 20 s)".
std::string round_text(const std::vector<RowRun>& runs, const std::optional<TimeLeft>& left,
                       const stats::StoppingRule& rule, int round) {
  const auto done = std::ranges::count_if(runs, [](const RowRun& run) { return run.done; });
  std::string text = fmt::format("round {} of at most {}: {} of {} rows done", round + 1, rule.max_runs, done,
                                 runs.size());
  if (left) {
    text += ", about " + duration_text(left->expected) + " left (at most " + duration_text(left->most) + ")";
  }
  return text;
}

// The share of the run done: the time so far over that and the time expected
// to be left; none before there is an estimate.
std::optional<double> share_done(const std::optional<TimeLeft>& left, const Progress& progress) {
  if (!left) {
    return std::nullopt;
  }
  const double so_far = std::chrono::duration<double>(progress.elapsed()).count();
  return so_far + left->expected > 0 ? so_far / (so_far + left->expected) : 1.0;
}

// At a block's end, the stopping rule of every row still going: a row in
// pairs, while its baseline passes, by its ratio.
void end_block(std::vector<RowRun>& runs, const std::vector<RoundUnit>& units, const stats::StoppingRule& rule) {
  std::vector<bool> in_pairs(runs.size(), false);
  for (const RoundUnit& unit : units) {
    in_pairs[unit.row] = unit.baseline && runs[*unit.baseline].row.passed();
  }
  for (std::size_t row = 0; row < runs.size(); ++row) {
    if (!runs[row].done) {
      apply_stopping_rule(runs[row], rule, in_pairs[row]);
    }
  }
}

// One round: the units still going in the round's order, then the
// baselines whose partners have all ended; false when a signal stopped it.
bool run_round(Round& round, const std::vector<std::size_t>& order, const std::vector<RoundUnit>& units,
               const TimingSettings& settings, const std::string& status, Progress& progress) {
  std::vector<RowRun>& runs = round.runs;
  for (const std::size_t index : order) {
    const RoundUnit& unit = units[index];
    if (runs[unit.row].done) {
      continue;
    }
    if (progress.on_terminal()) {
      progress.show(status + " - " + job_label(runs[unit.row].job));
    }
    const bool paired = unit.baseline && runs[*unit.baseline].row.passed();
    if (!(paired ? run_pair(round, unit, settings) : run_alone(round, unit.row, settings))) {
      return false;
    }
  }
  for (std::size_t row = 0; row < runs.size(); ++row) {
    if (!runs[row].done && !round.ran[row] && !run_alone(round, row, settings)) {
      return false;
    }
  }
  return true;
}

// The rounds, in blocks that each draw their set-up afresh and warm what
// they drew, the first block's warm-up shown. False when a signal stopped
// them; throws FileError when a block's set-up cannot be made.
bool run_rounds(std::vector<RowRun>& runs, const std::vector<RoundUnit>& units, const TimingSettings& settings,
                const RoundObserver& after_round, Progress& progress) {
  const int rounds = settings.stopping.max_runs;
  const int rounds_per_block = settings.stopping.rounds_per_block;
  const auto order = interleaved_rounds(units.size(), rounds, settings.seed);
  BlockSetup setup(settings.seed);
  for (int number = 0; number < rounds; ++number) {
    if (std::ranges::all_of(runs, [](const RowRun& run) { return run.done; })) {
      break;
    }
    if (number % rounds_per_block == 0) {
      setup.draw(runs);
      const bool warmed = warm_up(runs, settings, number == 0 ? &progress : nullptr);
      if (number == 0) {
        progress.finish(); // the rounds are work of their own, whose first line is shown
      }
      if (!warmed) {
        return false;
      }
    }
    const std::optional<TimeLeft> left = time_left(runs, settings.stopping);
    const std::string status = round_text(runs, left, settings.stopping, number);
    progress.show(status, share_done(left, progress));
    Round round{runs, std::vector<bool>(runs.size(), false), number};
    if (!run_round(round, order[static_cast<std::size_t>(number)], units, settings, status, progress)) {
      return false;
    }
    if ((number + 1) % rounds_per_block == 0 || number + 1 == rounds) {
      end_block(runs, units, settings.stopping);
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

stats::StopDecision stop_decision(const Row& row, const stats::StoppingRule& rule, bool in_pairs) {
  const std::vector<double> wall = wall_seconds_of(row);
  if (wall.empty()) {
    return {};
  }
  const std::vector<double> spent = spent_seconds_of(row);
  const double counted = std::accumulate(spent.begin(), spent.end(), 0.0);
  const double next_run = stats::median(spent);
  if (in_pairs && !row.pairs.empty()) {
    return stats::decide_stop_in_blocks(pair_ratios_by_block(row, rule.rounds_per_block), rule.aimed_at_ratios(),
                                        counted, next_run);
  }
  stats::StopDecision decision = stats::decide_stop(wall, rule, counted, next_run);
  // A row alone stops by its median, but not before the rows in pairs could.
  const auto blocks = (static_cast<int>(wall.size()) + rule.rounds_per_block - 1) / rule.rounds_per_block;
  if (decision.reason != stats::StopReason::max_runs && blocks < rule.min_blocks) {
    decision.stop = false;
    decision.reason = stats::StopReason::none;
  }
  return decision;
}

int expected_runs(const Row& row, const stats::StoppingRule& rule) {
  const bool in_pairs = !row.pairs.empty();
  const double target = in_pairs ? rule.ratio_precision : rule.precision;
  const auto runs_so_far = static_cast<double>(row.samples.size());
  double runs = rule.fewest_runs();
  if (const stats::StopDecision decision = stop_decision(row, rule, in_pairs); decision.relative_half_width) {
    // The interval narrows as one over the square root of the runs.
    const double over = *decision.relative_half_width / target;
    runs = std::ceil(runs_so_far * over * over);
  } else {
    const std::vector<double> values =
        in_pairs ? stats::values_of(row.pairs, &Pair::cpu_ratio) : wall_seconds_of(row);
    const std::optional<double> deviation = stats::standard_deviation(values);
    const double mean = stats::mean(values);
    if (deviation && mean > 0) {
      constexpr double median_half_width_per_deviation = 1.96 * 1.2533;
      const double over = median_half_width_per_deviation * *deviation / mean / target;
      runs = std::ceil(over * over);
    }
  }
  return static_cast<int>(
      std::clamp(runs, std::max<double>(runs_so_far + 1, rule.fewest_runs()), static_cast<double>(rule.max_runs)));
}

TimedRows time_rows(const std::vector<Job>& jobs, const TimingSettings& settings, const RoundObserver& after_round) {
  std::vector<RowRun> runs;
  runs.reserve(jobs.size());
  for (const Job& job : jobs) {
    runs.push_back(start_row(job, settings.bin_dir));
  }
  const std::vector<RoundUnit> units = units_of(runs);
  return time_units(std::move(runs), units, settings, after_round);
}

TimedRows time_units(std::vector<RowRun> runs, const std::vector<RoundUnit>& units,
                     const TimingSettings& settings, const RoundObserver& after_round) {
  TimedRows timed{std::move(runs), 0};
  Progress progress(stderr);
  if (!run_rounds(timed.runs, units, settings, after_round, progress)) {
    timed.signal = termination_signal();
    mark_unfinished(timed.runs, timed.signal);
  }
  return timed;
}

} // namespace loopwalk
