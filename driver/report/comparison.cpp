#include "driver/report/comparison.hpp"

#include "driver/base/number_text.hpp"
#include "driver/base/text.hpp"
#include "driver/report/csv.hpp"
#include "driver/report/markdown.hpp"

#include <algorithm>
#include <array>

namespace loopwalk {

namespace {

std::string milliseconds(double seconds) { return fixed_text(seconds * 1000.0, 3); }

std::string padded(const std::string& text, std::size_t width, bool left = false) {
  if (text.size() >= width) {
    return text;
  }
  const std::string fill(width - text.size(), ' ');
  return left ? text + fill : fill + text;
}

std::string order_of(const ComparedRow& row) {
  return row.order ? std::to_string(*row.order) : "-";
}

bool counts(const Comparison& comparison) { return comparison.measure == Measure::counts; }

const char* change_word(Change change, Measure measure) {
  const bool counted = measure == Measure::counts;
  switch (change) {
  case Change::lower:
    return counted ? "fewer" : "faster";
  case Change::higher:
    return counted ? "more" : "slower";
  case Change::none:
    break;
  }
  return "";
}

const char* state_word(CellState state, Measure measure) {
  switch (state) {
  case CellState::missing:
    return "missing";
  case CellState::failed:
    return "failed";
  case CellState::measured:
    break;
  }
  return measure == Measure::counts ? "counted" : "timed";
}

const char* rule_word(Rule rule) {
  switch (rule) {
  case Rule::rank_test:
    return "mann-whitney";
  case Rule::ranges:
    return "ranges";
  case Rule::exact:
    break;
  }
  return "exact";
}

// A median in milliseconds, or a count as the whole number it is.
std::string value_text(const Cell& cell, Measure measure) {
  return measure == Measure::counts ? fixed_text(cell.value, 0) : milliseconds(cell.value);
}

std::string event_of(const ComparedRow& row) { return row.event.empty() ? "-" : row.event; }

std::string interval_text(const std::optional<stats::Bounds>& interval) {
  return interval ? "[" + fixed_text(interval->low, 3) + ", " + fixed_text(interval->high, 3) + "]" : "";
}

std::string percent(double threshold) { return shortest_text(threshold) + " %"; }

std::string method_text(const Comparison& comparison) {
  if (counts(comparison)) {
    return "The simulated counts are deterministic: a count is marked more or fewer when it moved by "
           "more than " +
           percent(comparison.settings.threshold_percent) +
           " from A's, and so is a geometric mean of the ratios, per family and event; its [ ] is the "
           "95 % Student-t interval of the mean log ratio, which says how alike the rows moved.";
  }
  return "A row is faster or slower when a two-sided Mann-Whitney U test on the kept wall "
         "times gives p < " +
         shortest_text(comparison.settings.significance) +
         " and its [ ], the 95 % bootstrap interval of the ratio of medians, lies wholly beyond " +
         percent(comparison.settings.threshold_percent) +
         "; a geometric mean when its [ ], the 95 % Student-t interval of the mean log ratio, does.";
}

// What a cell of a file other than the base shows: its median, the ratio,
// the interval and the change.
struct OtherColumns {
  std::string median;
  std::string ratio;
  std::string interval;
  std::string change;
};

OtherColumns columns_of(const Cell& cell, Measure measure) {
  if (cell.state != CellState::measured) {
    return {state_word(cell.state, measure), "", "", ""};
  }
  OtherColumns columns{value_text(cell, measure), "", "", ""};
  if (cell.ratio) {
    columns.ratio = fixed_text(*cell.ratio, 3);
    columns.interval = interval_text(cell.ratio_interval);
    columns.change = change_word(cell.change, measure);
    if (cell.change != Change::none && cell.rule == Rule::ranges) {
      columns.change += " (ranges)";
    }
  }
  return columns;
}

std::string base_column(const Cell& cell, Measure measure) {
  return cell.state == CellState::measured ? value_text(cell, measure) : state_word(cell.state, measure);
}

std::string geomean_text(const GeomeanCell& cell, Measure measure) {
  if (cell.rows == 0) {
    return "no rows in common";
  }
  std::string text = fixed_text(cell.value, 3);
  if (cell.interval) {
    text += ' ' + interval_text(cell.interval);
  }
  text += " over " + std::to_string(cell.rows) + (cell.rows == 1 ? " row" : " rows");
  if (cell.change != Change::none) {
    text += std::string(", ") + change_word(cell.change, measure);
  }
  return text;
}

std::string regression_text(const Regression& regression) {
  return file_label(regression.file) + ": " + escaped(regression.what) + " at " +
         fixed_text(regression.ratio, 3) + " x A";
}

// What the rows above a threshold are called, and the unit of a value.
std::string regressions_heading(const Comparison& comparison) {
  return (counts(comparison) ? "Counting more than A by more than " : "Slower than A by more than ") +
         percent(comparison.settings.threshold_percent) + ":";
}

std::string unit_of(const Comparison& comparison) { return counts(comparison) ? "count" : "ms"; }

// "real" or "real instructions": whose rows a geometric mean is taken over.
std::string geomean_name(const GeomeanRow& row) {
  const std::string family = row.family.empty() ? "overall" : row.family;
  return row.event.empty() ? family : family + ' ' + row.event;
}

constexpr std::size_t program_width = 18;
constexpr std::size_t order_width = 5;
constexpr std::size_t event_width = 22; // "hardware branch_misses"
constexpr std::size_t median_width = 12; // a count of billions
constexpr std::size_t ratio_width = 6;
constexpr std::size_t interval_width = 14;
constexpr std::size_t change_width = 15; // "slower (ranges)"

// Columns are separated by a blank even when a figure is wider than its
// column, so that no two figures ever run together.
// Counts have no interval column: they are exact.
void write_table_row(std::ostream& out, const ComparedRow& row, Measure measure) {
  out << padded(escaped(row.program), program_width, true) << ' '
      << padded(order_of(row), order_width) << ' ';
  if (measure == Measure::counts) {
    out << padded(escaped(event_of(row)), event_width, true) << ' ';
  }
  out << padded(base_column(row.cells.front(), measure), median_width);
  for (std::size_t file = 1; file < row.cells.size(); ++file) {
    const OtherColumns columns = columns_of(row.cells[file], measure);
    out << ' ' << padded(columns.median, median_width) << ' ' << padded(columns.ratio, ratio_width) << ' ';
    if (measure == Measure::wall_time) {
      out << padded(columns.interval, interval_width, true) << ' ';
    }
    out << (file + 1 < row.cells.size() ? padded(columns.change, change_width, true) : columns.change);
  }
  out << '\n';
}

void write_table(std::ostream& out, const Comparison& comparison) {
  for (std::size_t file = 0; file < comparison.files.size(); ++file) {
    out << file_label(file) << (file == 0 ? " (base): " : ": ")
        << escaped(comparison.files[file].source) << "\n   "
        << escaped(comparison.files[file].description) << '\n';
  }
  const std::string unit = ' ' + unit_of(comparison);
  out << '\n' << padded("program", program_width, true) << ' ' << padded("order", order_width) << ' ';
  if (counts(comparison)) {
    out << padded("event", event_width, true) << ' ';
  }
  out << padded("A" + unit, median_width);
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    const std::string label = file_label(file);
    out << ' ' << padded(label + unit, median_width) << ' ' << padded(label + "/A", ratio_width) << ' ';
    if (!counts(comparison)) {
      out << padded("95 % interval", interval_width, true) << ' ';
    }
    out << (file + 1 < comparison.files.size() ? padded("change", change_width, true) : "change");
  }
  out << '\n';
  for (const ComparedRow& row : comparison.rows) {
    write_table_row(out, row, comparison.measure);
  }
  out << "\nGeometric mean of the ratios to A:\n";
  std::size_t name_width = program_width - 1;
  for (const GeomeanRow& row : comparison.families) {
    name_width = std::max(name_width, escaped(geomean_name(row)).size());
  }
  const auto write_geomeans = [&](const GeomeanRow& row) {
    const std::string name = escaped(geomean_name(row));
    for (std::size_t file = 0; file < row.cells.size(); ++file) {
      if (row.cells[file].rows == 0 && !row.family.empty()) {
        continue; // a family this file shares with no row of A
      }
      out << "  " << padded(name, name_width, true) << ' ' << file_label(file + 1) << "/A "
          << geomean_text(row.cells[file], comparison.measure) << '\n';
    }
  };
  std::ranges::for_each(comparison.families, write_geomeans);
  write_geomeans(comparison.overall);
  out << '\n' << method_text(comparison) << '\n';
  for (const std::string& note : comparison.notes) {
    out << "Note: " << escaped(note) << '\n';
  }
  if (!comparison.regressions.empty()) {
    out << regressions_heading(comparison) << '\n';
    for (const Regression& regression : comparison.regressions) {
      out << "  " << regression_text(regression) << '\n';
    }
  }
}

// The files, then the table's head: a column group per file.
void write_markdown_head(std::ostream& out, const Comparison& comparison) {
  out << "# loopwalk comparison\n\n";
  for (std::size_t file = 0; file < comparison.files.size(); ++file) {
    out << "- **" << file_label(file) << "**" << (file == 0 ? " (base)" : "") << ": `"
        << markdown_cell(comparison.files[file].source) << "`, "
        << markdown_cell(comparison.files[file].description) << '\n';
  }
  const bool counted = counts(comparison);
  const std::string unit = " (" + unit_of(comparison) + ")";
  out << "\n| program | order |" << (counted ? " event |" : "") << " A" << unit << " |";
  std::string rule = counted ? "|---|--:|---|--:|" : "|---|--:|--:|";
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    const std::string label = file_label(file);
    out << ' ' << label << unit << " | " << label << "/A |" << (counted ? "" : " 95 % interval |")
        << " change |";
    rule += counted ? "--:|--:|---|" : "--:|--:|---|---|";
  }
  out << '\n' << rule << '\n';
}

