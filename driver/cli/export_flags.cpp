/*
 * Declares the export subcommand and converts its two texts, a format name and a results file,
 * into ExportOptions. CLI11 enforces only that both are present. Whether the format exists is
 * decided after parsing, against the same table that supplies the names shown in the help.
 */
#include "driver/cli/export_flags.hpp"

#include "driver/cli/values.hpp"
#include "driver/report/written_files.hpp"

#include <fmt/format.h>

namespace loopwalk {

CLI::App* add_export_command(CLI::App& app, ExportText& text) {
  CLI::App* export_app = app.add_subcommand(
      "export", "Writes a results file on standard output in the JSON layout of Google "
                "Benchmark (gbench: its compare.py reads two of them) or of hyperfine, or as "
                "Markdown.");
  export_app->add_option("--format", text.format, report::format_names(report::export_formats))
      ->required()
      ->type_name("FORMAT");
  export_app->add_option("FILE", text.file, fmt::format("the {} to export", report::json_file_name))->required();
  return export_app;
}

ExportOptions export_options_of(const ExportText& text) {
  const std::optional<report::ExportFormat> format = report::format_named(report::export_formats, text.format);
  // The dereference in the return below relies on refuse not coming back from here.
  if (!format) {
    refuse("--format", text.format, "is not a format of export (" + report::format_names(report::export_formats) + ")");
  }
  return {*format, text.file};
}

} // namespace loopwalk
