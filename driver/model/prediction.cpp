#include "driver/model/prediction.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>

namespace loopwalk {

namespace {

constexpr std::size_t level_slot(MemoryLevel level) { return static_cast<std::size_t>(level); }

// The core's work of one phase, in instructions, branches and stores.
struct CoreWork {
  double instructions = 0;
  double branches = 0;
  double taken = 0;
  double mispredicted = 0;
  double stores = 0;
};

// The elements one vector holds in the phase's widest matrix; 1 where the
// loop stays scalar.
double vector_lanes(const LoopPhase& phase, const ProgramWalk& walk, int vector_bits) {
  if (!phase.vector_loop || vector_bits <= 0) {
    return 1;
  }
  std::uint64_t widest = 1;
  for (const ElementAccess& access : phase.accesses) {
    if (const MatrixShape* shape = walk.matrix(access.matrix)) {
      widest = std::max(widest, shape->element_bytes);
    }
  }
  return std::max(1.0, static_cast<double>(vector_bits) / 8.0 / static_cast<double>(widest));
}

// From the loop nest: an instruction per access made and per operation, two
// for the loop's count and test, one branch (the loop's, taken) and the
// data's branches per step, a vector loop all of it once per vector; and a
// mispredicted exit per pass of the innermost loop.
CoreWork nest_work(const LoopPhase& phase, const ProgramWalk& walk, std::int32_t n, int vector_bits) {
  const double steps = phase_steps(phase, n);
  const double lanes = vector_lanes(phase, walk, vector_bits);
  double accesses = 0;
  double stores = 0;
  for (const ElementAccess& access : phase.accesses) {
    const double per_step = access.step_share * (access.every_step ? 1.0 : 1.0 / n);
    accesses += per_step * (access.reads && access.writes ? 2 : 1);
    stores += access.writes ? per_step : 0;
  }
  const double loop_instructions = 2;
  return {.instructions = steps * (accesses + phase.operations + loop_instructions) / lanes,
          .branches = steps * (1 + phase.data_branches) / lanes,
          .taken = steps / lanes,
          .mispredicted = steps / n,
          .stores = steps * stores / lanes};
}

std::variant<double, std::string> positive(const stats::Estimate& estimate, std::string_view name) {
  if (!(estimate.value > 0) || !std::isfinite(estimate.value)) {
    return fmt::format("the limits hold no {}", name);
  }
  return estimate.value;
}

// The limits the model reads, each checked once.
struct Limits {
  double add_latency = 0;
  double scalar_op = 0;
  double store = 0;
  double taken = 0;
  double not_taken = 0;
  double mispredicted = 0;
  double first_touch = 0;
  std::array<const LevelBandwidth*, memory_levels.size()> levels{};
};

std::variant<Limits, std::string> checked_limits(const MachineLimits& limits) {
  Limits checked;
  const std::array<std::pair<double*, std::pair<const stats::Estimate*, std::string_view>>, 7> scalars{{
      {&checked.add_latency, {&limits.add_latency_ns, "dependent add latency"}},
      {&checked.scalar_op, {&limits.scalar_op_ns, "scalar operation throughput"}},
      {&checked.store, {&limits.store_ns, "store throughput"}},
      {&checked.taken, {&limits.taken_branch_ns, "taken branch cost"}},
      {&checked.not_taken, {&limits.not_taken_branch_ns, "not-taken branch cost"}},
      {&checked.mispredicted, {&limits.mispredicted_branch_ns, "mispredicted branch cost"}},
      {&checked.first_touch, {&limits.page_first_touch_ns, "first touch of a page"}},
  }};
  for (const auto& [target, source] : scalars) {
    auto value = positive(*source.first, source.second);
    if (const auto* why = std::get_if<std::string>(&value)) {
      return *why;
    }
    *target = std::get<double>(value);
  }
  for (const MemoryLevel level : memory_levels) {
    const LevelBandwidth* bandwidth = limits.bandwidth_at(level);
    if (bandwidth == nullptr || !(bandwidth->load_bytes_per_ns.value > 0) ||
        !(bandwidth->store_bytes_per_ns.value > 0) || !(bandwidth->copy_bytes_per_ns.value > 0)) {
      return fmt::format("the limits hold no bandwidth of {}", level_name(level));
    }
    checked.levels[level_slot(level)] = bandwidth;
  }
  return checked;
}

// The time each level takes to move the phase's data: L1 the accesses'
// bytes, each lower level the lines it serves.
std::array<double, memory_levels.size()> transfer_ns(const PhaseTraffic& traffic, const Limits& limits) {
  std::array<double, memory_levels.size()> ns{};
  const LevelBandwidth& l1 = *limits.levels[level_slot(MemoryLevel::l1)];
  ns[level_slot(MemoryLevel::l1)] =
      traffic.bytes_read / l1.load_bytes_per_ns.value + traffic.bytes_written / l1.store_bytes_per_ns.value;
  const auto line = static_cast<double>(line_bytes);
  for (const MemoryLevel level : {MemoryLevel::l2, MemoryLevel::l3, MemoryLevel::memory}) {
    const std::size_t slot = level_slot(level);
    const LevelBandwidth& bandwidth = *limits.levels[slot];
    ns[slot] = traffic.served.read[slot] * line / bandwidth.load_bytes_per_ns.value +
               traffic.served.written[slot] * line / bandwidth.store_bytes_per_ns.value +
               traffic.served.updated[slot] * 2 * line / bandwidth.copy_bytes_per_ns.value;
  }
  return ns;
}

constexpr std::array<Bound, memory_levels.size()> level_bounds{Bound::l1, Bound::l2, Bound::l3, Bound::memory};

PhasePrediction predict_phase(const LoopPhase& phase, const PhaseTraffic& traffic, const CoreWork& work,
                              const Limits& limits) {
  PhasePrediction predicted{.phase = phase.name, .instructions = work.instructions, .branches = work.branches,
                            .mispredicted = work.mispredicted};
  const double taken = std::min(work.taken, work.branches);
  const double branch_ns = taken * limits.taken + (work.branches - taken) * limits.not_taken;
  predicted.core_ns = std::max({work.instructions * limits.scalar_op, work.stores * limits.store, branch_ns}) +
                      work.mispredicted * limits.mispredicted;
  predicted.latency_ns = traffic.steps * phase.dependent_adds * limits.add_latency;
  predicted.level_ns = transfer_ns(traffic, limits);
  predicted.first_touch_ns = traffic.pages_first_touched * limits.first_touch;

  double data_ns = 0;
  std::size_t widest_level = 0;
  for (std::size_t slot = 0; slot < predicted.level_ns.size(); ++slot) {
    data_ns += predicted.level_ns[slot];
    if (predicted.level_ns[slot] > predicted.level_ns[widest_level]) {
      widest_level = slot;
    }
  }
  const double overlapped = std::max({predicted.core_ns, predicted.latency_ns, data_ns});
  predicted.bound = overlapped == predicted.core_ns      ? Bound::core
                    : overlapped == predicted.latency_ns ? Bound::latency
                                                         : level_bounds[widest_level];
  if (predicted.first_touch_ns > overlapped) {
    predicted.bound = Bound::first_touch;
  }
  predicted.ns = overlapped + predicted.first_touch_ns;
  return predicted;
}

} // namespace

std::variant<RowPrediction, std::string> predict_row(std::string_view program, std::int32_t n,
                                                     const CacheSizes& caches, const MachineLimits& limits,
                                                     const CodeFacts& code) {
  const std::optional<ProgramWalk> walk = program_walk(program);
  if (!walk) {
    return fmt::format("{} has no loop nest to predict", program);
  }
  if (n < 1 || n > walk->capacity) {
    return fmt::format("{} runs no kernel at order {}", program, n);
  }
  auto checked = checked_limits(limits);
  if (const auto* why = std::get_if<std::string>(&checked)) {
    return *why;
  }
  const Limits& usable = std::get<Limits>(checked);
  const WalkTraffic traffic = walk_traffic(*walk, n, caches);

  std::vector<CoreWork> work;
  for (const LoopPhase& phase : walk->phases) {
    work.push_back(nest_work(phase, *walk, n, code.vector_bits));
  }
  // The simulator counts the whole kernel; the n^2 phases keep their
  // nest's counts and the product's phases share the rest by their steps
  // (they run one loop's code). A vector loop's counts stand for the timed
  // code only when the same code was counted.
  const auto is_product = [](const LoopPhase& phase) { return phase.is_product; };
  const auto product = std::ranges::find_if(walk->phases, is_product);
  const bool counts_apply = code.counted && product != walk->phases.end() &&
                            (code.counted_is_timed || !product->vector_loop);
  std::vector<bool> counted(walk->phases.size(), false);
  if (counts_apply) {
    const double steps = std::pow(static_cast<double>(n), 3);
    double instructions = code.counted->instructions * steps;
    double branches = code.counted->branches * steps;
    double product_steps = 0;
    for (std::size_t p = 0; p < work.size(); ++p) {
      if (walk->phases[p].is_product) {
        product_steps += phase_steps(walk->phases[p], n);
      } else {
        instructions -= work[p].instructions;
        branches -= work[p].branches;
      }
    }
    for (std::size_t p = 0; p < work.size(); ++p) {
      if (walk->phases[p].is_product) {
        const double share = phase_steps(walk->phases[p], n) / product_steps;
        work[p].instructions = std::max(0.0, instructions) * share;
        work[p].branches = std::max(0.0, branches) * share;
        work[p].taken = phase_steps(walk->phases[p], n); // at most the loop's own branch, once a step
        counted[p] = true;
      }
    }
  }

  RowPrediction row;
  std::map<Bound, double> by_bound;
  double total_ns = 0;
  double product_ns = 0;
  for (std::size_t p = 0; p < walk->phases.size(); ++p) {
    PhasePrediction phase = predict_phase(walk->phases[p], traffic.phases[p], work[p], usable);
    phase.counted = counted[p];
    by_bound[phase.bound] += phase.ns;
    total_ns += phase.ns;
    product_ns += walk->phases[p].is_product ? phase.ns : 0;
    row.phases.push_back(phase);
  }
  row.ns_per_step = total_ns / std::pow(static_cast<double>(n), 3);
  row.bound = std::ranges::max_element(by_bound, {}, &std::pair<const Bound, double>::second)->first;
  row.outside_product_share = total_ns > 0 ? (total_ns - product_ns) / total_ns : 0;
  return row;
}

} // namespace loopwalk
