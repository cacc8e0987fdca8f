/*
 * Turns a finished comparison into text in one of four formats, chosen in write_comparison. The
 * console table and the Markdown document share the helpers that format cells, geometric means and
 * regressions, so both show the same figures, with medians in milliseconds. JSON and CSV give
 * medians in seconds and mark a figure that does not exist with null or an empty field. The
 * writers take the changes as the comparison decided them and do not judge a ratio again.
 */
#include "suite/comparison_report.hpp"

#include "suite/export/csv.hpp"
#include "suite/export/markdown.hpp"
#include "suite/number_text.hpp"
#include "suite/text.hpp"

#include <algorithm>
#include <array>

namespace suite {

namespace {

// A median of 0.0125 seconds is shown as 12.500.
std::string milliseconds(double seconds) { return fixed_text(seconds * 1000.0, 3); }

// Text as wide as the column or wider is returned whole, because a cut figure would mislead. The
// early return also keeps the unsigned subtraction below from wrapping around. Width is counted in
// bytes: "7" in a width of 3 gets two blanks in front.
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

// No change gives an empty word, so the change column stays blank for a row that was compared and
// found level.
const char* change_word(Change change) {
  switch (change) {
  case Change::faster:
    return "faster";
  case Change::slower:
    return "slower";
  case Change::none:
    break;
  }
  return "";
}

// The return after the switch serves timed cells and also gives the function a result on every
// path.
const char* state_word(CellState state) {
  switch (state) {
  case CellState::missing:
    return "missing";
  case CellState::failed:
    return "failed";
  case CellState::timed:
    break;
  }
  return "timed";
}

const char* rule_word(Rule rule) { return rule == Rule::rank_test ? "mann-whitney" : "ranges"; }

// A missing interval gives empty text, so callers can fill the column without testing first. A
// typical interval such as [1.020, 1.100] takes 14 characters, which is what interval_width
// allows.
std::string interval_text(const std::optional<stats::Bounds>& interval) {
  return interval ? "[" + fixed_text(interval->low, 3) + ", " + fixed_text(interval->high, 3) + "]" : "";
}

std::string percent(double threshold) { return shortest_text(threshold) + " %"; }

// Puts the limits actually used into the sentence, so a report states the settings its marks came
// from. The table, the Markdown document and the JSON all carry it, and a change of wording
// reaches the three together.
std::string method_text(const Comparison& comparison) {
  return "A row is faster or slower when a two-sided Mann-Whitney U test on the kept wall "
         "times gives p < " +
         shortest_text(comparison.settings.significance) + " and its median moved by more than " +
         percent(comparison.settings.threshold_percent) +
         "; [ ] is the 95 % bootstrap interval of the ratio of medians, and of a geometric "
         "mean the 95 % Student-t interval of the mean log ratio.";
}

// What a cell of a file other than the base shows: its median, the ratio,
// the interval and the change.
struct OtherColumns {
  std::string median;
  std::string ratio;
  std::string interval;
  std::string change;
};

OtherColumns columns_of(const Cell& cell) {
  // A cell that was not timed shows its state word in the median column and leaves the other
  // columns blank.
  if (cell.state != CellState::timed) {
    return {state_word(cell.state), "", "", ""};
  }
  OtherColumns columns{milliseconds(cell.median_seconds), "", "", ""};
  // A timed cell has no ratio when the base lacks the row or failed it; its median is then shown
  // alone.
  if (cell.ratio) {
    columns.ratio = fixed_text(*cell.ratio, 3);
    columns.interval = interval_text(cell.ratio_interval);
    columns.change = change_word(cell.change);
    // The suffix tells the reader that the min-max ranges made this mark and not the rank test, so
    // it deserves less confidence.
    if (cell.change != Change::none && cell.rule == Rule::ranges) {
      columns.change += " (ranges)";
    }
  }
  return columns;
}

// The base is what the other files are measured against, so it needs a median or a state word but
// no ratio or change.
std::string base_column(const Cell& cell) {
  return cell.state == CellState::timed ? milliseconds(cell.median_seconds)
                                        : state_word(cell.state);
}

// A full text reads 1.060 [1.020, 1.100] over 4 rows, slower. With no rows geomean_of leaves the
// value uncomputed, and the early return keeps it out of the report.
std::string geomean_text(const GeomeanCell& cell) {
  if (cell.rows == 0) {
    return "no rows in common";
  }
  std::string text = fixed_text(cell.value, 3);
  if (cell.interval) {
    text += ' ' + interval_text(cell.interval);
  }
  text += " over " + std::to_string(cell.rows) + (cell.rows == 1 ? " row" : " rows");
  if (cell.change != Change::none) {
    text += std::string(", ") + change_word(cell.change);
  }
  return text;
}

// Gives, for example, B: real-direct 500 at 1.120 x A, where the ratio is the file's time over the
// base's.
std::string regression_text(const Regression& regression) {
  return file_label(regression.file) + ": " + escaped(regression.what) + " at " +
         fixed_text(regression.ratio, 3) + " x A";
}

// The header and the rows are both laid out with these widths, so a width changed here keeps them
// aligned. The longest program name in the catalog, charmatch-flipped, has 17 characters and fits.
constexpr std::size_t program_width = 18;
constexpr std::size_t order_width = 5;
constexpr std::size_t median_width = 10;
constexpr std::size_t ratio_width = 6;
constexpr std::size_t interval_width = 14;
constexpr std::size_t change_width = 15; // "slower (ranges)"

// Columns are separated by a blank even when a figure is wider than its
// column, so that no two figures ever run together.
void write_table_row(std::ostream& out, const ComparedRow& row) {
  // The first cell is the base's and fills a single column; a further file adds four.
  out << padded(escaped(row.program), program_width, true) << ' '
      << padded(order_of(row), order_width) << ' '
      << padded(base_column(row.cells.front()), median_width);
  for (std::size_t file = 1; file < row.cells.size(); ++file) {
    const OtherColumns columns = columns_of(row.cells[file]);
    // The change column of the last file is left unpadded, as nothing after it needs aligning.
    out << ' ' << padded(columns.median, median_width) << ' '
        << padded(columns.ratio, ratio_width) << ' '
        << padded(columns.interval, interval_width, true) << ' '
        << (file + 1 < row.cells.size() ? padded(columns.change, change_width, true)
                                        : columns.change);
  }
  out << '\n';
}

void write_table(std::ostream& out, const Comparison& comparison) {
  for (std::size_t file = 0; file < comparison.files.size(); ++file) {
    // Sources and descriptions can come from results files, so they go through escaped before they
    // reach the terminal, as program names, families and notes do further down.
    out << file_label(file) << (file == 0 ? " (base): " : ": ")
        << escaped(comparison.files[file].source) << "\n   "
        << escaped(comparison.files[file].description) << '\n';
  }
  // The header repeats the column order and separating blanks of write_table_row; a column added
  // to one has to be added to the other.
  out << '\n' << padded("program", program_width, true) << ' ' << padded("order", order_width)
      << ' ' << padded("A ms", median_width);
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    const std::string label = file_label(file);
    out << ' ' << padded(label + " ms", median_width) << ' ' << padded(label + "/A", ratio_width)
        << ' ' << padded("95 % interval", interval_width, true) << ' '
        << (file + 1 < comparison.files.size() ? padded("change", change_width, true) : "change");
  }
  out << '\n';
  for (const ComparedRow& row : comparison.rows) {
    write_table_row(out, row);
  }
  out << "\nGeometric mean of the ratios to A:\n";
  // Geomean rows have no cell for the base: cell 0 belongs to file 1, labelled B, hence the file +
  // 1 in the label.
  const auto write_geomeans = [&](const GeomeanRow& row) {
    const std::string name = row.family.empty() ? "overall" : escaped(row.family);
    for (std::size_t file = 0; file < row.cells.size(); ++file) {
      if (row.cells[file].rows == 0 && !row.family.empty()) {
        continue; // a family this file shares with no row of A
      }
      out << "  " << padded(name, program_width, true) << file_label(file + 1) << "/A "
          << geomean_text(row.cells[file]) << '\n';
    }
  };
  std::ranges::for_each(comparison.families, write_geomeans);
  // The overall row is exempt from the skip in the lambda, so a file that shares nothing with A
  // still gets a line saying so.
  write_geomeans(comparison.overall);
  out << '\n' << method_text(comparison) << '\n';
  for (const std::string& note : comparison.notes) {
    out << "Note: " << escaped(note) << '\n';
  }
  if (!comparison.regressions.empty()) {
    out << "Slower than A by more than " << percent(comparison.settings.threshold_percent)
        << ":\n";
    for (const Regression& regression : comparison.regressions) {
      out << "  " << regression_text(regression) << '\n';
    }
  }
}

void write_markdown_table(std::ostream& out, const Comparison& comparison) {
  out << "# loopwalk comparison\n\n";
  for (std::size_t file = 0; file < comparison.files.size(); ++file) {
    out << "- **" << file_label(file) << "**" << (file == 0 ? " (base)" : "") << ": `"
        << markdown_cell(comparison.files[file].source) << "`, "
        << markdown_cell(comparison.files[file].description) << '\n';
  }
  out << "\n| program | order | A (ms) |";
  // A Markdown table needs as many cells in this delimiter row as in the header, so both grow in
  // the same loop: three columns for the base and four for a further file, which makes 11 for
  // three files.
  std::string rule = "|---|--:|--:|";
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    const std::string label = file_label(file);
    out << ' ' << label << " (ms) | " << label << "/A | 95 % interval | change |";
    rule += "--:|--:|---|---|";
  }
  out << '\n' << rule << '\n';
  for (const ComparedRow& row : comparison.rows) {
    out << "| " << markdown_cell(row.program) << " | " << order_of(row) << " | "
        << base_column(row.cells.front()) << " |";
    for (std::size_t file = 1; file < row.cells.size(); ++file) {
      // The asterisks are left off an empty change, because bold markers around nothing would show
      // as literal characters.
      const OtherColumns columns = columns_of(row.cells[file]);
      out << ' ' << columns.median << " | " << columns.ratio << " | " << columns.interval << " | "
          << (columns.change.empty() ? "" : "**" + columns.change + "**") << " |";
    }
    out << '\n';
  }
  out << "\n| family | file | geometric mean of the ratios to A |\n|---|---|---|\n";
  const auto write_geomeans = [&](const GeomeanRow& row) {
    for (std::size_t file = 0; file < row.cells.size(); ++file) {
      // The rule of the console table applies here too: a family without common rows is dropped,
      // the overall row is kept.
      if (row.cells[file].rows == 0 && !row.family.empty()) {
        continue;
      }
      out << "| " << (row.family.empty() ? "**overall**" : markdown_cell(row.family)) << " | "
          << file_label(file + 1) << " | " << geomean_text(row.cells[file]) << " |\n";
    }
  };
  std::ranges::for_each(comparison.families, write_geomeans);
  write_geomeans(comparison.overall);
  out << '\n' << method_text(comparison) << '\n';
  for (const std::string& note : comparison.notes) {
    // The blank line before a note ends the quote above it, so the notes stay separate blocks.
    out << "\n> " << markdown_cell(note) << '\n';
  }
  if (!comparison.regressions.empty()) {
    out << "\nSlower than A by more than " << percent(comparison.settings.threshold_percent)
        << ":\n\n";
    for (const Regression& regression : comparison.regressions) {
      out << "- " << markdown_cell(regression_text(regression)) << '\n';
    }
  }
}