void write_markdown_row(std::ostream& out, const ComparedRow& row, Measure measure) {
  const bool counted = measure == Measure::counts;
  out << "| " << markdown_cell(row.program) << " | " << order_of(row) << " | "
      << (counted ? markdown_cell(event_of(row)) + " | " : "") << base_column(row.cells.front(), measure)
      << " |";
  for (std::size_t file = 1; file < row.cells.size(); ++file) {
    const OtherColumns columns = columns_of(row.cells[file], measure);
    out << ' ' << columns.median << " | " << columns.ratio << " | " << (counted ? "" : columns.interval + " | ")
        << (columns.change.empty() ? "" : "**" + columns.change + "**") << " |";
  }
  out << '\n';
}

void write_markdown_geomeans(std::ostream& out, const Comparison& comparison) {
  out << "\n| rows | file | geometric mean of the ratios to A |\n|---|---|---|\n";
  const auto write_geomeans = [&](const GeomeanRow& row) {
    for (std::size_t file = 0; file < row.cells.size(); ++file) {
      if (row.cells[file].rows == 0 && !row.family.empty()) {
        continue;
      }
      const std::string name = markdown_cell(geomean_name(row));
      out << "| " << (row.family.empty() ? "**" + name + "**" : name) << " | " << file_label(file + 1)
          << " | " << geomean_text(row.cells[file], comparison.measure) << " |\n";
    }
  };
  std::ranges::for_each(comparison.families, write_geomeans);
  write_geomeans(comparison.overall);
}

