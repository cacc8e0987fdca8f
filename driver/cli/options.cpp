#include "driver/cli/options.hpp"

#include "driver/base/text.hpp"
#include "driver/measures/affinity.hpp"
#include "driver/model/comparison.hpp"
#include "driver/programs/install_layout.hpp"
#include "driver/report/comparison_plot.hpp"
#include "driver/report/written_files.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <sched.h>

namespace loopwalk {

namespace {

// Defaults, in the units the user gives them; the stopping rule's and the
// threshold's are those of their own structures.
constexpr std::string_view default_size = "default";
constexpr stats::StoppingRule default_stopping;
std::string default_min_runs() { return std::to_string(default_stopping.min_runs); }
std::string default_max_runs() { return std::to_string(default_stopping.max_runs); }
std::string default_precision() { return fmt::format("{}%", default_stopping.precision * 100); }
std::string default_max_time() { return fmt::format("{}", default_stopping.time_budget.value_or(0)); }
std::string default_timeout() { return std::to_string(default_run_timeout.count()); }
// A simulated run is some 50 times slower than the program itself.
constexpr std::string_view default_simulation_timeout = "3600";
constexpr std::int64_t most_runs = 1000;
constexpr std::int64_t most_workers = 1024;
// A slowdown past 1000 % is not a threshold but a broken build.
constexpr double most_threshold_percent = 1000;
// A time limit below the timer's resolution, or above a day, is a mistake.
constexpr double shortest_timeout_seconds = 0.001;
constexpr double longest_timeout_seconds = 24 * 60 * 60;

// The value as the user gave it, escaped and cut short, for a message.
std::string shown(std::string_view text) {
  constexpr std::size_t longest_shown = 40;
  return loopwalk::quoted(bounded(text, longest_shown, text.size()));
}

[[noreturn]] void refuse(std::string_view option, std::string_view text, std::string_view why) {
  throw OptionError(fmt::format("{}: {} {}", option, shown(text), why));
}

// A decimal number without sign or exponent, e.g. "120" or "0.5".
std::optional<double> decimal_number(std::string_view text) {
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

std::vector<std::string_view> split_at_commas(std::string_view text) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    pieces.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
    if (comma == std::string_view::npos) {
      return pieces;
    }
    start = comma + 1;
  }
}

std::string program_help() {
  std::string text = "programs or families, comma-separated (default: all):";
  std::string_view family;
  for (const ProgramInfo& program : all_programs()) {
    if (program.family != family) {
      family = program.family;
      text += "\n  " + std::string(family) + ":";
    }
    text += " " + std::string(program.name);
  }
  return text;
}

// The raw text of the options shared by the timed run and the verification.
struct SelectionText {
  std::string programs;
  std::string orders;
  std::string bin_dir; // empty: found from the driver's own folder
  std::string target;  // empty: the best installed level the CPU runs
  std::string timeout{default_timeout()};
};

void add_selection_options(CLI::App& app, SelectionText& text, const std::string& orders_help) {
  app.add_option("-p,--programs", text.programs, program_help())->type_name("NAMES");
  app.add_option("-n,--orders", text.orders, orders_help)->type_name("LIST");
  CLI::Option* bin_dir =
      app.add_option("--bin-dir", text.bin_dir,
                     "folder the programs are taken from (default: beside the driver in its build "
                     "tree, or the installed level folder that --target chooses)")
          ->type_name("DIR");
  app.add_option("--target", text.target,
                 "instruction-set level of the installed programs to run, e.g. x86-64 or "
                 "x86-64-v3 (default: the highest installed level this CPU supports)")
      ->type_name("LEVEL")
      ->excludes(bin_dir);
  app.add_option("--timeout", text.timeout,
                 fmt::format("seconds one run may take before it is killed and its row fails, "
                             "from {} to {} (default: {})",
                             shortest_timeout_seconds, longest_timeout_seconds, text.timeout))
      ->type_name("SECONDS");
}

Selection selection_of(const SelectionText& text, const CLI::App& app) {
  Selection selection;
  selection.programs = parse_programs("--programs", text.programs);
  if (app.count("--orders") > 0) {
    selection.orders = parse_orders("--orders", text.orders);
  }
  auto source = program_source(text.bin_dir, text.target);
  if (const auto* error = std::get_if<std::string>(&source)) {
    throw OptionError(fmt::format("{}: {}", text.bin_dir.empty() ? "--target" : "--bin-dir", *error));
  }
  auto& programs = std::get<ProgramSource>(source);
  selection.bin_dir = std::move(programs.folder);
  selection.level = std::move(programs.target);
  selection.level_choice = std::move(programs.choice);
  selection.known_build = programs.known_build;
  selection.timeout = parse_timeout("--timeout", text.timeout);
  return selection;
}

struct CompareText {
  std::vector<std::string> files;
  std::string threshold;
  std::string format{comparison_formats.front().name};
  std::string plot;
};

CLI::App* add_compare_command(CLI::App& app, CompareText& text) {
  CLI::App* compare = app.add_subcommand(
      "compare",
      "Puts the rows of every file in one table: the base's median (A) and each other file's "
      "median and ratio to A with its 95 % interval, marked slower or faster when a Mann-Whitney "
      "U test on the kept samples gives p < 0.05 and the whole interval passes the threshold; then the "
      "geometric mean of the ratios per family and overall. Files of loopwalk counters compare "
      "the same way, a row per program, order and event, a count marked more or fewer when it "
      "moved past the threshold. Exits with 1 when --threshold is given and a row or an overall "
      "geometric mean is slower (counts more) than A past it, 2 when a file cannot be read.");
  compare->add_option("FILES", text.files,
                      fmt::format("BASE.json then one or more OTHER.json: {} or {}", exporter::json_file_name,
                                  exporter::counters_json_name))
      ->required()
      ->expected(2, -1);
  compare->add_option("--threshold", text.threshold,
                      fmt::format("a change smaller than PCT % is not marked (default: {}); given, it also "
                                  "sets the exit status",
                                  ComparisonSettings{}.threshold_percent))
      ->type_name("PCT");
  compare->add_option("--format", text.format,
                      fmt::format("{} (default), {}", comparison_formats.front().name,
                                  format_names(comparison_formats, 1)))
      ->type_name("FORMAT");
  compare->add_option("--plot", text.plot,
                      fmt::format("draw each file's time per family against the order into FOLDER "
                                  "({0}.svg, {0}.png; timed runs only)",
                                  exporter::comparison_plot_stem))
      ->type_name("FOLDER");
  return compare;
}

CompareOptions compare_options_of(const CompareText& text) {
  CompareOptions options;
  options.files.assign(text.files.begin(), text.files.end());
  if (!text.threshold.empty()) {
    options.threshold_percent = parse_threshold("--threshold", text.threshold);
  }
  const std::optional<ComparisonFormat> format = format_named(comparison_formats, text.format);
  if (!format) {
    refuse("--format", text.format, "is not a format of compare (" + format_names(comparison_formats) + ")");
  }
  options.format = *format;
  if (!text.plot.empty()) {
    options.plot = text.plot;
  }
  return options;
}

struct ExportText {
  std::string format;
  std::string file;
};

CLI::App* add_export_command(CLI::App& app, ExportText& text) {
  CLI::App* export_app = app.add_subcommand(
      "export", "Writes a results file on standard output in the JSON layout of Google "
                "Benchmark (gbench: its compare.py reads two of them) or of hyperfine, or as "
                "Markdown.");
  export_app->add_option("--format", text.format, format_names(export_formats))
      ->required()
      ->type_name("FORMAT");
  export_app->add_option("FILE", text.file, fmt::format("the {} to export", exporter::json_file_name))->required();
  return export_app;
}

ExportOptions export_options_of(const ExportText& text) {
  const std::optional<ExportFormat> format = format_named(export_formats, text.format);
  if (!format) {
    refuse("--format", text.format, "is not a format of export (" + format_names(export_formats) + ")");
  }
  return {*format, text.file};
}

struct HistoryText {
  std::string database = default_history().string();
  std::vector<std::string> merge;
  std::vector<std::string> add;
  std::string program;
  std::string order;
  std::string plot;
};

CLI::App* add_history_command(CLI::App& app, HistoryText& text) {
  CLI::App* history = app.add_subcommand(
      "history", "Shows the runs recorded in the history file (every timed run is), or with "
                 "--program, that program's median at one order in every recorded run as a table "
                 "and a plot; --merge copies in the runs of other history files, --add records "
                 "results files.");
  history->add_option("--db", text.database,
                      "the history file (default: " + default_history().string() + ")")
      ->type_name("FILE");
  history->add_option("--merge", text.merge, "another history file whose runs this one lacks")
      ->type_name("FILE");
  history->add_option("--add", text.add, fmt::format("a {} to record", exporter::json_file_name))->type_name("FILE");
  history->add_option("-p,--program", text.program, "the program whose history to show")
      ->type_name("NAME");
  history->add_option("-n,--order", text.order,
                      "its order (none for a program that reads no order)")
      ->type_name("N")
      ->needs("--program");
  history->add_option("--plot", text.plot,
                      "folder for the picture (default: the history file's folder)")
      ->type_name("FOLDER")
      ->needs("--program");
  return history;
}

HistoryOptions history_options_of(const HistoryText& text, const CLI::App& history) {
  HistoryOptions options;
  options.database = text.database;
  options.merge.assign(text.merge.begin(), text.merge.end());
  options.add.assign(text.add.begin(), text.add.end());
  if (history.count("--program") > 0) {
    options.program = text.program;
  }
  if (history.count("--order") > 0) {
    options.order = static_cast<std::int32_t>(parse_integer(
        "--order", text.order, std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
  }
  if (!text.plot.empty()) {
    options.plot = text.plot;
  }
  return options;
}

} // namespace

std::filesystem::path default_history() { return std::filesystem::path(results_root) / history_file_name; }

std::int64_t parse_integer(std::string_view option, std::string_view text, std::int64_t low,
                           std::int64_t high) {
  std::string_view digits = text;
  if (digits.starts_with('+')) {
    digits.remove_prefix(1);
  }
  const std::string_view unsigned_digits = digits.starts_with('-') ? digits.substr(1) : digits;
  if (unsigned_digits.empty() || unsigned_digits.find_first_not_of("0123456789") != std::string_view::npos) {
    refuse(option, text, "is not a decimal integer");
  }
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size() || value < low || value > high) {
    refuse(option, text, fmt::format("is out of range ({} to {})", low, high));
  }
  return value;
}

std::chrono::milliseconds parse_timeout(std::string_view option, std::string_view text) {
  const std::string why = fmt::format("is not a time limit: give seconds as a decimal number from {} to {} (24 hours)",
                                      shortest_timeout_seconds, longest_timeout_seconds);
  const std::optional<double> seconds = decimal_number(text);
  if (!seconds || !(*seconds >= shortest_timeout_seconds && *seconds <= longest_timeout_seconds)) {
    refuse(option, text, why);
  }
  return std::chrono::milliseconds(std::llround(*seconds * 1000.0));
}

double parse_percent(std::string_view option, std::string_view text) {
  const std::optional<double> percent = decimal_number(text.ends_with('%') ? text.substr(0, text.size() - 1) : text);
  if (!percent || !(*percent > 0 && *percent <= 100)) {
    refuse(option, text, "is not a percentage: give a decimal number above 0 and at most 100, e.g. 2%");
  }
  return *percent / 100;
}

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
  for (const std::string_view piece : split_at_commas(text)) {
    if (piece.empty()) {
      refuse(option, text, "has an empty order: give decimal integers separated by commas");
    }
    orders.push_back(static_cast<std::int32_t>(parse_integer(option, piece, std::numeric_limits<std::int32_t>::min(),
                                                             std::numeric_limits<std::int32_t>::max())));
  }
  return orders;
}

