/*
 * Pairs simulated counts with event names, looks counts up by name, scales them by the order and
 * counts failed rows.
 */
#include "suite/counter_results.hpp"

#include <algorithm>

namespace suite {

std::vector<EventCount> event_counts(const SimulatedCounts& counts) {
  return {{"instructions", counts.instructions},
          {"data_reads", counts.data_reads},
          {"data_writes", counts.data_writes},
          {"l1d_read_misses", counts.l1d_read_misses},
          {"l1d_write_misses", counts.l1d_write_misses},
          {"ll_misses", counts.ll_misses},
          {"conditional_branches", counts.conditional_branches},
          {"mispredicted_branches", counts.mispredicted_branches}};
}

// An event that is not listed gives no value, which stays distinct from a recorded count of zero.
std::optional<std::int64_t> CounterRow::count_of(std::string_view event) const {
  const auto found = std::ranges::find(counts, event, &EventCount::event);
  return found == counts.end() ? std::nullopt : std::optional(found->count);
}

// The cube is formed in double because it would overflow 32 bits: an order of 2000 gives
// 8,000,000,000. A count of 250,000,000 at order 500 gives 2. The order must not be zero for the
// quotient to be finite.
double per_step(std::int64_t count, std::int32_t n) {
  const double order = n;
  return static_cast<double>(count) / (order * order * order);
}

std::size_t failed_rows(const CounterResults& results) {
  return static_cast<std::size_t>(std::ranges::count_if(results.rows, [](const CounterRow& row) { return !row.passed(); }));
}

} // namespace suite
