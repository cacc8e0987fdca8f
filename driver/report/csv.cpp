#include "driver/report/csv.hpp"

#include "driver/base/text.hpp"

#include <fmt/format.h>

namespace loopwalk::exporter {

namespace {

std::string number(double value) { return fmt::format("{:.6f}", value); }

constexpr std::size_t figure_field_count = 12;

std::vector<std::string> figure_fields(const std::optional<Summary>& summary) {
  if (!summary) {
    return std::vector<std::string>(figure_field_count, "");
  }
  const stats::Summary& wall = summary->wall;
  return {std::to_string(summary->runs),
          number(wall.median),
          number(wall.interval.low),
          number(wall.interval.high),
          number(wall.quartiles.lower),
          number(wall.quartiles.upper),
          number(wall.min),
          number(wall.max),
          std::to_string(wall.outliers.total()),
          wall.cv ? number(*wall.cv) : "",
          number(summary->cpu.median),
          std::to_string(summary->peak_rss_kib)};
}

std::vector<std::string> net_fields(const std::optional<NetTime>& net) {
  if (!net) {
    return {"", "", "", "", ""};
  }
  return {number(net->startup.value), number(net->net.value), number(net->net.low), number(net->net.high),
          net->per_step_ns ? number(net->per_step_ns->value) : ""};
}

} // namespace

std::string csv_field(std::string_view text) {
  std::string field;
  for (const char c : text) {
    if (c == '\n') {
      field += "\\n";
    } else if (c == '\r') {
      field += "\\r";
    } else {
      field += c;
    }
  }
  return field.find_first_of(",\"") == std::string::npos ? field : doubling_quotes(field, '"');
}

std::string csv_record(const std::vector<std::string>& fields) {
  std::string text;
  for (std::size_t field = 0; field < fields.size(); ++field) {
    text += (field == 0 ? "" : ",") + csv_field(fields[field]);
  }
  return text + '\n';
}

std::vector<std::string> provenance_fields(const BuildFacts& build, const Machine& machine, const std::string& date) {
  return {build.compiler,
          build.compiler_version,
          build.build_type,
          build.walk,
          build.target,
          build.flags,
          build.revision,
          machine.cpu_model.value_or(""),
          std::to_string(machine.cores),
          machine.kernel.value_or(""),
          date};
}

std::string csv_text(const Results& results, const Figures& figures) {
  std::string text =
      "program,family,order,check,reason,output,expected,runs,"
      "wall_median_s,wall_ci95_low_s,wall_ci95_high_s,wall_q1_s,wall_q3_s,wall_min_s,wall_max_s,"
      "outliers,wall_cv,cpu_median_s,peak_rss_kib,startup_s,net_s,net_low_s,net_high_s,"
      "net_ns_per_step,ratio_to_baseline," +
      std::string(provenance_columns) + ",status\n";
  for (std::size_t index = 0; index < results.rows.size(); ++index) {
    const Row& row = results.rows[index];
    std::vector<std::string> fields{row.program,
                                    row.family,
                                    row.order ? std::to_string(*row.order) : std::string(no_order),
                                    std::string(name_of(row.verdict)),
                                    row.reason,
                                    row.output,
                                    row.expected};
    const std::vector<std::string> figures_of_row = figure_fields(figures.summaries[index]);
    fields.insert(fields.end(), figures_of_row.begin(), figures_of_row.end());
    const std::vector<std::string> net_of_row = net_fields(figures.net_times[index]);
    fields.insert(fields.end(), net_of_row.begin(), net_of_row.end());
    const auto& ratio = figures.row_ratios[index];
    fields.push_back(ratio ? number(*ratio) : "");
    const std::vector<std::string> provenance = provenance_fields(results.build, results.machine, results.date);
    fields.insert(fields.end(), provenance.begin(), provenance.end());
    fields.emplace_back(name_of(results.completion));
    text += csv_record(fields);
  }
  return text;
}

} // namespace loopwalk::exporter
