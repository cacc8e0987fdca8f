/*
 * Declares the report subcommand, which takes a timed run's folder and a history file, and hands
 * both on as ReportOptions without checking them here.
 */
#include "driver/cli/report_flags.hpp"

#include "driver/report/written_files.hpp"

#include <fmt/format.h>

namespace loopwalk {

CLI::App* add_report_command(CLI::App& app, ReportText& text) {
  CLI::App* report_app = app.add_subcommand(
      "report", fmt::format("Writes {} again into the folder of a timed run from its files: the run's {}, the "
                            "counters file there if any, and the previous run of the same build in the history.",
                            report::html_file_name, report::json_file_name));
  report_app->add_option("DIR", text.folder, "the folder the timed run wrote")->required()->type_name("FOLDER");
  report_app->add_option("--db", text.database, "the history file (default: " + default_history().string() + ")")
      ->type_name("FILE");
  return report_app;
}

// Filled by position: folder first, then history file. The latter holds the default path unless
// --db replaced it, so no test for a missing flag is needed.
ReportOptions report_options_of(const ReportText& text) { return {text.folder, text.database}; }

} // namespace loopwalk
