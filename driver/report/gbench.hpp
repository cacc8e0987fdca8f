// A run's results in the JSON layout of Google Benchmark: a "context" block
// and, per row, one "benchmarks" entry timed by the medians of its kept
// runs (their count as its iterations) followed by their mean, median,
// standard deviation and coefficient of variation, so that tools written for
// that layout (its compare.py, dashboards) read it as is, and compare.py's
// overall geometric mean is that of the ratios of the rows' medians.
#pragma once

#include "driver/model/run_view.hpp"

#include <nlohmann/json.hpp>

namespace loopwalk::report {

nlohmann::ordered_json gbench_json(const RunView& run);

} // namespace loopwalk::report