// Null keeps the key present when the number is missing. The explicit json value is needed because
// a double and nullptr have no common type for the conditional.
nlohmann::ordered_json optional_number(const std::optional<double>& value) {
  return value ? nlohmann::ordered_json(*value) : nullptr;
}

// The two ends of an interval exist together or not at all, so a missing one is a single null and
// not an object of nulls.
nlohmann::ordered_json bounds_json(const std::optional<stats::Bounds>& bounds) {
  return bounds ? nlohmann::ordered_json{{"low", bounds->low}, {"high", bounds->high}} : nullptr;
}

// Writes the same keys whatever the state of the cell, so a reader can rely on them and test for
// null.
nlohmann::ordered_json cell_json(const Cell& cell, std::size_t file) {
  nlohmann::ordered_json json;
  json["file"] = file_label(file);
  json["state"] = state_word(cell.state);
  // A median means something for a timed cell alone; in other states null is written instead of
  // the number the cell happens to hold.
  json["median_seconds"] = cell.state == CellState::timed ? nlohmann::ordered_json(cell.median_seconds)
                                                          : nullptr;
  json["ratio"] = optional_number(cell.ratio);
  json["ratio_interval"] = bounds_json(cell.ratio_interval);
  json["p_value"] = optional_number(cell.p_value);
  // Rule and change are decided together with the ratio. Null therefore means not compared, while
  // an empty change means compared and found level.
  json["rule"] = cell.ratio ? nlohmann::ordered_json(rule_word(cell.rule)) : nullptr;
  json["change"] = cell.ratio ? nlohmann::ordered_json(change_word(cell.change)) : nullptr;
  return json;
}