void write_markdown_table(std::ostream& out, const Comparison& comparison) {
  write_markdown_head(out, comparison);
  for (const ComparedRow& row : comparison.rows) {
    write_markdown_row(out, row, comparison.measure);
  }
  write_markdown_geomeans(out, comparison);
  out << '\n' << method_text(comparison) << '\n';
  for (const std::string& note : comparison.notes) {
    out << "\n> " << markdown_cell(note) << '\n';
  }
  if (!comparison.regressions.empty()) {
    out << '\n' << regressions_heading(comparison) << "\n\n";
    for (const Regression& regression : comparison.regressions) {
      out << "- " << markdown_cell(regression_text(regression)) << '\n';
    }
  }
}

nlohmann::ordered_json optional_number(const std::optional<double>& value) {
  return value ? nlohmann::ordered_json(*value) : nullptr;
}

nlohmann::ordered_json bounds_json(const std::optional<stats::Bounds>& bounds) {
  return bounds ? nlohmann::ordered_json{{"low", bounds->low}, {"high", bounds->high}} : nullptr;
}

nlohmann::ordered_json cell_json(const Cell& cell, std::size_t file, Measure measure) {
  const bool measured = cell.state == CellState::measured;
  nlohmann::ordered_json json;
  json["file"] = file_label(file);
  json["state"] = state_word(cell.state, measure);
  if (measure == Measure::counts) {
    json["count"] = measured ? nlohmann::ordered_json(static_cast<std::int64_t>(cell.value)) : nullptr;
  } else {
    json["median_seconds"] = measured ? nlohmann::ordered_json(cell.value) : nullptr;
    json["ratio_interval"] = bounds_json(cell.ratio_interval);
    json["p_value"] = optional_number(cell.p_value);
  }
  json["ratio"] = optional_number(cell.ratio);
  json["rule"] = cell.ratio ? nlohmann::ordered_json(rule_word(cell.rule)) : nullptr;
  json["change"] = cell.ratio ? nlohmann::ordered_json(change_word(cell.change, measure)) : nullptr;
  return json;
}

