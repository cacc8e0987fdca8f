/*
 * Builds the whole CSV text in memory, header first and then one record per row. Each record is
 * gathered as a list of plain strings and quoted only when it is joined, so the steps before that
 * need not care about commas. The header and the order in which fields are appended are kept in
 * step by hand: a column added to one must be added to the other at the same place.
 */
#include "suite/export/csv.hpp"

#include "suite/text.hpp"

#include <fmt/format.h>

namespace suite::exporter {

namespace {

// Fixed notation with six decimals, so 0.0125 becomes 0.012500 and small values never turn to an
// exponent.
std::string number(double value) { return fmt::format("{:.6f}", value); }

std::vector<std::string> figure_fields(const std::optional<Summary>& summary) {
  if (!summary) {
    // One run count, three figures for each of three times and one peak make 11 fields. A row
    // without figures needs as many empty ones, or its later columns would slide left.
    return std::vector<std::string>(11, "");
  }
  std::vector<std::string> fields{std::to_string(summary->runs)};
  for (const Spread* spread : {&summary->wall, &summary->user, &summary->system}) {
    fields.push_back(number(spread->median));
    fields.push_back(number(spread->min));
    fields.push_back(number(spread->max));
  }
  fields.push_back(std::to_string(summary->peak_rss_kib));
  return fields;
}

} // namespace

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\n\r") == std::string_view::npos) {
    return std::string(text);
  }
  // Inner quotes are doubled, so a"b becomes "a""b".
  return doubling_quotes(text, '"');
}

std::string csv_text(const Results& results, const Figures& figures) {
  std::string text =
      "program,family,order,check,reason,output,expected,runs,"
      "wall_median_s,wall_min_s,wall_max_s,user_median_s,user_min_s,user_max_s,"
      "system_median_s,system_min_s,system_max_s,peak_rss_kib,ratio_to_baseline,"
      "compiler,compiler_version,build_type,walk,target,flags,revision,cpu_model,cores,os,date,"
      "status\n";
  const BuildFacts& build = results.build;
  const Machine& machine = results.machine;
  for (std::size_t index = 0; index < results.rows.size(); ++index) {
    const Row& row = results.rows[index];
    std::vector<std::string> fields{row.program,
                                    row.family,
                                    row.order ? std::to_string(*row.order) : "",
                                    std::string(name_of(row.verdict)),
                                    row.reason,
                                    row.output,
                                    row.expected};
    // Summaries and row ratios are matched to rows by index, so both need an entry for each row,
    // even an empty one.
    const std::vector<std::string> figures_of_row = figure_fields(figures.summaries[index]);
    fields.insert(fields.end(), figures_of_row.begin(), figures_of_row.end());
    const auto& ratio = figures.row_ratios[index];
    fields.push_back(ratio ? number(*ratio) : "");
    fields.insert(fields.end(), {build.compiler, build.compiler_version, build.build_type, build.walk,
                                 build.target, build.flags, build.revision, machine.cpu_model,
                                 std::to_string(machine.cores), machine.os, results.date,
                                 std::string(name_of(results.completion))});
    for (std::size_t field = 0; field < fields.size(); ++field) {
      text += (field == 0 ? "" : ",") + csv_field(fields[field]);
    }
    text += '\n';
  }
  return text;
}

} // namespace suite::exporter
