/*
 * Declares the flags of the timed run, which is what the driver does when no subcommand is named,
 * and converts them into RunOptions. The flags therefore sit on the app itself. Defaults are
 * written into the RunText as text before parsing, in the form a user would type, so given and
 * default values go through the same checks afterwards. Rules on which flags may meet are left to
 * CLI11, while ranges and the order of the two run counts are checked in the conversion.
 */
#include "driver/cli/run_flags.hpp"

#include "driver/base/files.hpp"
#include "driver/cli/values.hpp"
#include "driver/measures/affinity.hpp"
#include "driver/model/results.hpp"
#include "driver/report/written_files.hpp"

#include <fmt/format.h>
#include <optional>

namespace loopwalk {

namespace {

// The upper bound for --runs, --min-runs and --max-runs alike, also quoted in the help.
constexpr std::int64_t most_runs = most_counted_runs;

// The stopping rule's defaults, in the units the flags take.
constexpr stats::StoppingRule default_stopping;
std::string default_min_runs() { return std::to_string(default_stopping.min_runs); }
std::string default_max_runs() { return std::to_string(default_stopping.max_runs); }
// Turns a share into the percentage the flags take: 0.025 becomes "2.5%". parse_percent reads this
// text back when the flag is not given.
std::string percent_text(double share) { return fmt::format("{}%", share * 100); }
std::string default_precision() { return percent_text(default_stopping.precision); }
std::string default_ratio_precision() { return percent_text(default_stopping.ratio_precision); }
// The budget is optional in the rule; without one the text would be 0.
std::string default_max_time() { return fmt::format("{}", default_stopping.time_budget.value_or(0)); }

} // namespace

// Returns nothing, unlike the functions that add a subcommand, because the caller already holds
// the app. It must run before the parse, with a RunText that lives until the conversion.
void add_run_options(CLI::App& app, RunText& text) {
  app.description(fmt::format("Runs every program of the suite as a fresh process at each selected order and at\n"
                              "order 0 (its start-up), all on one processor (--pin), in rounds in which every\n"
                              "row runs once, in a shuffled order (a row with a family ratio right next to its\n"
                              "family's direct-order row), in blocks of {} rounds that each pad the programs'\n"
                              "environment afresh and run them from fresh copies of their files (in $TMPDIR,\n"
                              "else /tmp, removed when the run ends), each copy warmed by one uncounted run,\n"
                              "until, at a block's end and after {} blocks, each ratio (its interval formed\n"
                              "over the blocks), or the median of a row without one, is precise enough or the\n"
                              "row's time budget is spent; every output is checked byte for byte against the\n"
                              "oracle.\n"
                              "Prints the table, the family ratios (marked * where short of their precision)\n"
                              "and the machine's speed states, writes {}, {} and the plots\n"
                              "({}, with gnuplot) into the output folder, saving the results\n"
                              "after every round. Exits with 1 when any row failed, 2 when the run could\n"
                              "not be done, 128 + N when stopped by signal N.",
                              default_stopping.rounds_per_block, default_stopping.min_blocks,
                              report::json_file_name, report::csv_file_name,
                              name_patterns(report::plot_file_names)));
  // Declared before --size, whose excludes looks up --orders by name and throws if it is not there
  // yet.
  add_selection_options(app, text.selection,
                        "explicit orders, comma-separated decimal integers, instead of a size class; "
                        "an order listed twice runs once, orders above a program's capacity are "
                        "skipped for it, and orders of 0 and below give the zero result");
  text.size = name_of(RunOptions{}.size);
  app.add_option("-s,--size", text.size,
                 "named set of orders: quick (a smoke test in seconds), default (every program at "
                 "its capacity and below it, about two minutes on two cores), full (a log-spaced "
                 "sweep for the plot); each program runs those up to its capacity:" +
                     describe_size_classes())
      ->type_name("CLASS")
      ->excludes("--orders");
  // These five texts are never empty after this, so the conversion parses them without asking
  // whether their flags were given. They must be set before the parse, or they would overwrite
  // what the user typed.
  text.min_runs = default_min_runs();
  text.max_runs = default_max_runs();
  text.precision = default_precision();
  text.ratio_precision = default_ratio_precision();
  text.max_time = default_max_time();
  // This pointer and the next are kept for --runs, which excludes both flags.
  auto* min_runs = app.add_option("--min-runs", text.min_runs,
                                  fmt::format("counted runs every row gets at least, 1 to {} (default: {}, the "
                                              "fewest whose median interval reaches 95 %)",
                                              most_runs, default_min_runs()))
                       ->type_name("N");
  auto* max_runs = app.add_option("--max-runs", text.max_runs,
                                  fmt::format("counted runs a row gets at most (default: {})", default_max_runs()))
                       ->type_name("N");
  app.add_option("--precision", text.precision,
                 fmt::format("a row without a family ratio stops once the 95 % interval of its median is "
                             "within this share of the median on either side (default: {})",
                             default_precision()))
      ->type_name("PCT");
  app.add_option("--ratio-precision", text.ratio_precision,
                 fmt::format("a row with a family ratio gets pairs until the 95 % interval of its ratio is "
                             "within this share of the ratio on either side (default: {})",
                             default_ratio_precision()))
      ->type_name("PCT");
  app.add_option("--max-time", text.max_time,
                 fmt::format("a row's time budget: the seconds of its counted runs, with its baseline's "
                             "runs in its pairs, after which it stops, once it has its --min-runs and blocks (default: {})",
                             default_max_time()))
      ->type_name("SECONDS");
  // Has no default text: an empty string is how the conversion knows that --min-runs and
  // --max-runs decide.
  app.add_option("-k,--runs", text.runs, "exactly K counted runs per row (--min-runs K --max-runs K)")
      ->type_name("K")
      ->excludes(min_runs)
      ->excludes(max_runs);
  app.add_option("--seed", text.seed,
                 fmt::format("seed of the shuffled order of each round, to repeat a run's order (default: a fresh "
                             "one, recorded in {})",
                             report::json_file_name))
      ->type_name("N");
  add_pin_options(app, text.pin, text.no_pin);
  app.add_option("-o,--output", text.output,
                 fmt::format("folder for the results and plots (default: {}); the "
                             "run first removes the files it writes there ({})",
                             default_output_text(), name_patterns(report::timed_run_files)))
      ->type_name("DIR");
  app.add_flag("--no-plot", text.no_plot,
               fmt::format("write no plot files ({})", name_patterns(report::plot_file_names)));
  // Bound to a text that is left empty here, so the default path appears only in the help and the
  // conversion can tell whether a file was given.
  app.add_option("--db", text.history,
                 fmt::format("the history file this run is recorded in (default: {} in the working "
                             "folder, whatever --output says, its folder made if need be; loopwalk history reads "
                             "it); a file given here goes in a folder that exists)",
                             default_history().string()))
      ->type_name("FILE");
  app.add_flag("--no-history", text.no_history, "record this run in no history file")->excludes("--db");
}

// Expects texts that add_run_options prepared and the parser then filled; the app is passed on so
// that the selection can be read from it.
RunOptions run_options_of(const RunText& text, const CLI::App& app) {
  RunOptions run;
  run.selection = selection_of(text.selection, app);
  run.size = parse_size("--size", text.size);
  // Tested first because the other two texts hold their defaults even when --runs is given. With
  // --runs 30 both bounds become 30, so neither precision nor time can change the number of runs.
  if (!text.runs.empty()) {
    run.stopping.min_runs = static_cast<int>(parse_integer("--runs", text.runs, 1, most_runs));
    run.stopping.max_runs = run.stopping.min_runs;
  } else {
    run.stopping.min_runs = static_cast<int>(parse_integer("--min-runs", text.min_runs, 1, most_runs));
    run.stopping.max_runs = static_cast<int>(parse_integer("--max-runs", text.max_runs, 1, most_runs));
    // Equal bounds pass; --min-runs 50 --max-runs 40 is refused. So is a --min-runs above the
    // default maximum when --max-runs is left out, because the default text is compared like a
    // given one.
    if (run.stopping.max_runs < run.stopping.min_runs) {
      refuse("--max-runs", text.max_runs, fmt::format("is below --min-runs {}", run.stopping.min_runs));
    }
  }
  run.stopping.precision = parse_percent("--precision", text.precision);
  run.stopping.ratio_precision = parse_percent("--ratio-precision", text.ratio_precision);
  // Converts the parsed duration to seconds as a double, keeping fractions: 1500 ms would become
  // 1.5. The budget is set on each conversion, from the default text if need be.
  run.stopping.time_budget = std::chrono::duration<double>(parse_timeout("--max-time", text.max_time)).count();
  run.seed = seed_of(text.seed);
  run.pin_cpu = pinned_processor_of(text.pin, text.no_pin);
  // An empty text means the flag was not given, since explicitly empty values are refused before
  // this is called; RunOptions then keeps its own default.
  if (!text.output.empty()) {
    run.output = text.output;
  }
  run.plot = !text.no_plot;
  // As with the output folder, the default path stays in place unless --db named a file. Whether
  // anything is recorded is a separate switch, set below.
  if (!text.history.empty()) {
    run.history = text.history;
  }
  run.record_history = !text.no_history;
  return run;
}

} // namespace loopwalk
