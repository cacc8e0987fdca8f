// A machine's measured limits as JSON: the file `loopwalk limits` writes,
// the form the history caches them in, and a fixed machine description that
// a prediction can be tested on.
#pragma once

#include "driver/measures/machine_limits.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

namespace loopwalk {

// The layout's version, written as "format".
inline constexpr int machine_limits_format = 1;

nlohmann::ordered_json limits_json(const MachineLimitsSet& limits);

// Refuses, with a one-line ResultsError, anything but limits of this
// format: a missing or unknown field, a figure that is not finite and
// positive or lies outside its interval, a level named twice or out of
// order, no speed state.
MachineLimitsSet limits_from_json(const nlohmann::ordered_json& json);

// The file read and checked as above, its errors naming it.
MachineLimitsSet read_limits_file(const std::filesystem::path& path);

} // namespace loopwalk
