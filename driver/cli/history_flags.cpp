/*
 * Declares the flags for looking into the history file or adding to it, and converts them into
 * HistoryOptions after the parse. CLI11 stores plain text and lists; the rules that tie flags
 * together, an order or a plot needing a program, are checked during the conversion. That is why
 * the conversion also takes the parsed subcommand: it asks how often a flag was given.
 */
#include "driver/cli/history_flags.hpp"

#include "driver/cli/values.hpp"
#include "driver/report/written_files.hpp"

#include <fmt/format.h>
#include <limits>

namespace loopwalk {

CLI::App* add_history_command(CLI::App& app, HistoryText& text) {
  CLI::App* history = app.add_subcommand(
      "history", "Shows the runs recorded in the history file (every timed run is), or with "
                 "-p and -n, that program's median at one order in every recorded run as a table "
                 "and a plot; --merge copies in the runs of other history files, --add records "
                 "results files.");
  history->add_option("--db", text.database,
                      "the history file (default: " + default_history().string() + ")")
      ->type_name("FILE");
  history->add_option("--merge", text.merge, "another history file whose runs this one lacks")
      ->type_name("FILE");
  history->add_option("--add", text.add, fmt::format("a {} to record", report::json_file_name))->type_name("FILE");
  history->add_option("-p,--programs", text.program, "the program whose history to show, at the order -n gives")
      ->type_name("NAME");
  history->add_option("-n,--orders", text.order, "its order (none for a program that reads no order)")
      ->type_name("N");
  // The names these flags had before they took the timed run's; kept out of the help.
  history->add_option("--program", text.program)->group("");
  // Bound to the same string as --orders, so the conversion reads one text whichever name was
  // used, but the two names are counted separately and their counts must be added up.
  history->add_option("--order", text.order)->group("");
  history->add_option("--plot", text.plot,
                      "folder for the picture (default: the history file's folder)")
      ->type_name("FOLDER");
  return history;
}

HistoryOptions history_options_of(const HistoryText& text, const CLI::App& history) {
  HistoryOptions options;
  options.database = text.database;
  options.merge.assign(text.merge.begin(), text.merge.end());
  options.add.assign(text.add.begin(), text.add.end());
  const bool program_given = history.count("--programs") + history.count("--program") > 0;
  if (program_given) {
    // Messages name --programs even when the older spelling was typed.
    options.program = std::string(parse_program("--programs", text.program).name);
  }
  if (history.count("--orders") + history.count("--order") > 0) {
    // An order alone selects nothing, so it is refused rather than ignored.
    if (!program_given) {
      throw OptionError("--orders: the history of one order is a program's: give the program with -p too");
    }
    // The bounds are those of int32, so the cast loses nothing: 2147483647 is the largest order
    // let through. Zero and negative orders are within the range.
    options.order = static_cast<std::int32_t>(parse_integer(
        "--orders", text.order, std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max()));
  }
  // Only the program is required here: a plot without -n passes, since a program that reads no
  // order has none to give.
  if (!text.plot.empty() && !program_given) {
    throw OptionError("--plot: draws a program's history: give the program with -p and its order with -n");
  }
  if (!text.plot.empty()) {
    options.plot = text.plot;
  }
  return options;
}

} // namespace loopwalk