nlohmann::ordered_json geomean_json(const GeomeanRow& row) {
  nlohmann::ordered_json cells = nlohmann::ordered_json::array();
  for (std::size_t file = 0; file < row.cells.size(); ++file) {
    // A mean over zero rows becomes null, so it cannot be mistaken for a measured ratio. The row
    // count is written as well and shows how much a mean rests on.
    const GeomeanCell& cell = row.cells[file];
    cells.push_back({{"file", file_label(file + 1)},
                     {"rows", cell.rows},
                     {"value", cell.rows > 0 ? nlohmann::ordered_json(cell.value) : nullptr},
                     {"interval", bounds_json(cell.interval)},
                     {"change", change_word(cell.change)}});
  }
  return cells;
}

// An empty field marks a missing number, where a zero would read as a measured value.
std::string csv_number(const std::optional<double>& value) {
  return value ? shortest_text(*value) : std::string();
}

// The fields of one row's cell of one file, in the order of the header.
std::vector<std::string> csv_fields(const Comparison& comparison, const ComparedRow& row,
                                    std::size_t file) {
  // The list below and the header in write_comparison_csv both have 13 columns, and nothing checks
  // one against the other, so a new column has to go into both at the same position.
  const Cell& cell = row.cells[file];
  const bool compared = cell.ratio.has_value();
  // Low and high are taken from one optional interval, so their two fields are filled or empty
  // together.
  const std::optional<stats::Bounds>& interval = cell.ratio_interval;
  return {exporter::csv_field(row.program),
          exporter::csv_field(row.family),
          row.order ? std::to_string(*row.order) : std::string(exporter::no_order),
          file_label(file),
          exporter::csv_field(comparison.files[file].source),
          state_word(cell.state),
          cell.state == CellState::timed ? shortest_text(cell.median_seconds) : "",
          csv_number(cell.ratio),
          csv_number(interval ? std::optional(interval->low) : std::nullopt),
          csv_number(interval ? std::optional(interval->high) : std::nullopt),
          csv_number(cell.p_value),
          compared ? rule_word(cell.rule) : "",
          compared ? change_word(cell.change) : ""};
}

} // namespace

