/*
 * Writes a comparison of builds to a stream as plain text: the files with their labels, the rows,
 * the geometric means, the kernels' medians, then the method, notes and regressions. The figures
 * arrive already judged in the Comparison; the code here picks a layout and column widths and
 * takes its wording from comparison_words. File 0 is the base, A in the headings, and the other
 * files are set against it. The heading and the rows are written by two functions from the same
 * widths and conditions, so a column added to one must be added to the other.
 */
#include "driver/report/comparison.hpp"

#include "driver/base/text.hpp"
#include "driver/report/build_grid.hpp"
#include "driver/report/comparison_words.hpp"

#include <algorithm>

namespace loopwalk::report {

using namespace comparison_words;

namespace {

// Pads and never cuts: text as wide as the column or wider comes back whole, which also keeps the
// unsigned subtraction below from wrapping. Figures go right by default, so padded("1.250", 6)
// gives " 1.250"; words pass left = true.
std::string padded(const std::string& text, std::size_t width, bool left = false) {
  if (text.size() >= width) {
    return text;
  }
  const std::string fill(width - text.size(), ' ');
  return left ? text + fill : fill + text;
}

constexpr std::size_t program_width = 18;
constexpr std::size_t order_width = 5;
constexpr std::size_t event_width = 22; // "hardware branch_misses"
constexpr std::size_t median_width = 12; // a count of billions
constexpr std::size_t ratio_width = 6;
constexpr std::size_t interval_width = 14;
constexpr std::size_t net_width = 6;
constexpr std::size_t change_width = 17; // "slower (start-up)"

// Columns are separated by a blank even when a figure is wider than its
// column, so that no two figures ever run together.
// Counts have no interval column: they are exact.
void write_table_row(std::ostream& out, const ComparedRow& row, Measure measure) {
  out << padded(escaped(row.program), program_width, true) << ' '
      << padded(order_of(row), order_width) << ' ';
  if (measure == Measure::counts) {
    out << padded(escaped(event_of(row)), event_width, true) << ' ';
  }
  // front() needs a row with at least the base's cell; the loop then starts at 1, because cell 0
  // is the base.
  out << padded(base_column(row.cells.front(), measure), median_width);
  for (std::size_t file = 1; file < row.cells.size(); ++file) {
    // For a cell that was not measured the strings after the median are empty, and padding them
    // keeps the later files' columns in place.
    const OtherColumns columns = columns_of(row, file, measure);
    out << ' ' << padded(columns.median, median_width) << ' ' << padded(columns.ratio, ratio_width) << ' ';
    if (measure != Measure::counts) {
      out << padded(columns.interval, interval_width, true) << ' ';
    }
    if (has_net_column(measure)) {
      out << padded(columns.net_ratio, net_width) << ' ';
    }
    // The change is the last column unless another file or the "fastest" column follows, so it is
    // padded only then and the line ends without trailing blanks.
    out << (file + 1 < row.cells.size() || measure == Measure::paired_time
                ? padded(columns.change, change_width, true)
                : columns.change);
  }
  if (measure == Measure::paired_time) {
    out << ' ' << (row.fastest ? file_label(*row.fastest) : "-");
  }
  out << '\n';
}

// Every figure of every file, a row a line.
void write_full_rows(std::ostream& out, const Comparison& comparison) {
  // The blank is part of the unit, so that "A" and the other labels can be joined to it directly,
  // as in "A ms".
  const std::string unit = ' ' + unit_of(comparison);
  out << padded("program", program_width, true) << ' ' << padded("order", order_width) << ' ';
  if (counts(comparison)) {
    out << padded("event", event_width, true) << ' ';
  }
  out << padded("A" + unit, median_width);
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    const std::string label = file_label(file);
    out << ' ' << padded(label + unit, median_width) << ' '
        << padded(label + "/A" + ratio_suffix(comparison), ratio_width) << ' ';
    if (!counts(comparison)) {
      out << padded("95 % interval", interval_width, true) << ' ';
    }
    if (has_net_column(comparison.measure)) {
      out << padded("net", net_width) << ' ';
    }
    out << (file + 1 < comparison.files.size() || comparison.measure == Measure::paired_time
                ? padded("change", change_width, true)
                : "change");
  }
  if (comparison.measure == Measure::paired_time) {
    out << " fastest";
  }
  out << '\n';
  for (const ComparedRow& row : comparison.rows) {
    write_table_row(out, row, comparison.measure);
  }
}

} // namespace

void write_comparison_table(std::ostream& out, const Comparison& comparison) {
  for (std::size_t file = 0; file < comparison.files.size(); ++file) {
    out << file_label(file) << (file == 0 ? " (base): " : ": ")
        << escaped(comparison.files[file].source) << "\n   "
        << escaped(comparison.files[file].description) << '\n';
  }
  out << '\n';
  // A paired run with more builds than widest_full_table goes to the grid, since each further
  // build adds a whole group of columns here; other measures keep the full rows however many files
  // there are.
  if (comparison.measure == Measure::paired_time && comparison.files.size() > widest_full_table) {
    write_build_grid(out, comparison);
  } else {
    write_full_rows(out, comparison);
  }
  out << "\nGeometric mean of the ratios to A:\n";
  // A minimum of 17, widened to the longest family name. Names are measured after escaping,
  // because the escaped text is what gets printed. kernel_median_name has 15 characters and fits
  // the minimum.
  std::size_t name_width = program_width - 1;
  for (const GeomeanRow& row : comparison.families) {
    name_width = std::max(name_width, escaped(geomean_name(row)).size());
  }
  // The cells of a geometric mean leave out the base, unlike those of a ComparedRow: cell 0
  // belongs to file 1, hence file_label(file + 1).
  const auto write_geomeans = [&](const GeomeanRow& row) {
    const std::string name = escaped(geomean_name(row));
    for (std::size_t file = 0; file < row.cells.size(); ++file) {
      // The overall mean has an empty family and is still written without rows, where geomean_text
      // says that there are none in common.
      if (row.cells[file].rows == 0 && !row.family.empty()) {
        continue; // a family this file shares with no row of A
      }
      out << "  " << padded(name, name_width, true) << ' ' << file_label(file + 1) << "/A "
          << geomean_text(row.cells[file], comparison.measure) << '\n';
    }
  };
  std::ranges::for_each(comparison.families, write_geomeans);
  write_geomeans(comparison.overall);
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    if (const std::optional<KernelMedian>& kernels = comparison.files[file].kernels) {
      out << "  " << padded(kernel_median_name, name_width, true) << ' ' << file_label(file) << "/A "
          << kernel_median_text(*kernels) << '\n';
    }
  }
  out << '\n' << method_text(comparison) << '\n';
  for (const std::string& note : comparison.notes) {
    out << "Note: " << escaped(note) << '\n';
  }
  if (!comparison.regressions.empty()) {
    out << regressions_heading(comparison) << '\n';
    // Not escaped here, since regression_text already escapes the row's name.
    for (const Regression& regression : comparison.regressions) {
      out << "  " << regression_text(regression) << '\n';
    }
  }
}

} // namespace loopwalk::report
