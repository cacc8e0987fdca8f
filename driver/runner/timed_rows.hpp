// Timing rows: interleaved rounds in which every row still going runs once,
// in blocks of rounds that each draw their set-up afresh (block_setup.hpp)
// and start with one uncounted warm-up run of each program as the block
// runs it, until each row's stopping rule ends it at a block's end or a
// termination signal stops them all. A row with a ratio to its family's
// baseline runs right next to that baseline, as a pair (results.hpp), and
// the pairs are shuffled with the other rows. The programs run from copies
// that the run removes when it ends, however it ends.
#pragma once

#include "driver/measures/stats.hpp"
#include "driver/programs/plan.hpp"
#include "driver/runner/run.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

namespace loopwalk {

struct TimingSettings {
  std::filesystem::path bin_dir;        // of the jobs given to time_rows
  std::chrono::milliseconds timeout{};  // per run
  stats::StoppingRule stopping;         // how many counted runs each row gets
  std::uint64_t seed = 0;               // of the rounds' order
};

// Whether the row's stopping rule ends it now, at a block's end. A row in
// pairs aims at its ratio to the baseline (its pairs' processor-time ratios
// by block, stats::decide_stop_in_blocks, to rule.ratio_precision), any
// other row at its median wall time, after as many blocks; the time budget
// counts the row's counted runs either way, each with its baseline's run
// when it ran in a pair.
stats::StopDecision stop_decision(const Row& row, const stats::StoppingRule& rule, bool in_pairs);

// The counted runs a row still going is expected to have in all, what the
// progress estimates the time left from. Once its interval reaches its
// level, the runs so far times the square of the interval's width over the
// target; before, the runs at which the interval of a normal sample's
// median (1.96 x 1.2533 standard errors) would reach it at the spread seen
// so far. One more run at least, and within the rule's limits.
int expected_runs(const Row& row, const stats::StoppingRule& rule);

// Told after every round with the rows as they stand.
using RoundObserver = std::function<void(const std::vector<RowRun>& runs)>;

// The rows and the termination signal that stopped them, or 0 when every
// row ended.
struct TimedRows {
  std::vector<RowRun> runs;
  int signal = 0;
};

// Times the jobs' rows from settings.bin_dir, in the jobs' order, each row
// with a family ratio paired with its family's baseline. Throws FileError
// when the programs cannot be copied for a block.
TimedRows time_rows(const std::vector<Job>& jobs, const TimingSettings& settings, const RoundObserver& after_round);

// What runs as one in a round: a row alone, or a row right next to its
// baseline, the pair's order alternating from round to round. A baseline
// runs only in pairs while a partner of it still goes, then alone.
struct RoundUnit {
  std::size_t row = 0;
  std::optional<std::size_t> baseline;
};

// Times rows made by start_row, each from its own folder, in the units
// given: every row is the row of one unit or the baseline of some. Throws
// FileError as time_rows does.
TimedRows time_units(std::vector<RowRun> runs, const std::vector<RoundUnit>& units,
                     const TimingSettings& settings, const RoundObserver& after_round);

} // namespace loopwalk