nlohmann::ordered_json geomean_json(const GeomeanRow& row, Measure measure) {
  nlohmann::ordered_json cells = nlohmann::ordered_json::array();
  for (std::size_t file = 0; file < row.cells.size(); ++file) {
    const GeomeanCell& cell = row.cells[file];
    cells.push_back({{"file", file_label(file + 1)},
                     {"rows", cell.rows},
                     {"value", cell.rows > 0 ? nlohmann::ordered_json(cell.value) : nullptr},
                     {"interval", bounds_json(cell.interval)},
                     {"change", change_word(cell.change, measure)}});
  }
  return cells;
}

std::string csv_number(const std::optional<double>& value) {
  return value ? shortest_text(*value) : std::string();
}

// The fields of one row's cell of one file, in the order of the header.
std::vector<std::string> csv_fields(const Comparison& comparison, const ComparedRow& row,
                                    std::size_t file) {
  const Cell& cell = row.cells[file];
  const Measure measure = comparison.measure;
  const bool compared = cell.ratio.has_value();
  const bool measured = cell.state == CellState::measured;
  std::vector<std::string> fields{exporter::csv_field(row.program), exporter::csv_field(row.family),
                                  row.order ? std::to_string(*row.order) : std::string(exporter::no_order)};
  if (measure == Measure::counts) {
    fields.push_back(exporter::csv_field(row.event));
  }
  fields.insert(fields.end(), {file_label(file), exporter::csv_field(comparison.files[file].source),
                               state_word(cell.state, measure)});
  if (measure == Measure::counts) {
    fields.insert(fields.end(), {measured ? fixed_text(cell.value, 0) : "", csv_number(cell.ratio)});
  } else {
    const std::optional<stats::Bounds>& interval = cell.ratio_interval;
    fields.insert(fields.end(), {measured ? shortest_text(cell.value) : "", csv_number(cell.ratio),
                                 csv_number(interval ? std::optional(interval->low) : std::nullopt),
                                 csv_number(interval ? std::optional(interval->high) : std::nullopt),
                                 csv_number(cell.p_value)});
  }
  fields.insert(fields.end(),
                {compared ? rule_word(cell.rule) : "", compared ? change_word(cell.change, measure) : ""});
  return fields;
}

} // namespace

std::optional<ComparisonFormat> comparison_format(std::string_view name) {
  constexpr std::array<std::pair<std::string_view, ComparisonFormat>, 4> formats{{
      {"table", ComparisonFormat::table},
      {"markdown", ComparisonFormat::markdown},
      {"json", ComparisonFormat::json},
      {"csv", ComparisonFormat::csv},
  }};
  const auto* const found =
      std::ranges::find(formats, name, &std::pair<std::string_view, ComparisonFormat>::first);
  return found == formats.end() ? std::nullopt : std::optional(found->second);
}

