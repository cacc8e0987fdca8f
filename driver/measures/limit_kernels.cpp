/*
 * Turns a machine's cache sizes into a list of kernel runs, and the trials of those runs into
 * machine limits. The order of plan.runs ties the two halves together: trials are found by their
 * run's position, so every set of trials handed in must keep that order. Program output is parsed
 * into positive numbers first, which the later divisions rely on. The trials are then split by
 * witness time into two speed states where both have enough of them, and each state goes through
 * the same calculation on its own.
 */
#include "driver/measures/limit_kernels.hpp"

#include "driver/measures/stats.hpp"

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <iterator>
#include <stdexcept>

namespace loopwalk {

namespace {

constexpr std::uint64_t mebibyte = std::uint64_t{1} << 20;
constexpr std::uint64_t fewest_memory_bytes = 64 * mebibyte;
constexpr std::uint64_t memory_over_largest_cache = 8;

// The kernels that keep their data in L1 whatever the working set, and the
// figure of MachineLimits each gives, in nanoseconds per unit.
struct OpKernel {
  std::string_view kernel;
  stats::Estimate MachineLimits::*figure;
};

// Both the plan and the calculation of limits loop over this table, so a row added here is run and
// its figure filled in without further changes there.
constexpr std::array op_kernels{
    OpKernel{"add-chain", &MachineLimits::add_latency_ns},
    OpKernel{"integer-add", &MachineLimits::scalar_op_ns},
    OpKernel{"byte-compare", &MachineLimits::compare_ns},
    OpKernel{"scalar-store", &MachineLimits::store_ns},
    OpKernel{"branch-taken", &MachineLimits::taken_branch_ns},
    OpKernel{"branch-not-taken", &MachineLimits::not_taken_branch_ns},
    OpKernel{"page-touch", &MachineLimits::page_first_touch_ns},
};

// The same branch code on two patterns, of which only the random one is
// mispredicted, half the time.
constexpr std::string_view random_branches = "branch-random";
constexpr std::string_view alternating_branches = "branch-alternating";
constexpr double mispredicted_share = 0.5;

// The streams and the bandwidth of LevelBandwidth each gives, in bytes per
// nanosecond.
struct StreamKernel {
  std::string_view kernel;
  stats::Estimate LevelBandwidth::*figure;
};

constexpr std::array stream_kernels{
    StreamKernel{"load", &LevelBandwidth::load_bytes_per_ns},
    StreamKernel{"store", &LevelBandwidth::store_bytes_per_ns},
    StreamKernel{"copy", &LevelBandwidth::copy_bytes_per_ns},
};

// The first data or unified cache of the level counts. A size of zero is treated as unknown, so
// that it can't produce an empty stream.
std::optional<std::uint64_t> data_cache_bytes(const Machine& machine, int level) {
  for (const Cache& cache : machine.caches) {
    if (cache.level == level && cache.type != "Instruction" && cache.size_bytes > 0) {
      return cache.size_bytes;
    }
  }
  return std::nullopt;
}

// The share of a cache the streams fill.
constexpr std::array<std::uint64_t, 3> cache_share_divisor{2, 2, 4};

enum class Figure { nanoseconds_per_unit, units_per_nanosecond };

// The figure's median over every trial and its interval over the invocations.
stats::Estimate estimate_of(const KernelTrials& invocations, Figure figure) {
  std::vector<std::vector<double>> blocks;
  blocks.reserve(invocations.size());
  for (const std::vector<KernelTrial>& trials : invocations) {
    assert(!trials.empty());
    std::vector<double> block;
    block.reserve(trials.size());
    for (const KernelTrial& trial : trials) {
      // With 64000 units in 4000 ns this is 0.0625 ns per unit, or 16 units per ns when inverted.
      // Both counts must be above zero, as parse_trials ensures.
      const double per_unit = static_cast<double>(trial.nanoseconds) / static_cast<double>(trial.units);
      block.push_back(figure == Figure::nanoseconds_per_unit ? per_unit : 1 / per_unit);
    }
    blocks.push_back(std::move(block));
  }
  // The median weighs every trial alike, whichever invocation it came from, while the interval
  // needs the blocks kept apart; hence a pooled copy beside them.
  std::vector<double> pooled;
  for (const std::vector<double>& block : blocks) {
    pooled.insert(pooled.end(), block.begin(), block.end());
  }
  const stats::MedianInterval interval = stats::block_median_interval(blocks);
  return {stats::median(std::move(pooled)), interval.low, interval.high};
}

// Without a working set the first run of that name is taken, which suits kernels planned once.
// Streams are planned once per level and need the size to tell their runs apart.
const KernelTrials& trials_of(const LimitsPlan& plan, const std::vector<KernelTrials>& trials,
                              std::string_view kernel, std::optional<std::uint64_t> working_set = std::nullopt) {
  const auto found = std::ranges::find_if(plan.runs, [&](const KernelRun& run) {
    return run.kernel == kernel && (!working_set || run.working_set_bytes == *working_set);
  });
  if (found == plan.runs.end()) {
    throw std::logic_error("the plan has no run of " + std::string(kernel));
  }
  return trials.at(static_cast<std::size_t>(found - plan.runs.begin()));
}

} // namespace

std::vector<LevelBandwidth> stream_levels(const Machine& machine) {
  std::vector<LevelBandwidth> levels;
  std::uint64_t largest = 0;
  // The index picks the divisor, the level's name and, plus one, the cache level. Skipping an
  // unreported level therefore doesn't shift the ones after it.
  for (std::size_t index = 0; index < cache_share_divisor.size(); ++index) {
    const std::optional<std::uint64_t> capacity = data_cache_bytes(machine, static_cast<int>(index) + 1);
    if (!capacity) {
      continue;
    }
    LevelBandwidth& level = levels.emplace_back();
    level.level = memory_levels[index];
    level.capacity_bytes = *capacity;
    level.stream_bytes = *capacity / cache_share_divisor[index];
    largest = std::max(largest, *capacity);
  }
  LevelBandwidth& memory = levels.emplace_back();
  memory.level = MemoryLevel::memory;
  // A largest cache of 32 MiB gives 256 MiB; one of 4 MiB would give 32 MiB and is raised to 64
  // MiB, as is a machine with no cache reported.
  memory.stream_bytes = std::max(fewest_memory_bytes, memory_over_largest_cache * largest);
  return levels;
}

LimitsPlan limits_plan(const Machine& machine) {
  LimitsPlan plan;
  plan.levels = stream_levels(machine);
  for (const OpKernel& kernel : op_kernels) {
    // The working set stays at its default of 1, which is still passed to the program as an
    // argument.
    plan.runs.push_back({std::string(kernel.kernel)});
  }
  plan.runs.push_back({std::string(random_branches)});
  plan.runs.push_back({std::string(alternating_branches)});
  for (const LevelBandwidth& level : plan.levels) {
    for (const StreamKernel& kernel : stream_kernels) {
      plan.runs.push_back({std::string(kernel.kernel), level.stream_bytes});
    }
  }
  return plan;
}

std::vector<std::string> kernel_arguments(const KernelRun& run, const LimitsPlan& plan) {
  return {run.kernel, std::to_string(run.working_set_bytes), std::to_string(plan.trial_time.count()),
          std::to_string(plan.trials)};
}

std::optional<std::vector<KernelTrial>> parse_trials(std::string_view output) {
  std::vector<KernelTrial> trials;
  // Reads one number up to its separator and moves past both. Empty text, a sign, trailing
  // characters, overflow and zero are all refused.
  const auto number = [&](std::string_view& rest, char end, std::uint64_t& value) {
    const std::size_t stop = rest.find(end);
    if (stop == std::string_view::npos) {
      return false;
    }
    const std::string_view text = rest.substr(0, stop);
    const auto [last, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    rest.remove_prefix(stop + 1);
    return error == std::errc{} && last == text.data() + text.size() && value > 0;
  };
  // Each line must end in a newline, the last one too, so output cut off within a line is rejected
  // whole.
  while (!output.empty()) {
    KernelTrial& trial = trials.emplace_back();
    if (!number(output, ' ', trial.units) || !number(output, ' ', trial.nanoseconds) ||
        !number(output, '\n', trial.witness_nanoseconds)) {
      return std::nullopt;
    }
  }
  if (trials.empty()) {
    return std::nullopt;
  }
  return trials;
}

MachineLimits limits_from(const LimitsPlan& plan, const std::vector<KernelTrials>& trials,
                          const std::string& speed_state) {
  MachineLimits limits;
  limits.speed_state = speed_state;
  for (const OpKernel& kernel : op_kernels) {
    limits.*kernel.figure = estimate_of(trials_of(plan, trials, kernel.kernel), Figure::nanoseconds_per_unit);
  }
  const stats::Estimate random = estimate_of(trials_of(plan, trials, random_branches), Figure::nanoseconds_per_unit);
  const stats::Estimate alternating =
      estimate_of(trials_of(plan, trials, alternating_branches), Figure::nanoseconds_per_unit);
  // If random branches take 3 ns each and alternating ones 0.5 ns, the 2.5 ns between them is
  // spread over all branches; dividing by the half mispredicted gives 5 ns per misprediction.
  limits.mispredicted_branch_ns = stats::scaled(stats::difference(random, alternating), 1 / mispredicted_share);
  // Taken by value: the plan's levels stay without figures, so the same plan serves both speed
  // states.
  for (LevelBandwidth level : plan.levels) {
    for (const StreamKernel& kernel : stream_kernels) {
      level.*kernel.figure =
          estimate_of(trials_of(plan, trials, kernel.kernel, level.stream_bytes), Figure::units_per_nanosecond);
    }
    limits.levels.push_back(level);
  }
  return limits;
}

namespace {

// Each run's trials taken in one state, by invocation, the invocations with
// none left out; nothing when a run has too few to stand for the state.
std::optional<std::vector<KernelTrials>> trials_in_state(const std::vector<KernelTrials>& trials,
                                                         const stats::Modes& modes, bool fast) {
  std::vector<KernelTrials> in_state;
  for (const KernelTrials& run : trials) {
    // One entry per run, in the order received, keeps the positions matching plan.runs.
    KernelTrials& kept = in_state.emplace_back();
    std::size_t count = 0;
    for (const std::vector<KernelTrial>& invocation : run) {
      std::vector<KernelTrial> chosen;
      std::ranges::copy_if(invocation, std::back_inserter(chosen), [&](const KernelTrial& trial) {
        return modes.is_fast(static_cast<double>(trial.witness_nanoseconds)) == fast;
      });
      count += chosen.size();
      // Invocations without a trial in this state are dropped, because estimate_of requires
      // non-empty ones.
      if (!chosen.empty()) {
        kept.push_back(std::move(chosen));
      }
    }
    // Five trials from a single invocation are not enough, nor are four spread over two. One run
    // falling short rejects the state for all kernels.
    if (kept.size() < 2 || count < fewest_trials_per_state) {
      return std::nullopt;
    }
  }
  return in_state;
}

} // namespace

std::vector<MachineLimits> limits_by_state(const LimitsPlan& plan, const std::vector<KernelTrials>& trials) {
  // Witnesses are pooled over every kernel, so a single split between fast and slow applies to all
  // runs.
  std::vector<double> witnesses;
  for (const KernelTrials& run : trials) {
    for (const std::vector<KernelTrial>& invocation : run) {
      for (const KernelTrial& trial : invocation) {
        witnesses.push_back(static_cast<double>(trial.witness_nanoseconds));
      }
    }
  }
  if (const std::optional<stats::Modes> modes = stats::two_modes(std::move(witnesses))) {
    const auto fast = trials_in_state(trials, *modes, true);
    const auto slow = trials_in_state(trials, *modes, false);
    // Both states must qualify. Otherwise the result below uses all the trials, including those of
    // the state that fell short.
    if (fast && slow) {
      return {limits_from(plan, *fast, "fast"), limits_from(plan, *slow, "slow")};
    }
  }
  return {limits_from(plan, trials, "single")};
}

} // namespace loopwalk
