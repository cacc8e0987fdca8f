/*
 * Joins a timed run to the limits measured for its machine and, where they fit, to a counters
 * run's simulated counts, giving a prediction per row. Facts that hold for the whole run are
 * settled first: cache sizes, whether the counts apply, vector width and loop code. Each passing
 * row with an order of 1 or more then goes to predict_row with those facts and its own counts.
 * Without limits or cache sizes the result carries only a reason in `missing`, and no row is
 * predicted.
 */
#include "driver/model/explained.hpp"

#include "driver/measures/limit_kernels.hpp"
#include "driver/model/traffic.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace loopwalk {

namespace {

// The target as a level's name: the first word of the recorded target,
// such as "native" in "native (znver3), the level this build was compiled for".
std::string_view target_word(std::string_view target) { return target.substr(0, target.find_first_of(" ,(")); }

// Both counts or neither: a row that lacks either event gives nullopt, so a prediction never mixes
// one counted figure with one left at a default. Hardware rows of the same program and order are
// passed over.
std::optional<StepCounts> counted_at(const CounterResults& counts, std::string_view program, std::int32_t order) {
  const auto row = std::ranges::find_if(counts.rows, [&](const CounterRow& counted) {
    return counted.program == program && counted.order == order && counted.passed() &&
           counted.source == simulated_source;
  });
  if (row == counts.rows.end()) {
    return std::nullopt;
  }
  const std::optional<std::int64_t> instructions = row->count_of("instructions");
  const std::optional<std::int64_t> branches = row->count_of("conditional_branches");
  if (!instructions || !branches) {
    return std::nullopt;
  }
  return StepCounts{.instructions = per_step(*instructions, order), .branches = per_step(*branches, order)};
}

// The target is left out on purpose: counts from another target still apply, and explain_run
// records that difference in counted_is_timed.
bool same_code_family(const BuildFacts& timed, const BuildFacts& counted) {
  return timed.compiler == counted.compiler && timed.compiler_version == counted.compiler_version &&
         timed.walk == counted.walk;
}

} // namespace

std::string no_limits_line() {
  return fmt::format("no measured limits are kept for this machine, so no row is predicted: `loopwalk limits` "
                     "measures them once (about {} s) and keeps them in the history",
                     usual_limits_time.count());
}

int timed_vector_bits(const BuildFacts& build, const Machine& machine) {
  constexpr std::array<std::pair<std::string_view, int>, 4> levels{
      {{"x86-64", 128}, {"x86-64-v2", 128}, {"x86-64-v3", 256}, {"x86-64-v4", 512}}};
  const std::string_view target = target_word(build.target);
  if (target == "native") {
    return machine.vector_bits;
  }
  // Whole names are compared, so "x86-64" cannot match "x86-64-v3"; a target of "x86-64-v3" gives
  // 256.
  const auto* const level = std::ranges::find(levels, target, &std::pair<std::string_view, int>::first);
  return level == levels.end() ? 0 : level->second;
}

RunExplanation explain_run(const Results& results, const std::vector<std::optional<NetTime>>& net_times,
                           const std::optional<MachineLimitsSet>& limits, const CounterResults* counts) {
  RunExplanation explained;
  // Sized before the early returns, so that entry r belongs to results.rows[r] even when nothing
  // is predicted.
  explained.rows.resize(results.rows.size());
  const std::optional<CacheSizes> caches = cache_sizes(results.machine.caches);
  if (!limits || limits->states.empty()) {
    explained.missing = no_limits_line();
    return explained;
  }
  if (!caches) {
    explained.missing = "the machine's cache sizes are not known, so no row is predicted";
    return explained;
  }
  const LimitsProvenance& provenance = limits->provenance;
  explained.limits_from = fmt::format("measured on processor {} of {} at {}", provenance.processor,
                                      provenance.cpu_model, provenance.date);
  const bool counts_apply = counts != nullptr && same_code_family(results.build, counts->build);
  const bool counted_is_timed =
      counts_apply && target_word(counts->build.target) == target_word(results.build.target);
  explained.counts_from =
      counts_apply ? fmt::format("simulated, of the {} programs", target_word(counts->build.target))
                   : std::string("from the loop nests");
  const int vector_bits = timed_vector_bits(results.build, results.machine);
  const LoopCode loops = loop_code_of(results.build.compiler, results.build.flags);

  for (std::size_t r = 0; r < results.rows.size(); ++r) {
    const Row& row = results.rows[r];
    // A skipped row keeps the entry that resize gave it, so later rows do not shift.
    if (!row.order || *row.order < 1 || !row.passed()) {
      continue;
    }
    CodeFacts code;
    code.counted = counts_apply ? counted_at(*counts, row.program, *row.order) : std::nullopt;
    code.counted_is_timed = counted_is_timed;
    code.vector_bits = vector_bits;
    code.loops = loops;
    auto predicted = predict_row(row.program, *row.order, *caches, limits->states.front(), code);
    // Any other outcome of predict_row leaves the row's entry as it was.
    if (auto* prediction = std::get_if<RowPrediction>(&predicted)) {
      RowExplanation explanation{
          .program = row.program, .order = *row.order, .prediction = std::move(*prediction), .efficiency = {}};
      // net_times may be shorter than the rows or hold gaps; the prediction is then kept with its
      // efficiency empty.
      if (r < net_times.size() && net_times[r] && net_times[r]->per_step_ns) {
        explanation.efficiency = efficiency(net_times[r]->per_step_ns->value, explanation.prediction);
      }
      explained.rows[r] = std::move(explanation);
    }
  }
  return explained;
}

} // namespace loopwalk