nlohmann::ordered_json comparison_json(const Comparison& comparison) {
  nlohmann::ordered_json json;
  json["measure"] = counts(comparison) ? "counts" : "wall_time";
  json["threshold_percent"] = comparison.settings.threshold_percent;
  json["significance"] = comparison.settings.significance;
  json["method"] = method_text(comparison);
  nlohmann::ordered_json files = nlohmann::ordered_json::array();
  for (std::size_t file = 0; file < comparison.files.size(); ++file) {
    files.push_back({{"label", file_label(file)},
                     {"source", comparison.files[file].source},
                     {"description", comparison.files[file].description},
                     {"has_samples", comparison.files[file].has_samples}});
  }
  json["files"] = std::move(files);
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const ComparedRow& row : comparison.rows) {
    nlohmann::ordered_json cells = nlohmann::ordered_json::array();
    for (std::size_t file = 0; file < row.cells.size(); ++file) {
      cells.push_back(cell_json(row.cells[file], file, comparison.measure));
    }
    nlohmann::ordered_json compared{{"program", row.program},
                                    {"family", row.family},
                                    {"order", row.order ? nlohmann::ordered_json(*row.order) : nullptr}};
    if (counts(comparison)) {
      compared["event"] = row.event;
    }
    compared["cells"] = std::move(cells);
    rows.push_back(std::move(compared));
  }
  json["rows"] = std::move(rows);
  if (counts(comparison)) {
    nlohmann::ordered_json geomeans = nlohmann::ordered_json::array();
    for (const GeomeanRow& row : comparison.families) {
      geomeans.push_back({{"family", row.family.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(row.family)},
                          {"event", row.event},
                          {"cells", geomean_json(row, comparison.measure)}});
    }
    json["geomeans"] = std::move(geomeans);
  } else {
    nlohmann::ordered_json families = nlohmann::ordered_json::object();
    for (const GeomeanRow& family : comparison.families) {
      families[family.family] = geomean_json(family, comparison.measure);
    }
    json["family_geomeans"] = std::move(families);
    json["overall_geomean"] = geomean_json(comparison.overall, comparison.measure);
  }
  json["notes"] = comparison.notes;
  nlohmann::ordered_json regressions = nlohmann::ordered_json::array();
  for (const Regression& regression : comparison.regressions) {
    regressions.push_back({{"file", file_label(regression.file)},
                           {"what", regression.what},
                           {"ratio", regression.ratio}});
  }
  json["regressions"] = std::move(regressions);
  return json;
}

void write_comparison_csv(std::ostream& out, const Comparison& comparison) {
  out << (counts(comparison) ? "program,family,order,event,file,source,state,count,ratio_to_base,rule,change\n"
                              : "program,family,order,file,source,state,median_s,ratio_to_base,ratio_low,"
                                "ratio_high,p_value,rule,change\n");
  for (const ComparedRow& row : comparison.rows) {
    for (std::size_t file = 0; file < row.cells.size(); ++file) {
      const std::vector<std::string> fields = csv_fields(comparison, row, file);
      for (std::size_t index = 0; index < fields.size(); ++index) {
        out << (index == 0 ? "" : ",") << fields[index];
      }
      out << '\n';
    }
  }
}

void write_comparison(std::ostream& out, const Comparison& comparison, ComparisonFormat format) {
  switch (format) {
  case ComparisonFormat::table:
    write_table(out, comparison);
    return;
  case ComparisonFormat::markdown:
    write_markdown_table(out, comparison);
    return;
  case ComparisonFormat::json:
    out << comparison_json(comparison).dump(2, ' ', false,
                                            nlohmann::ordered_json::error_handler_t::replace)
        << '\n';
    return;
  case ComparisonFormat::csv:
    write_comparison_csv(out, comparison);
    return;
  }
}

} // namespace loopwalk