std::vector<const ProgramInfo*> parse_programs(std::string_view option, std::string_view text) {
  std::vector<std::string> names;
  if (!text.empty()) {
    for (const std::string_view piece : split_at_commas(text)) {
      if (piece.empty()) {
        refuse(option, text, "has an empty name: give programs or families separated by commas");
      }
      names.emplace_back(piece);
    }
  }
  auto selected = select_programs(names);
  if (const auto* unknown = std::get_if<std::string>(&selected)) {
    throw OptionError(fmt::format("{}: no program or family is called {} (see loopwalk --help)", option,
                                  shown(*unknown)));
  }
  return std::get<std::vector<const ProgramInfo*>>(std::move(selected));
}

SizeClass parse_size(std::string_view option, std::string_view text) {
  const std::optional<SizeClass> size = parse_size_class(text);
  if (!size) {
    refuse(option, text, "is not a size class (quick, default or full)");
  }
  return *size;
}

Command parse_command_line(int argc, const char* const* argv) {
  CLI::App app{fmt::format("Runs every program of the suite as a fresh process at each selected order and at\n"
                           "order 0 (its start-up): one warm-up run of each program, then rounds in which\n"
                           "every row runs once, in a shuffled order, until each row's median is precise\n"
                           "enough; every output is checked byte for byte against the oracle. Prints the\n"
                           "table and the family ratios, writes {}, {} and the plots\n"
                           "({}, with gnuplot) into the output folder, saving the results\n"
                           "after every round. Exits with 1 when any row failed, 2 when the run could\n"
                           "not be done, 128 + N when stopped by signal N.",
                           exporter::json_file_name, exporter::csv_file_name,
                           name_patterns(exporter::plot_file_names)),
               "loopwalk"};
  bool version = false;
  app.add_flag("--version", version, "print the revision, compiler, flags and target of this build");

  SelectionText run_text;
  add_selection_options(app, run_text,
                        "explicit orders, comma-separated decimal integers, instead of a size class; "
                        "orders above a program's capacity are skipped for it, and orders of 0 and "
                        "below give the zero result");
  std::string size_text{default_size};
  app.add_option("-s,--size", size_text,
                 "named set of orders: quick (a smoke test in seconds), default (every program at "
                 "its capacity and below it, about two minutes on two cores), full (a log-spaced "
                 "sweep for the plot); each program runs those up to its capacity:" +
                     describe_size_classes())
      ->type_name("CLASS")
      ->excludes("--orders");
  std::string min_runs_text{default_min_runs()};
  std::string max_runs_text{default_max_runs()};
  std::string precision_text{default_precision()};
  std::string max_time_text{default_max_time()};
  std::string runs_text;
  std::string seed_text;
  std::string pin_text;
  auto* min_runs = app.add_option("--min-runs", min_runs_text,
                                  fmt::format("counted runs every row gets at least, 1 to {} (default: {}, the "
                                              "fewest whose median interval reaches 95 %)",
                                              most_runs, default_min_runs()))
                       ->type_name("N");
  auto* max_runs = app.add_option("--max-runs", max_runs_text,
                                  fmt::format("counted runs a row gets at most (default: {})", default_max_runs()))
                       ->type_name("N");
  app.add_option("--precision", precision_text,
                 fmt::format("a row stops once the 95 % interval of its median is within this share of "
                             "the median on either side (default: {})",
                             default_precision()))
      ->type_name("PCT");
  app.add_option("--max-time", max_time_text,
                 fmt::format("seconds of counted runs after which a row stops, once it has its "
                             "--min-runs (default: {})",
                             default_max_time()))
      ->type_name("SECONDS");
  app.add_option("-k,--runs", runs_text, "exactly K counted runs per row (--min-runs K --max-runs K)")
      ->type_name("K")
      ->excludes(min_runs)
      ->excludes(max_runs);
  app.add_option("--seed", seed_text,
                 fmt::format("seed of the shuffled order of each round, to repeat a run's order (default: a fresh "
                             "one, recorded in {})",
                             exporter::json_file_name))
      ->type_name("N");
  app.add_option("--pin", pin_text, "run every program on this processor only, and record it")
      ->type_name("CPU");
  std::string output_text;
  app.add_option("-o,--output", output_text,
                 fmt::format("folder for the results and plots (default: {}/<compiler>-<version>); the "
                             "run first removes the files it writes there ({})",
                             results_root, name_patterns(exporter::timed_run_files)))
      ->type_name("DIR");
  bool no_plot = false;
  app.add_flag("--no-plot", no_plot,
               fmt::format("write no plot files ({})", name_patterns(exporter::plot_file_names)));

  CLI::App* verify = app.add_subcommand(
      "verify", "Checks without timing every order from 1 to the capacity of the 500-capacity "
                "programs and a spread of orders up to 2000 for the character programs, on every "
                "core, and reports each mismatch.");
  SelectionText verify_text;
  add_selection_options(*verify, verify_text,
                        "explicit orders, comma-separated decimal integers, instead of the full spread");
  const std::vector<int> allowed = allowed_processors();
  std::string workers_text = std::to_string(allowed.size());
  verify->add_option("-j,--jobs", workers_text,
                     fmt::format("programs run at once, 1 to {} (default: the processors this driver may "
                                 "run on, {})",
                                 most_workers, workers_text))
      ->type_name("N");

  CLI::App* counters = app.add_subcommand(
      "counters", "Counts each kernel's instructions, memory accesses, cache misses and branch "
                  "mispredictions under cachegrind, per step, and checks its stated work.");
  SelectionText counters_text;
  counters_text.timeout = default_simulation_timeout;
  add_selection_options(*counters, counters_text,
                        "explicit orders, comma-separated decimal integers from 1, instead of a size class");
  std::string counters_size_text{default_size};
  counters->add_option("-s,--size", counters_size_text,
                       "named set of orders: quick (seconds), default (about two minutes on two cores), "
                       "full (up to the capacities, long); each program runs those up to its capacity:" +
                           describe_counter_size_classes())
      ->type_name("CLASS")
      ->excludes("--orders");
  std::string counters_output_text;
  counters->add_option("-o,--output", counters_output_text,
                       fmt::format("folder for the results and plots (default: {}/<compiler>-<version>); the run "
                                   "first removes the files it writes there ({})",
                                   results_root, name_patterns(exporter::counters_files)))
      ->type_name("DIR");
  std::string counters_workers_text = workers_text;
  counters->add_option("-j,--jobs", counters_workers_text,
                       fmt::format("simulations run at once, 1 to {} (default: the processors this driver "
                                   "may run on, {})",
                                   most_workers, workers_text))
      ->type_name("N");
  bool counters_no_plot = false;
  counters->add_flag("--no-plot", counters_no_plot,
                     fmt::format("write no plot files ({})", name_patterns(exporter::misses_plot_names)));

  CompareText compare_text;
  CLI::App* compare = add_compare_command(app, compare_text);
  ExportText export_text;
  CLI::App* export_app = add_export_command(app, export_text);
  HistoryText history_text;
  CLI::App* history = add_history_command(app, history_text);
  std::string history_database;
  app.add_option("--db", history_database,
                 fmt::format("the history file this run is recorded in (default: {} beside the "
                             "output folder, so {})",
                             history_file_name, default_history().string()))
      ->type_name("FILE");
  bool no_history = false;
  app.add_flag("--no-history", no_history, "record this run in no history file")->excludes("--db");
  app.require_subcommand(0, 1);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& help) {
    return HelpShown{app.exit(help)};
  } catch (const CLI::CallForAllHelp& help) {
    return HelpShown{app.exit(help)};
  } catch (const CLI::ParseError& error) {
    throw OptionError(error.what());
  }
  if (version) {
    return ShowVersion{};
  }
  if (verify->parsed()) {
    return VerifyOptions{selection_of(verify_text, *verify),
                         static_cast<unsigned>(parse_integer("--jobs", workers_text, 1, most_workers))};
  }
  if (counters->parsed()) {
    CountersOptions options;
    options.selection = selection_of(counters_text, *counters);
    options.size = parse_size("--size", counters_size_text);
    if (!counters_output_text.empty()) {
      options.output = counters_output_text;
    }
    options.workers = static_cast<unsigned>(parse_integer("--jobs", counters_workers_text, 1, most_workers));
    options.plot = !counters_no_plot;
    return options;
  }
  if (compare->parsed()) {
    return compare_options_of(compare_text);
  }
  if (export_app->parsed()) {
    return export_options_of(export_text);
  }
  if (history->parsed()) {
    return history_options_of(history_text, *history);
  }
  RunOptions run;
  run.selection = selection_of(run_text, app);
  run.size = parse_size("--size", size_text);
  if (!runs_text.empty()) {
    run.stopping.min_runs = static_cast<int>(parse_integer("--runs", runs_text, 1, most_runs));
    run.stopping.max_runs = run.stopping.min_runs;
  } else {
    run.stopping.min_runs = static_cast<int>(parse_integer("--min-runs", min_runs_text, 1, most_runs));
    run.stopping.max_runs = static_cast<int>(parse_integer("--max-runs", max_runs_text, 1, most_runs));
    if (run.stopping.max_runs < run.stopping.min_runs) {
      refuse("--max-runs", max_runs_text, fmt::format("is below --min-runs {}", run.stopping.min_runs));
    }
  }
  run.stopping.precision = parse_percent("--precision", precision_text);
  run.stopping.time_budget = std::chrono::duration<double>(parse_timeout("--max-time", max_time_text)).count();
  if (!seed_text.empty()) {
    run.seed = static_cast<std::uint64_t>(
        parse_integer("--seed", seed_text, 0, std::numeric_limits<std::int64_t>::max()));
  }
  if (!pin_text.empty()) {
    run.pin_cpu = static_cast<int>(parse_integer("--pin", pin_text, 0, CPU_SETSIZE - 1));
    if (std::ranges::find(allowed, *run.pin_cpu) == allowed.end()) {
      refuse("--pin", pin_text,
             fmt::format("is not among the processors this driver may run on ({})", processor_list(allowed)));
    }
  }
  if (!output_text.empty()) {
    run.output = output_text;
  }
  run.plot = !no_plot;
  if (!history_database.empty()) {
    run.history = history_database;
  }
  run.record_history = !no_history;
  return run;
}

} // namespace loopwalk