// Names must match exactly, case included: "json" is found, "JSON" gives no format.
std::optional<ComparisonFormat> comparison_format(std::string_view name) {
  constexpr std::array<std::pair<std::string_view, ComparisonFormat>, 4> formats{{
      {"table", ComparisonFormat::table},
      {"markdown", ComparisonFormat::markdown},
      {"json", ComparisonFormat::json},
      {"csv", ComparisonFormat::csv},
  }};
  // The projection compares the name with the first member of a pair, so the search needs no
  // lambda.
  const auto* const found =
      std::ranges::find(formats, name, &std::pair<std::string_view, ComparisonFormat>::first);
  return found == formats.end() ? std::nullopt : std::optional(found->second);
}

// ordered_json keeps insertion order, so the order of the assignments here is the order of the
// keys in the output.
nlohmann::ordered_json comparison_json(const Comparison& comparison) {
  nlohmann::ordered_json json;
  json["threshold_percent"] = comparison.settings.threshold_percent;
  json["significance"] = comparison.settings.significance;
  json["method"] = method_text(comparison);
  // Created as an array up front, because a default json value is null and an empty list should
  // still be written as [].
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
      cells.push_back(cell_json(row.cells[file], file));
    }
    rows.push_back({{"program", row.program},
                    {"family", row.family},
                    {"order", row.order ? nlohmann::ordered_json(*row.order) : nullptr},
                    {"cells", std::move(cells)}});
  }
  json["rows"] = std::move(rows);
  // An object keyed by family name. The names are distinct when the comparison comes from
  // compare_runs, so no entry overwrites another there.
  nlohmann::ordered_json families = nlohmann::ordered_json::object();
  for (const GeomeanRow& family : comparison.families) {
    families[family.family] = geomean_json(family);
  }
  json["family_geomeans"] = std::move(families);
  json["overall_geomean"] = geomean_json(comparison.overall);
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

// Writes the long form, with a line even for cells that are missing or failed: 12 rows over 3
// files give 36 lines after the header.
void write_comparison_csv(std::ostream& out, const Comparison& comparison) {
  out << "program,family,order,file,source,state,median_s,ratio_to_base,ratio_low,ratio_high,"
         "p_value,rule,change\n";
  for (const ComparedRow& row : comparison.rows) {
    for (std::size_t file = 0; file < row.cells.size(); ++file) {
      const std::vector<std::string> fields = csv_fields(comparison, row, file);
      for (std::size_t index = 0; index < fields.size(); ++index) {
        // The comma goes in front of a field unless it is the first, so no line ends in a stray
        // separator.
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
    // Indents by two and keeps non-ASCII text as it is. Bytes that are not valid UTF-8 are
    // replaced, where the library's default handler would throw and the report would be lost.
    out << comparison_json(comparison).dump(2, ' ', false,
                                            nlohmann::ordered_json::error_handler_t::replace)
        << '\n';
    return;
  case ComparisonFormat::csv:
    write_comparison_csv(out, comparison);
    return;
  }
}

} // namespace suite
