#include "driver/model/prediction.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <set>
#include <utility>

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

// How a vector of the phase's loop holds its elements: as many lanes as
// the vector's bytes hold of the narrowest element, and each wider matrix
// in as many vectors as its elements are wider; one lane where the loop
// stays scalar.
struct VectorShape {
  std::int64_t lanes = 1;
  double narrowest_bytes = 1;
  double widest_bytes = 1;
};

VectorShape vector_shape(const LoopPhase& phase, const ProgramWalk& walk, int vector_bits) {
  if (!phase.vector_loop || vector_bits <= 0) {
    return {};
  }
  std::optional<double> narrowest;
  double widest = 1;
  for (const ElementAccess& access : phase.accesses) {
    if (const MatrixShape* shape = walk.matrix(access.matrix)) {
      const auto bytes = static_cast<double>(shape->element_bytes);
      narrowest = std::min(narrowest.value_or(bytes), bytes);
      widest = std::max(widest, bytes);
    }
  }
  const double lane_bytes = narrowest.value_or(1);
  const int vector_bytes = vector_bits / 8;
  return {.lanes = std::max<std::int64_t>(1, static_cast<std::int64_t>(vector_bytes / lane_bytes)),
          .narrowest_bytes = lane_bytes, .widest_bytes = widest};
}

// Instructions, reads and stores of one step of a loop's body, of one
// vector of it, or of the loop around it once a pass.
struct BodyWork {
  double instructions = 0;
  double reads = 0;
  double stores = 0;
};

// A step makes an access in its share of the steps; a vector makes it
// always (masked where a step would not), in as many vectors as its
// elements are wider than the lanes.
double accesses_made(const ElementAccess& access, const ProgramWalk& walk, const VectorShape& vector) {
  if (vector.lanes <= 1) {
    return access.step_share;
  }
  const MatrixShape* shape = walk.matrix(access.matrix);
  return shape == nullptr ? 1 : static_cast<double>(shape->element_bytes) / vector.narrowest_bytes;
}

// The accesses of every step (or vector), or those made once a pass.
BodyWork access_work(const LoopPhase& phase, const ProgramWalk& walk, bool every_step, const VectorShape& vector) {
  BodyWork work;
  for (const ElementAccess& access : phase.accesses) {
    if (access.every_step != every_step) {
      continue;
    }
    // A settled pass makes none of a step's accesses, so the others make
    // them all.
    const double made =
        every_step ? accesses_made(access, walk, vector) / (1 - phase.settled_share) : access.step_share;
    work.instructions += made * (access.reads && access.writes ? 2 : 1);
    work.reads += access.reads ? made : 0;
    work.stores += access.writes ? made : 0;
  }
  return work;
}

// The instructions of a body's accesses and operations: an x86 operation,
// scalar or vector, takes one of its operands from memory, so as many
// reads as there are operations on memory need no instruction of their
// own; an operation on registers takes none.
double body_instructions(const BodyWork& accesses, double memory_operations, double register_operations) {
  return accesses.instructions - std::min(accesses.reads, memory_operations) + memory_operations +
         register_operations;
}

// The addresses the innermost loop advances at different strides: one
// index serves the accesses whose position moves with the loop in the same
// place (row or column) and whose elements are as wide.
int advanced_pointers(const LoopPhase& phase, const ProgramWalk& walk) {
  const LoopIndex inner = phase.loops.back();
  std::set<std::pair<bool, std::uint64_t>> strides;
  for (const ElementAccess& access : phase.accesses) {
    if (access.every_step && (access.row == inner || access.column == inner)) {
      const MatrixShape* shape = walk.matrix(access.matrix);
      strides.emplace(access.row == inner, shape == nullptr ? 1 : shape->element_bytes);
    }
  }
  return std::max(1, static_cast<int>(strides.size()));
}

