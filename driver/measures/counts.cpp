/*
 * Subtracts two runs' event totals member by member; the braces fill the result by position, so
 * the order here must follow the order in which SimulatedCounts declares its members.
 */
#include "driver/measures/counts.hpp"

namespace loopwalk {

SimulatedCounts SimulatedCounts::operator-(const SimulatedCounts& start_up) const {
  return {instructions - start_up.instructions,
          data_reads - start_up.data_reads,
          data_writes - start_up.data_writes,
          l1d_read_misses - start_up.l1d_read_misses,
          l1d_write_misses - start_up.l1d_write_misses,
          ll_misses - start_up.ll_misses,
          conditional_branches - start_up.conditional_branches,
          mispredicted_branches - start_up.mispredicted_branches};
}

} // namespace loopwalk
