// The kernels that measure the machine's limits (limits/, the program
// loopwalk-limits), what each is run on, and how their trials become the
// limits: pure functions of the machine read and of the trials, free of
// processes.
#pragma once

#include "driver/measures/machine.hpp"
#include "driver/measures/machine_limits.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk {

// The kernels' program, which lies beside the suite's programs.
inline constexpr std::string_view limits_program_name = "loopwalk-limits";

// One kernel as the program names it, with the working set it is given
// (the streams' buffer, split in two halves for the copy).
struct KernelRun {
  std::string kernel;
  std::uint64_t working_set_bytes = 1;
};

// What one measurement runs: every kernel in each of `invocations` starts
// of the program, each start timing `trials` calls that last at least
// `trial_time` (the program calibrates them, and warms up while it does).
struct LimitsPlan {
  std::vector<LevelBandwidth> levels; // capacities and stream sizes; no figures yet
  std::vector<KernelRun> runs;
  int invocations = 8;
  int trials = 5;
  std::chrono::microseconds trial_time{4000};
};

// About how long a measurement of limits_plan's kernels takes, calibration
// and starts of the program included, as the texts that offer one say.
inline constexpr std::chrono::seconds usual_limits_time{10};

// The streams' working sets from the machine's data caches: half of L1 and
// of L2 (room for the stack, the code and the page tables), a quarter of L3
// (other processors may share it), and for memory eight times the largest
// cache, at least 64 MiB. A level the machine does not report is left out.
std::vector<LevelBandwidth> stream_levels(const Machine& machine);

// Every kernel: the op kernels, then load, store and copy at each level.
LimitsPlan limits_plan(const Machine& machine);

// The program's arguments for one kernel run.
std::vector<std::string> kernel_arguments(const KernelRun& run, const LimitsPlan& plan);

// What one call of a kernel did: its units of work (adds, branches, pages,
// bytes moved), the nanoseconds they took, and those of the clock's witness
// right before, a fixed chain of dependent adds whose time tells the speed
// state the core was in.
struct KernelTrial {
  std::uint64_t units = 0;
  std::uint64_t nanoseconds = 0;
  std::uint64_t witness_nanoseconds = 0;
};

// The trials of one invocation: "UNITS NANOSECONDS WITNESS_NANOSECONDS" a
// line, all positive; nothing when the text is anything else.
std::optional<std::vector<KernelTrial>> parse_trials(std::string_view output);

// Each kernel run's trials, by invocation, in the order of plan.runs.
using KernelTrials = std::vector<std::vector<KernelTrial>>;

// The limits of one speed state from every run's trials: each figure the
// median over all trials of its kernel, its interval over the invocations
// (stats::block_median_interval). The cost of a misprediction is the random
// pattern's time per branch less the alternating one's, over the half of
// the branches mispredicted. Requires a set of trials for every run, each
// invocation non-empty.
MachineLimits limits_from(const LimitsPlan& plan, const std::vector<KernelTrials>& trials,
                          const std::string& speed_state);

// Trials in each speed state a kernel must have for the state's limits: as
// many as the timed run asks of a state's pairs, from two invocations or
// more (an interval needs two).
inline constexpr std::size_t fewest_trials_per_state = 5;

// The limits in each speed state the clock's witnesses tell apart
// (stats::two_modes over every trial's witness), "fast" then "slow", each
// from the trials taken in it; one state, "single", when the witnesses show
// one mode, or when some kernel has too few trials in one of the two.
std::vector<MachineLimits> limits_by_state(const LimitsPlan& plan, const std::vector<KernelTrials>& trials);

} // namespace loopwalk
