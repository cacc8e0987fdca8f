#include "driver/cli/compare_flags.hpp"

#include "driver/cli/values.hpp"
#include "driver/model/comparison.hpp"
#include "driver/report/comparison_plot.hpp"
#include "driver/report/counters_json.hpp"
#include "driver/report/json.hpp"

#include <fmt/format.h>

namespace loopwalk {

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
                      fmt::format("BASE.json then one or more OTHER.json: {} or {}", report::json_file_name,
                                  report::counters_json_name))
      ->required()
      ->expected(2, -1);
  compare->add_option("--threshold", text.threshold,
                      fmt::format("a change smaller than PCT % is not marked (default: {}); given, it also "
                                  "sets the exit status",
                                  ComparisonSettings{}.threshold_percent))
      ->type_name("PCT");
  compare->add_option("--format", text.format,
                      fmt::format("{} (default), {}", report::comparison_formats.front().name,
                                  report::format_names(report::comparison_formats, 1)))
      ->type_name("FORMAT");
  compare->add_option("--plot", text.plot,
                      fmt::format("draw each file's time per family against the order into FOLDER "
                                  "({0}.svg, {0}.png; timed runs only)",
                                  report::comparison_plot_stem))
      ->type_name("FOLDER");
  return compare;
}

CompareOptions compare_options_of(const CompareText& text) {
  CompareOptions options;
  options.files.assign(text.files.begin(), text.files.end());
  if (!text.threshold.empty()) {
    options.threshold_percent = parse_threshold("--threshold", text.threshold);
  }
  const std::optional<report::ComparisonFormat> format = report::format_named(report::comparison_formats, text.format);
  if (!format) {
    refuse("--format", text.format, "is not a format of compare (" + report::format_names(report::comparison_formats) + ")");
  }
  options.format = *format;
  if (!text.plot.empty()) {
    options.plot = text.plot;
  }
  return options;
}

} // namespace loopwalk
