// A run's results in hyperfine's JSON layout: one entry of "results" per
// row that passed, with its command, mean, standard deviation, median,
// user and system means, min, max and every kept wall time in seconds, so
// that scripts written for hyperfine's exports read it as is.
#pragma once

#include "driver/model/run_view.hpp"

#include <nlohmann/json.hpp>

namespace loopwalk::report {

nlohmann::ordered_json hyperfine_json(const RunView& run);

} // namespace loopwalk::report
