// What each command is given, every default stated once: the options the
// command line parses into, and the error a refused command line raises.
#pragma once

#include "driver/measures/stats.hpp"
#include "driver/programs/build_list.hpp"
#include "driver/programs/catalog.hpp"
#include "driver/programs/plan.hpp"
#include "driver/report/formats.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace loopwalk {

// One run past this is killed and its row fails.
inline constexpr std::chrono::seconds default_run_timeout{120};

// What the programs run and how: shared by the timed run and the verification.
struct Selection {
  std::vector<const ProgramInfo*> programs;            // in catalog order
  std::optional<std::vector<std::int32_t>> orders;     // explicit orders, when listed
  std::filesystem::path bin_dir;                       // the programs' folder (install_layout.hpp)
  std::string level;                                   // the instruction-set level they were built for
  std::string level_choice;                            // why those, e.g. "chosen with --target"
  bool known_build = true;                             // false for --bin-dir: a build of its own
  std::chrono::milliseconds timeout{default_run_timeout}; // per run
};

struct RunOptions {
  Selection selection;
  SizeClass size = SizeClass::standard;
  stats::StoppingRule stopping;                        // how many counted runs each row gets
  std::optional<std::uint64_t> seed;                   // of the rounds' order; default: a fresh one
  std::optional<int> pin_cpu;                          // the processor every run is bound to; none: --no-pin
  std::optional<std::filesystem::path> output;         // default: results/<build label>-<level>
  bool plot = true;
  // Where the run is recorded (default: default_history(), whatever the
  // output folder); none with --no-history.
  std::optional<std::filesystem::path> history;
  bool record_history = true;
};

struct VerifyOptions {
  Selection selection;
  unsigned workers = 1;                                // default: every core
};

struct CountersOptions {
  Selection selection;
  SizeClass size = SizeClass::standard;
  std::optional<std::filesystem::path> output;         // default: results/<build label>-<level>
  unsigned workers = 1;                                // default: every core
  bool plot = true;
};

struct CompareOptions {
  std::vector<std::filesystem::path> files;            // the base first, then the others; or one run of two builds
  std::optional<double> threshold_percent;             // --threshold: status 1 past it
  report::ComparisonFormat format = report::ComparisonFormat::table;
  std::optional<std::filesystem::path> plot;           // folder for compare.svg and .png
};

// compare --run: builds' programs timed in one run, each in pairs with the base's.
struct CompareRunOptions {
  std::vector<const ProgramInfo*> programs;            // in catalog order
  std::optional<std::vector<std::int32_t>> orders;     // explicit orders, when listed
  SizeClass size = SizeClass::standard;
  std::chrono::milliseconds timeout{default_run_timeout}; // per run
  BuildList builds;                                    // made first, then timed before bin_dirs
  std::vector<std::filesystem::path> bin_dirs;         // the builds' programs, the base's first
  std::optional<std::uint64_t> seed;                   // of the rounds' order; default: a fresh one
  std::optional<int> pin_cpu;                          // the processor every run is bound to; none: --no-pin
  std::optional<std::filesystem::path> output;         // default: paired_builds_folder under results_root
  std::optional<double> threshold_percent;             // --threshold: status 1 past it
  report::ComparisonFormat format = report::ComparisonFormat::table;
  std::optional<std::filesystem::path> plot;           // folder for compare.svg and .png
};

// builds: the programs made with compilers, levels and flags.
struct BuildsOptions {
  BuildList list;
};

struct ExportOptions {
  report::ExportFormat format = report::ExportFormat::gbench;
  std::filesystem::path file;
};

// Where the results go unless told: a folder per build and level under the
// root, and one history file there, in the working folder, which every timed
// run writes and `loopwalk history` reads whatever --output says.
inline constexpr std::string_view results_root = "results";
inline constexpr std::string_view history_file_name = "history.sqlite";
inline constexpr std::string_view paired_builds_folder = "builds";

// The history file of a timed run and of `loopwalk history` without --db.
std::filesystem::path default_history();

// The output folder used without --output, as the help describes it.
std::string default_output_text();

struct HistoryOptions {
  std::filesystem::path database = default_history();
  std::vector<std::filesystem::path> merge;            // other history files to copy from
  std::vector<std::filesystem::path> add;              // results files to record
  std::optional<std::string> program;                  // whose history to show
  std::optional<std::int32_t> order;
  std::optional<std::filesystem::path> plot;           // default: the database's folder
};

struct ReportOptions {
  std::filesystem::path folder;                        // a timed run's output folder
  std::filesystem::path history = default_history();  // read for the previous run of the build
};

// limits: the machine's limits measured, or those kept in the history.
inline constexpr std::string_view limits_file_name = "limits.json";

struct LimitsOptions {
  bool cached = false;                                 // print the kept set, measure nothing
  std::filesystem::path kernels_dir;                   // the folder of the kernels' program (the programs')
  std::optional<int> pin_cpu;                          // the processor the kernels are bound to; none: --no-pin
  std::optional<std::filesystem::path> output;         // default: results/limits.json when measuring
  std::filesystem::path history = default_history();
  bool history_given = false;                          // --db: its folder must exist
  bool record_history = true;                          // false with --no-history
};

struct ShowVersion {};

// Help was asked for and printed; the status to end with.
struct HelpShown {
  int status = 0;
};

using Command = std::variant<RunOptions, VerifyOptions, CountersOptions, CompareOptions, CompareRunOptions,
                             BuildsOptions, ExportOptions, HistoryOptions, ReportOptions, LimitsOptions, ShowVersion,
                             HelpShown>;

// A refused command line, with its one-line message (without the
// "loopwalk: " every diagnostic starts with).
class OptionError : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

} // namespace loopwalk
