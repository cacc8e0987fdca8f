// The command line: every option of every command, its default and its
// validation, stated once. Values are read as text and checked here, so that
// every refusal names the option and the value in the same words.
#pragma once

#include "suite/catalog.hpp"
#include "suite/plan.hpp"
#include "suite/stats.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace suite {

// What the programs run and how: shared by the timed run and the verification.
struct Selection {
  std::vector<const ProgramInfo*> programs;            // in catalog order
  std::optional<std::vector<std::int32_t>> orders;     // explicit orders, when listed
  std::filesystem::path bin_dir;                       // the programs' folder (install_layout.hpp)
  std::string level;                                   // the instruction-set level they were built for
  std::string level_choice;                            // why those, e.g. "chosen with --target"
  std::chrono::milliseconds timeout{120'000};          // per run
};

struct RunOptions {
  Selection selection;
  SizeClass size = SizeClass::standard;
  stats::StoppingRule stopping;                        // how many counted runs each row gets
  std::optional<std::uint64_t> seed;                   // of the rounds' order; default: a fresh one
  std::optional<int> pin_cpu;                          // the processor every run is bound to
  std::optional<std::filesystem::path> output;         // default: results/<build label>
  bool plot = true;
};

struct VerifyOptions {
  Selection selection;
  unsigned workers = 1;                                // default: every core
};

struct CountersOptions {
  Selection selection;
  SizeClass size = SizeClass::standard;
  std::optional<std::filesystem::path> output;         // default: results/<build label>
  unsigned workers = 1;                                // default: every core
  bool plot = true;
};

struct CompareOptions {
  std::filesystem::path first;
  std::filesystem::path second;
};

struct ShowVersion {};

// Help was asked for and printed; the status to end with.
struct HelpShown {
  int status = 0;
};

using Command = std::variant<RunOptions, VerifyOptions, CountersOptions, CompareOptions, ShowVersion, HelpShown>;

// A refused command line, with its one-line message (without the
// "loopwalk: " every diagnostic starts with).
class OptionError : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

// Parses the command line; help goes to standard output. Throws OptionError.
Command parse_command_line(int argc, const char* const* argv);

// The value checks, one per kind of value; `option` names the option in the
// message. Integers are decimal, with an optional sign and leading zeros.
std::int64_t parse_integer(std::string_view option, std::string_view text, std::int64_t low,
                           std::int64_t high);
std::chrono::milliseconds parse_timeout(std::string_view option, std::string_view text);
// A share in percent, above 0 and at most 100, with or without a "%": "2",
// "2%" and "0.5%"; returned as a fraction (0.02).
double parse_percent(std::string_view option, std::string_view text);
std::vector<std::int32_t> parse_orders(std::string_view option, std::string_view text);
std::vector<const ProgramInfo*> parse_programs(std::string_view option, std::string_view text);
SizeClass parse_size(std::string_view option, std::string_view text);

} // namespace suite
