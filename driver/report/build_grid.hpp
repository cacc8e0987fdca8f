// The console's rows of a run of three or more builds: a column per build
// with its ratio to A and the gate's mark, so that six builds fit a
// terminal; the medians, intervals and net ratios stay in the Markdown,
// CSV and JSON.
#pragma once

#include "driver/model/comparison.hpp"

#include <cstddef>
#include <ostream>

namespace loopwalk::report {

// Builds above which the console shows its rows as the grid.
inline constexpr std::size_t widest_full_table = 2;

void write_build_grid(std::ostream& out, const Comparison& comparison);

} // namespace loopwalk::report