// From the loop nest and the build's loop code: an instruction per access
// made (a read that an operation takes from memory aside), per operation
// and per branch of the data; the loop's own instructions and branches as
// the compiler runs a pass (its turns, entry and leftover steps, the vectors
// and the steps left over after them, the turn of the loop around it); a
// settled pass's turns as the compiler runs them; and a mispredicted exit
// per pass of the innermost loop. A vector runs the accesses and operations
// of its lanes without the data's branches, which its masks replace.
CoreWork nest_work(const LoopPhase& phase, const ProgramWalk& walk, std::int32_t n, const CodeFacts& code) {
  const double passes = phase_steps(phase, n) / n;
  const VectorShape vector = vector_shape(phase, walk, code.vector_bits);
  const BodyWork step = access_work(phase, walk, true, VectorShape{});
  const BodyWork per_pass = access_work(phase, walk, false, VectorShape{});
  const double step_instructions =
      body_instructions(step, phase.operations, phase.register_operations) + phase.data_branches;
  const int pointers = advanced_pointers(phase, walk);
  BodyWork per_vector;
  PassShape pass = scalar_pass(code.loops, n, step_instructions, pointers);
  if (vector.lanes > 1) {
    per_vector = access_work(phase, walk, true, vector);
    const double vectors_of_widest = vector.widest_bytes / vector.narrowest_bytes;
    per_vector.instructions = body_instructions(per_vector, phase.operations * vectors_of_widest,
                                                phase.register_operations * vectors_of_widest);
    pass = vector_pass(code.loops, n, vector.lanes, per_vector.instructions, step_instructions, pointers);
  }
  const auto pass_work = [&](const PassShape& shape) {
    return CoreWork{
        .instructions = shape.vectors * per_vector.instructions + shape.scalar_steps * step_instructions +
                        shape.loop_instructions + per_pass.instructions,
        .branches = shape.scalar_steps * phase.data_branches + shape.loop_branches,
        .taken = shape.loop_taken,
        .mispredicted = 1,
        .stores = shape.vectors * per_vector.stores + shape.scalar_steps * step.stores + per_pass.stores};
  };
  const CoreWork active = pass_work(pass);
  const CoreWork settled = pass_work(settled_pass(code.loops, n, step_instructions, pointers));
  const double active_passes = passes * (1 - phase.settled_share);
  const double settled_passes = passes * phase.settled_share;
  const auto both = [&](double CoreWork::*count) {
    return active_passes * active.*count + settled_passes * settled.*count;
  };
  return {.instructions = both(&CoreWork::instructions),
          .branches = both(&CoreWork::branches),
          .taken = both(&CoreWork::taken),
          .mispredicted = both(&CoreWork::mispredicted),
          .stores = both(&CoreWork::stores)};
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

// The bytes L1 moves besides the accesses' own: a vector that straddles
// two lines takes L1 twice.
struct StraddledBytes {
  double read = 0;
  double written = 0;
};

// The share of a column's vectors that straddle a line: the matrices start
// on a line, each column `column_bytes` after the one before, and a
// column's vectors follow one another from its start.
double straddling_share(double column_bytes, std::int32_t n, double vector_bytes) {
  const auto line = static_cast<double>(line_bytes);
  const int offsets = std::max(1, static_cast<int>(line / vector_bytes)); // a column's vectors repeat their offsets
  double straddling = 0;
  for (std::int32_t column = 0; column < n; ++column) {
    for (int vector = 0; vector < offsets; ++vector) {
      const double start = std::fmod(column * column_bytes + vector * vector_bytes, line);
      straddling += start + vector_bytes > line ? 1 : 0;
    }
  }
  return straddling / (static_cast<double>(n) * offsets);
}

StraddledBytes straddled_bytes(const LoopPhase& phase, const ProgramWalk& walk, std::int32_t n, int vector_bits) {
  StraddledBytes bytes;
  if (!phase.vector_loop || vector_bits <= 0) {
    return bytes;
  }
  const double steps = phase_steps(phase, n);
  for (const ElementAccess& access : phase.accesses) {
    const MatrixShape* matrix = walk.matrix(access.matrix);
    if (matrix == nullptr || !access.every_step) {
      continue;
    }
    const auto element = static_cast<double>(matrix->element_bytes);
    const double straddled =
        steps * element * straddling_share(walk.capacity * element, n, vector_bits / 8.0);
    bytes.read += access.reads ? straddled : 0;
    bytes.written += access.writes ? straddled : 0;
  }
  return bytes;
}

// The time each level takes to move the phase's data: L1 the accesses'
// bytes and the lines their vectors straddle, each lower level the lines it
// serves.
std::array<double, memory_levels.size()> transfer_ns(const PhaseTraffic& traffic, const StraddledBytes& straddled,
                                                     const Limits& limits) {
  std::array<double, memory_levels.size()> ns{};
  const LevelBandwidth& l1 = *limits.levels[level_slot(MemoryLevel::l1)];
  ns[level_slot(MemoryLevel::l1)] = (traffic.bytes_read + straddled.read) / l1.load_bytes_per_ns.value +
                                    (traffic.bytes_written + straddled.written) / l1.store_bytes_per_ns.value;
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

PhasePrediction predict_phase(const LoopPhase& phase, const PhaseTraffic& traffic, const StraddledBytes& straddled,
                              const CoreWork& work, const Limits& limits) {
  PhasePrediction predicted{.phase = phase.name, .instructions = work.instructions, .branches = work.branches,
                            .mispredicted = work.mispredicted};
  const double taken = std::min(work.taken, work.branches);
  const double branch_ns = taken * limits.taken + (work.branches - taken) * limits.not_taken;
  predicted.core_ns = std::max({work.instructions * limits.scalar_op, work.stores * limits.store, branch_ns}) +
                      work.mispredicted * limits.mispredicted;
  predicted.latency_ns = traffic.steps * phase.dependent_adds * limits.add_latency;
  predicted.level_ns = transfer_ns(traffic, straddled, limits);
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
    work.push_back(nest_work(phase, *walk, n, code));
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
        counted[p] = true;
      }
    }
  }

  RowPrediction row;
  std::map<Bound, double> by_bound;
  double total_ns = 0;
  double product_ns = 0;
  for (std::size_t p = 0; p < walk->phases.size(); ++p) {
    PhasePrediction phase = predict_phase(walk->phases[p], traffic.phases[p],
                                          straddled_bytes(walk->phases[p], *walk, n, code.vector_bits), work[p],
                                          usable);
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
