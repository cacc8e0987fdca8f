/*
 * Turns the text of one command-line value into a typed value, or throws an OptionError that names
 * the option. Numbers pass through one of two readers, parse_integer for whole numbers and
 * decimal_number for time limits, percentages and thresholds, and the range is checked on the
 * result. Lists are cut at commas by pieces_of and an empty piece is refused. Program names are
 * looked up in the catalog, where a name may stand for one program or for a family.
 */
#include "driver/cli/values.hpp"

#include "driver/base/text.hpp"
#include "driver/cli/command_options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <limits>

namespace loopwalk {

namespace {

// A slowdown past 1000 % is not a threshold but a broken build.
constexpr double most_threshold_percent = 1000;

// The value as the user gave it, escaped and cut short, for a message.
std::string shown(std::string_view text) {
  constexpr std::size_t longest_shown = 40;
  return loopwalk::quoted(bounded(text, longest_shown, text.size()));
}

// A decimal number without sign or exponent, e.g. "120" or "0.5".
std::optional<double> decimal_number(std::string_view text) {
  // The characters are checked before from_chars sees them, because it would also take "-5", "inf"
  // and "nan". Asking for at least one digit refuses "." and the empty text, while ".5" passes.
  const bool decimal = std::ranges::count(text, '.') <= 1 &&
                       text.find_first_not_of("0123456789.") == std::string_view::npos &&
                       text.find_first_of("0123456789") != std::string_view::npos;
  double value = 0;
  if (!decimal || std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed).ptr !=
                      text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}


[[noreturn]] void refuse_unknown_program(std::string_view option, std::string_view name) {
  throw OptionError(fmt::format("{}: no program or family is called {} (see loopwalk --help)", option, shown(name)));
}

} // namespace

[[noreturn]] void refuse(std::string_view option, std::string_view text, std::string_view why) {
  throw OptionError(fmt::format("{}: {} {}", option, shown(text), why));
}

// Tells two mistakes apart: "12x" is not a decimal integer, while "0" for a range of 1 to 1024 is
// out of range. Both bounds are inclusive, and messages show the text as given.
std::int64_t parse_integer(std::string_view option, std::string_view text, std::int64_t low,
                           std::int64_t high) {
  std::string_view digits = text;
  // from_chars accepts a leading minus but no plus, so the plus is removed by hand.
  if (digits.starts_with('+')) {
    digits.remove_prefix(1);
  }
  const std::string_view unsigned_digits = digits.starts_with('-') ? digits.substr(1) : digits;
  if (unsigned_digits.empty() || unsigned_digits.find_first_not_of("0123456789") != std::string_view::npos) {
    refuse(option, text, "is not a decimal integer");
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A number too large for 64 bits, such as 99999999999999999999, comes back as an error from
  // from_chars and gets the same message as one outside low and high.
  if (error != std::errc{} || end != digits.data() + digits.size() || value < low || value > high) {
    refuse(option, text, fmt::format("is out of range ({} to {})", low, high));
  }
  return value;
}

std::chrono::milliseconds parse_timeout(std::string_view option, std::string_view text) {
  // The "24 hours" is fixed text beside a bound taken from a constant, so a change of
  // longest_timeout_seconds must change it too.
  const std::string why = fmt::format("is not a time limit: give seconds as a decimal number from {} to {} (24 hours)",
                                      shortest_timeout_seconds, longest_timeout_seconds);
  const std::optional<double> seconds = decimal_number(text);
  if (!seconds || !(*seconds >= shortest_timeout_seconds && *seconds <= longest_timeout_seconds)) {
    refuse(option, text, why);
  }
  // Rounds to the nearest millisecond: "2.0006" becomes 2001 ms. The lower bound of 0.001 s keeps
  // the result at 1 ms or more.
  return std::chrono::milliseconds(std::llround(*seconds * 1000.0));
}

double parse_percent(std::string_view option, std::string_view text) {
  // Removes one trailing "%" at most: "2%" is read as 2 and returned as 0.02, while "2%%" leaves
  // "2%" and is refused.
  const std::optional<double> percent = decimal_number(text.ends_with('%') ? text.substr(0, text.size() - 1) : text);
  if (!percent || !(*percent > 0 && *percent <= 100)) {
    refuse(option, text, "is not a percentage: give a decimal number above 0 and at most 100, e.g. 2%");
  }
  return *percent / 100;
}

// Unlike parse_percent, this returns the percentage itself, so "5" gives 5 and not 0.05. It
// accepts 0 and refuses a "%" sign.
double parse_threshold(std::string_view option, std::string_view text) {
  const std::optional<double> percent = decimal_number(text);
  if (!percent || !(*percent >= 0 && *percent <= most_threshold_percent)) {
    refuse(option, text,
           fmt::format("is not a threshold: give a percentage as a decimal number from 0 to {}",
                       most_threshold_percent));
  }
  return *percent;
}

std::vector<std::int32_t> parse_orders(std::string_view option, std::string_view text) {
  std::vector<std::int32_t> orders;
  for (const std::string_view piece : pieces_of(text, ',')) {
    if (piece.empty()) {
      // Shows the whole list, since an empty piece would show the user nothing; a malformed order
      // below is shown by itself.
      refuse(option, text, "has an empty order: give decimal integers separated by commas");
    }
    // The 32-bit limits make the cast lossless. Negative orders pass, as only the format and width
    // are checked here.
    orders.push_back(static_cast<std::int32_t>(parse_integer(option, piece, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max())));
  }
  return orders;
}

std::vector<std::string> parse_names(std::string_view option, std::string_view text, std::string_view what) {
  std::vector<std::string> names;
  for (const std::string_view piece : pieces_of(text, ',')) {
    if (piece.empty()) {
      refuse(option, text, fmt::format("has an empty name: give {} separated by commas", what));
    }
    names.emplace_back(piece);
  }
  return names;
}

std::vector<const ProgramInfo*> parse_programs(std::string_view option, std::string_view text) {
  // A flag left out arrives as empty text and becomes an empty list, without going through
  // parse_names.
  auto selected = select_programs(text.empty() ? std::vector<std::string>() : parse_names(option, text, "programs or families"));
  if (const auto* unknown = std::get_if<std::string>(&selected)) {
    refuse_unknown_program(option, *unknown);
  }
  return std::get<std::vector<const ProgramInfo*>>(std::move(selected));
}

const ProgramInfo& parse_program(std::string_view option, std::string_view text) {
  // An exact program name is tried first, so a name shared by a program and a family means the
  // program.
  if (const ProgramInfo* program = find_program(text)) {
    return *program;
  }
  auto family = select_programs({std::string(text)});
  if (const auto* programs = std::get_if<std::vector<const ProgramInfo*>>(&family)) {
    std::string names;
    for (const ProgramInfo* program : *programs) {
      names += (names.empty() ? "" : ", ") + std::string(program->name);
    }
    refuse(option, text, "is a family, not one program: give one of " + names);
  }
  // Reached when the text is neither a program nor a family; the call does not return, so no value
  // is needed after it.
  refuse_unknown_program(option, text);
}

SizeClass parse_size(std::string_view option, std::string_view text) {
  const std::optional<SizeClass> size = parse_size_class(text);
  if (!size) {
    // The class names are written out here while parse_size_class decides what is accepted, so the
    // two must be kept in step.
    refuse(option, text, "is not a size class (quick, default or full)");
  }
  return *size;
}

} // namespace loopwalk
