/*
 * Makes CSV text from results, both for a timed run and, through csv_table and
 * provenance_and_status, for other tables. A timed run is driven by one table of columns, each a
 * name with a function that reads its field from a row's figures. The header is taken from the
 * names and the records from the functions, so the two keep the same order. The build, machine,
 * date and completion follow as a common tail on each record.
 */
#include "driver/report/csv.hpp"

#include "driver/base/number_text.hpp"
#include "driver/base/text.hpp"
#include "driver/report/row_figures.hpp"

#include <algorithm>
#include <array>
#include <utility>

namespace loopwalk::report {

namespace {

// At full precision: each figure reads back as the double the JSON holds.
std::string number(double value) { return shortest_text(value); }

// A column of suite.csv: its name and its field of a row, empty where the
// row has no such figure.
struct Column {
  std::string_view name;
  // A plain function pointer, so the lambdas in the table can capture nothing and must find what
  // they need in the row.
  std::string (*field)(const RowFigures& line);
};

// The field of the row's summary, or of its net time, when it has one.
template <typename Figure> std::string of_summary(const RowFigures& line, Figure figure) {
  // The figure is called only when the summary exists, so the lambdas passed in may use it without
  // a test of their own; a row without one gets an empty field.
  return line.summary != nullptr ? figure(*line.summary) : std::string();
}
template <typename Figure> std::string of_net(const RowFigures& line, Figure figure) {
  return line.net != nullptr ? figure(*line.net) : std::string();
}

// The order here is the order of the columns in the file. The size must match the entries: with a
// larger size the last ones would hold a null function, which csv_text would call. A column is
// added by one entry and a size one higher; the header follows by itself.
constexpr std::array<Column, 32> columns{{
    {"program", [](const RowFigures& line) { return line.row->program; }},
    {"family", [](const RowFigures& line) { return line.row->family; }},
    {"order",
     [](const RowFigures& line) {
       // A missing order is written as the marker, unlike the other missing figures, which are
       // left empty.
       return line.row->order ? std::to_string(*line.row->order) : std::string(no_order);
     }},
    {"check", [](const RowFigures& line) { return std::string(name_of(line.row->verdict)); }},
    {"reason", [](const RowFigures& line) { return line.row->reason; }},
    {"output", [](const RowFigures& line) { return line.row->output; }},
    {"expected", [](const RowFigures& line) { return line.row->expected; }},
    {"runs", [](const RowFigures& line) { return of_summary(line, [](const RowSummary& s) { return std::to_string(s.runs); }); }},
    {"wall_median_s", [](const RowFigures& line) { return of_summary(line, [](const RowSummary& s) { return number(s.wall.median); }); }},
    {"wall_ci95_low_s", [](const RowFigures& line) { return of_summary(line, [](const RowSummary& s) { return number(s.wall.interval.low); }); }},
    {"wall_ci95_high_s", [](const RowFigures& line) { return of_summary(line, [](const RowSummary& s) { return number(s.wall.interval.high); }); }},
    {"wall_q1_s", [](const RowFigures& line) { return of_summary(line, [](const RowSummary& s) { return number(s.wall.quartiles.lower); }); }},
    {"wall_q3_s", [](const RowFigures& line) { return of_summary(line, [](const RowSummary& s) { return number(s.wall.quartiles.upper); }); }},
    {"wall_min_s", [](const RowFigures& line) { return of_summary(line, [](const RowSummary& s) { return number(s.wall.min); }); }},
    {"wall_max_s", [](const RowFigures& line) { return of_summary(line, [](const RowSummary& s) { return number(s.wall.max); }); }},
    {"outliers", [](const RowFigures& line) { return of_summary(line, [](const RowSummary& s) { return std::to_string(s.wall.outliers.total()); }); }},
    {"wall_cv", [](const RowFigures& line) { return of_summary(line, [](const RowSummary& s) { return s.wall.cv ? number(*s.wall.cv) : ""; }); }},
    {"cpu_median_s", [](const RowFigures& line) { return of_summary(line, [](const RowSummary& s) { return number(s.cpu.median); }); }},
    {"peak_rss_kib", [](const RowFigures& line) { return of_summary(line, [](const RowSummary& s) { return std::to_string(s.peak_rss_kib); }); }},
    {"startup_s", [](const RowFigures& line) { return of_net(line, [](const NetTime& n) { return number(n.startup.value); }); }},
    {"net_s", [](const RowFigures& line) { return of_net(line, [](const NetTime& n) { return number(n.net.value); }); }},
    {"net_low_s", [](const RowFigures& line) { return of_net(line, [](const NetTime& n) { return number(n.net.low); }); }},
    {"net_high_s", [](const RowFigures& line) { return of_net(line, [](const NetTime& n) { return number(n.net.high); }); }},
    {"net_ns_per_step", [](const RowFigures& line) { return of_net(line, [](const NetTime& n) { return n.per_step_ns ? number(n.per_step_ns->value) : ""; }); }},
    {"ratio_to_baseline", [](const RowFigures& line) { return line.ratio != nullptr ? number(line.ratio->ratio) : ""; }},
    {"ratio_ci95_low", [](const RowFigures& line) { return line.ratio != nullptr ? number(line.ratio->interval.low) : ""; }},
    {"ratio_ci95_high", [](const RowFigures& line) { return line.ratio != nullptr ? number(line.ratio->interval.high) : ""; }},
    {"ratio_ci95_over", [](const RowFigures& line) { return line.ratio != nullptr ? std::string(line.ratio->interval_over()) : ""; }},
    {"short_of_target", [](const RowFigures& line) { return std::string(line.short_of_target ? "true" : "false"); }},
    {"predicted_ns_per_step", [](const RowFigures& line) { return line.explained != nullptr ? number(line.explained->prediction.ns_per_step) : ""; }},
    {"bound", [](const RowFigures& line) { return line.explained != nullptr ? std::string(bound_name(line.explained->prediction.bound)) : ""; }},
    {"efficiency", [](const RowFigures& line) { return line.explained != nullptr && line.explained->efficiency ? number(*line.explained->efficiency) : ""; }},
}};

} // namespace

// The names go through the same path as the records, so they are written by csv_field too. The
// comma stands before each field but the first, and each line ends in a newline, the last one
// included. With no records the text is the header alone. The length of a record is not compared
// with the header's, so callers must keep the two equal.
std::string csv_table(const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& records) {
  std::string text;
  const auto add_record = [&](const std::vector<std::string>& fields) {
    for (std::size_t field = 0; field < fields.size(); ++field) {
      text += (field == 0 ? "" : ",") + csv_field(fields[field]);
    }
    text += '\n';
  };
  add_record(names);
  std::ranges::for_each(records, add_record);
  return text;
}

// The fields must stand in the order of provenance_and_status_columns, twelve in all; nothing ties
// the two lists together, so a change to one needs the same change to the other. An unknown
// processor model or kernel becomes an empty field, which keeps the later ones in their columns.
std::vector<std::string> provenance_and_status(const BuildFacts& build, const Machine& machine, const std::string& date,
                                               Completion completion) {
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
          date,
          std::string(name_of(completion))};
}

// Names and fields are both made by walking the column table and then adding the tail, so a record
// has 32 fields of its own and 12 shared ones, 44 like the header.
std::string csv_text(const Results& results, const Figures& figures) {
  std::vector<std::string> names;
  names.reserve(columns.size() + provenance_and_status_columns.size());
  for (const Column& column : columns) {
    names.emplace_back(column.name);
  }
  names.insert(names.end(), provenance_and_status_columns.begin(), provenance_and_status_columns.end());
  // Built once, since it depends on the run and not on the row.
  const std::vector<std::string> tail =
      provenance_and_status(results.build, results.machine, results.date, results.completion);
  std::vector<std::vector<std::string>> records;
  for (const RowFigures& line : rows_with_figures(results, figures)) {
    std::vector<std::string> fields;
    fields.reserve(names.size());
    for (const Column& column : columns) {
      fields.push_back(column.field(line));
    }
    // The tail is copied rather than moved, because the next row needs it again; the finished
    // record can be moved, as it is not used afterwards.
    fields.insert(fields.end(), tail.begin(), tail.end());
    records.push_back(std::move(fields));
  }
  return csv_table(names, records);
}

} // namespace loopwalk::report
