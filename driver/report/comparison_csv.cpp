/*
 * Writes a comparison as flat CSV, one record per pair of row and file. write_comparison_csv picks
 * the header by the measure, and csv_fields builds each record by the same choice, so a column
 * added to one must be added to the other at the same place. Missing figures become empty fields,
 * which keeps the number of fields constant within a table.
 */
#include "driver/report/comparison.hpp"

#include "driver/base/number_text.hpp"
#include "driver/report/comparison_words.hpp"
#include "driver/report/csv.hpp"

namespace loopwalk::report {

using namespace comparison_words;

namespace {

// An absent value gives an empty field, which a reader can tell from a measured 0.
std::string csv_number(const std::optional<double>& value) {
  return value ? shortest_text(*value) : std::string();
}

// The fields of one row's cell of one file, in the order of the header.
std::vector<std::string> csv_fields(const Comparison& comparison, const ComparedRow& row,
                                    std::size_t file) {
  const Cell& cell = row.cells[file];
  const Measure measure = comparison.measure;
  const bool compared = cell.compared;
  const bool measured = cell.state == CellState::measured;
  // The order is optional: a row without one gets the no_order word in place of a number.
  std::vector<std::string> fields{row.program, row.family,
                                  row.order ? std::to_string(*row.order) : std::string(report::no_order)};
  if (measure == Measure::counts) {
    fields.push_back(row.event);
  }
  fields.insert(fields.end(), {file_label(file), comparison.files[file].source,
                               state_word(cell.state, measure)});
  // Counts add two fields here and times six, so a record has 11 fields for counts (3 + 1 + 3 + 2
  // + 2) and 14 for times (3 + 3 + 6 + 2), as the two headers have.
  if (measure == Measure::counts) {
    fields.insert(fields.end(), {measured ? fixed_text(cell.value, 0) : "", csv_number(cell.ratio)});
  } else {
    const std::optional<stats::Bounds>& interval = cell.ratio_interval;
    fields.insert(fields.end(), {measured ? shortest_text(cell.value) : "", csv_number(cell.ratio),
                                 csv_number(interval ? std::optional(interval->low) : std::nullopt),
                                 csv_number(interval ? std::optional(interval->high) : std::nullopt),
                                 csv_number(cell.net_ratio), csv_number(cell.p_value)});
  }
  // The rule and the change mean something only for a compared cell; otherwise both fields stay
  // empty.
  fields.insert(fields.end(),
                {compared ? rule_word(cell.rule) : "", compared ? change_word(cell.change, measure) : ""});
  return fields;
}

} // namespace

void write_comparison_csv(std::ostream& out, const Comparison& comparison) {
  const std::vector<std::string> names =
      counts(comparison) ? std::vector<std::string>{"program", "family", "order", "event", "file", "source", "state",
                                                    "count", "ratio_to_base", "rule", "change"}
                         : std::vector<std::string>{"program", "family", "order", "file", "source", "state",
                                                    "median_s", "ratio_to_base", "ratio_low", "ratio_high",
                                                    "net_ratio", "p_value", "rule", "change"};
  std::vector<std::vector<std::string>> records;
  for (const ComparedRow& row : comparison.rows) {
    // Starts at 0, so the base gets records too: 3 rows of 2 files give 6 records.
    for (std::size_t file = 0; file < row.cells.size(); ++file) {
      records.push_back(csv_fields(comparison, row, file));
    }
  }
  out << csv_table(names, records);
}

} // namespace loopwalk::report
