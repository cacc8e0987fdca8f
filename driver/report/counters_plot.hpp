// The plot of a counters run: cache misses per step against the order, with
// the simulated cache sizes marked.
#pragma once

#include "driver/model/counter_results.hpp"
#include "driver/report/plot.hpp"
#include "driver/report/written_files.hpp"

#include <array>
#include <string>
#include <string_view>

namespace loopwalk::report {

// L1 data and last-level data misses per step against the order, one
// log-log panel per family, with the orders at which the family's baseline
// fills the simulated L1 data and last-level caches marked; `caption`, the
// build's facts, stands under the panels.
PlotFiles misses_plot(const CounterResults& results, const std::string& caption);

} // namespace loopwalk::report
