// The value checks of the command line, one per kind of value: `option`
// names the option in the message, and every refusal is one line that shows
// the value as given. Integers are decimal, with an optional sign and
// leading zeros.
#pragma once

#include "driver/model/json_fields.hpp"
#include "driver/programs/catalog.hpp"
#include "driver/programs/plan.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk {

// A time limit below the timer's resolution, or above the longest run, a
// day, is a mistake.
inline constexpr double shortest_timeout_seconds = 0.001;
inline constexpr double longest_timeout_seconds = json_fields::longest_run_seconds;

// Throws OptionError: "<option>: "<text>" <why>".
[[noreturn]] void refuse(std::string_view option, std::string_view text, std::string_view why);

std::int64_t parse_integer(std::string_view option, std::string_view text, std::int64_t low,
                           std::int64_t high);
std::chrono::milliseconds parse_timeout(std::string_view option, std::string_view text);
// A percentage from 0 to 1000.
double parse_threshold(std::string_view option, std::string_view text);
// A share in percent, above 0 and at most 100, with or without a "%": "2",
// "2%" and "0.5%"; returned as a fraction (0.02).
double parse_percent(std::string_view option, std::string_view text);
std::vector<std::int32_t> parse_orders(std::string_view option, std::string_view text);
// Names separated by commas, none of them empty; `what` says what they name.
std::vector<std::string> parse_names(std::string_view option, std::string_view text, std::string_view what);
std::vector<const ProgramInfo*> parse_programs(std::string_view option, std::string_view text);
// One program by name; a family is refused with its programs listed.
const ProgramInfo& parse_program(std::string_view option, std::string_view text);
SizeClass parse_size(std::string_view option, std::string_view text);

} // namespace loopwalk
