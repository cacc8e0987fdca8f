/*
 * Writes a comparison as a Markdown document straight to the stream. write_comparison_markdown
 * calls the helpers in the order of the page: the files and table head, one line per row, the
 * geometric means, then the method, notes and regressions. The head and the rows choose their
 * columns separately from the same measure, so a change to either needs the same change in the
 * other. The head must come directly before the rows, as a blank line between them would end the
 * table.
 */
#include "driver/report/comparison.hpp"

#include "driver/report/comparison_words.hpp"
#include "driver/base/text.hpp"

#include <algorithm>

namespace loopwalk::report {

using namespace comparison_words;

namespace {

// The files, then the table's head: a column group per file.
void write_markdown_head(std::ostream& out, const Comparison& comparison) {
  out << "# loopwalk comparison\n\n";
  for (std::size_t file = 0; file < comparison.files.size(); ++file) {
    out << "- **" << file_label(file) << "**" << (file == 0 ? " (base)" : "") << ": "
        << markdown_text(comparison.files[file].source) << ", "
        << markdown_text(comparison.files[file].description) << '\n';
  }
  const bool counted = counts(comparison);
  const std::string unit = " (" + unit_of(comparison) + ")";
  out << "\n| program | order |" << (counted ? " event |" : "") << " A" << unit << " |";
  // The alignment line grows beside the head and must have one entry per column. For counts of two
  // files that is 4 + 3 = 7.
  std::string rule = counted ? "|---|--:|---|--:|" : "|---|--:|--:|";
  const bool paired = comparison.measure == Measure::paired_time;
  const bool net = has_net_column(comparison.measure);
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    const std::string label = file_label(file);
    out << ' ' << label << unit << " | " << label << "/A" << ratio_suffix(comparison) << " |"
        << (counted ? "" : " 95 % interval |") << (net ? " net |" : "") << " change |";
    rule += counted ? "--:|--:|---|" : std::string("--:|--:|---|") + (net ? "--:|" : "") + "---|";
  }
  if (paired) {
    out << " fastest |";
    rule += "---|";
  }
  out << '\n' << rule << '\n';
}

// Leaves out the same columns as the head: the event unless counting, the interval when counting,
// and the net ratio and fastest by measure.
void write_markdown_row(std::ostream& out, const ComparedRow& row, Measure measure) {
  const bool counted = measure == Measure::counts;
  out << "| " << markdown_text(row.program) << " | " << order_of(row) << " | "
      << (counted ? markdown_text(event_of(row)) + " | " : "") << base_column(row.cells.front(), measure)
      << " |";
  for (std::size_t file = 1; file < row.cells.size(); ++file) {
    const OtherColumns columns = columns_of(row, file, measure);
    out << ' ' << columns.median << " | " << columns.ratio << " | " << (counted ? "" : columns.interval + " | ")
        << (has_net_column(measure) ? columns.net_ratio + " | " : "")
        << (columns.change.empty() ? "" : "**" + columns.change + "**") << " |";
  }
  if (measure == Measure::paired_time) {
    out << ' ' << (row.fastest ? file_label(*row.fastest) : "-") << " |";
  }
  out << '\n';
}

void write_markdown_geomeans(std::ostream& out, const Comparison& comparison) {
  out << "\n| rows | file | geometric mean of the ratios to A |\n|---|---|---|\n";
  const auto write_geomeans = [&](const GeomeanRow& row) {
    for (std::size_t file = 0; file < row.cells.size(); ++file) {
      // Skips a family's mean over no rows but keeps a row with an empty family name, which is
      // shown in bold.
      if (row.cells[file].rows == 0 && !row.family.empty()) {
        continue;
      }
      const std::string name = markdown_text(geomean_name(row));
      // The cells leave out the base, so cell 0 is labelled as file 1.
      out << "| " << (row.family.empty() ? "**" + name + "**" : name) << " | " << file_label(file + 1)
          << " | " << geomean_text(row.cells[file], comparison.measure) << " |\n";
    }
  };
  std::ranges::for_each(comparison.families, write_geomeans);
  write_geomeans(comparison.overall);
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    if (const std::optional<KernelMedian>& kernels = comparison.files[file].kernels) {
      // The leading newline ends the table or the paragraph before it, so the medians do not run
      // together.
      out << "\n" << file_label(file) << "/A " << kernel_median_name << ": " << kernel_median_text(*kernels) << '\n';
    }
  }
}

} // namespace

void write_comparison_markdown(std::ostream& out, const Comparison& comparison) {
  write_markdown_head(out, comparison);
  for (const ComparedRow& row : comparison.rows) {
    write_markdown_row(out, row, comparison.measure);
  }
  write_markdown_geomeans(out, comparison);
  out << '\n' << method_text(comparison) << '\n';
  for (const std::string& note : comparison.notes) {
    // The blank line before each note keeps it a quotation of its own; adjacent quoted lines would
    // merge into one paragraph.
    out << "\n> " << markdown_text(note) << '\n';
  }
  // The heading is written only when there are regressions to list under it.
  if (!comparison.regressions.empty()) {
    out << '\n' << regressions_heading(comparison) << "\n\n";
    for (const Regression& regression : comparison.regressions) {
      out << "- " << markdown_text(regression_text(regression)) << '\n';
    }
  }
}

} // namespace loopwalk::report
