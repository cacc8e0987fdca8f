/*
 * Writes a run as Markdown straight to a stream: a title, the provenance list and the table of
 * rows, and with figures also the headlines, ratio tables and warnings. write_markdown sets that
 * order, and the sections after the table are left out when they have nothing to show. Names and
 * messages from the run pass through markdown_text, while numbers are formatted to a fixed number
 * of decimals. The figures are matched to the rows by position.
 */
#include "driver/report/markdown.hpp"

#include "driver/base/number_text.hpp"
#include "driver/base/text.hpp"
#include "driver/report/headlines.hpp"
#include "driver/report/ratio_grid.hpp"

#include <fmt/format.h>

namespace loopwalk::report {

namespace {

// Fills a cell without a figure, so that the row keeps its number of columns.
constexpr std::string_view none = "–";

// Seconds in, milliseconds out: 0.0123456 becomes 12.346.
std::string milliseconds(double seconds) { return fixed_text(seconds * 1000.0, 3); }

// Both ends go through the same formatter, so they share unit and decimals; the overload for a row
// passes milliseconds.
std::string interval_text(double low, double high, const auto& shown) { return shown(low) + " – " + shown(high); }

std::string interval_text(const ViewRow& row) {
  return row.interval ? interval_text(row.interval->low, row.interval->high, milliseconds) : std::string(none);
}

// The net time, its interval and the time per step; dashes without them.
std::string net_cells(const NetTime* net) {
  // Returns three cells joined by two bars in either case, to match the three net columns of
  // write_rows; the caller adds the outer bars.
  if (net == nullptr) {
    return fmt::format("{0} | {0} | {0}", none);
  }
  const std::string per_step = net->per_step_ns ? fixed_text(net->per_step_ns->value, 3) : std::string(none);
  return milliseconds(net->net.value) + " | " + interval_text(net->net.low, net->net.high, milliseconds) + " | " +
         per_step;
}

// The heading, the rule under it, the line for a failed row and the line for a passed one each
// have 13 columns; a new column has to go into all four.
void write_rows(std::ostream& out, const RunView& run, const Figures* figures) {
  out << "\n| program | family | order | median (ms) | 95 % interval (ms) | min (ms) | max (ms) | runs "
         "| net (ms) | net 95 % interval (ms) | net ns/step | ratio | check |\n"
         "|---|---|--:|--:|--:|--:|--:|--:|--:|--:|--:|--:|---|\n";
  for (std::size_t index = 0; index < run.rows.size(); ++index) {
    const ViewRow& row = run.rows[index];
    out << "| " << markdown_text(row.program) << " | " << markdown_text(row.family) << " | " << order_text(row)
        << " | ";
    if (!row.passed()) {
      // The first three cells are already written. Dashes fill the four time cells, then comes the
      // number of samples, then dashes for the three net cells and the ratio, and the failure
      // stands in the check column.
      out << fmt::format("{0} | {0} | {0} | {0} | {1} | {0} | {0} | {0} | {0} | failed: {2} |\n", none,
                         row.samples.size(), markdown_text(row.failure));
      continue;
    }
    // The conditional yields a copy, not a reference into figures. Binding it to a const reference
    // keeps it alive to the end of this pass, so the pointer given to net_cells stays valid.
    const auto& net = figures != nullptr ? figures->net_times[index] : std::nullopt;
    const auto& ratio = figures != nullptr ? figures->row_ratios[index] : std::nullopt;
    out << milliseconds(row.median_seconds) << " | " << interval_text(row) << " | "
        << milliseconds(row.min_seconds) << " | " << milliseconds(row.max_seconds) << " | " << row.samples.size()
        << " | " << net_cells(net ? &*net : nullptr) << " | " << (ratio ? fixed_text(*ratio, 3) : std::string(none))
        << " | ok |\n";
  }
}

std::string two_places(double value) { return fixed_text(value, 2); }

// The leading ratio with its interval, the net ratio beside it.
std::string ratio_cell(const Ratio& ratio) {
  // With a ratio of 1.25, an interval from 1.2 to 1.31, short of the target and a net ratio of
  // 1.18, the cell reads 1.25 (1.20 – 1.31) *, net 1.18.
  return two_places(ratio.ratio) + " (" + interval_text(ratio.interval.low, ratio.interval.high, two_places) + ")" +
         (ratio.short_of_target ? " *" : "") +
         (ratio.net_ratio ? ", net " + two_places(ratio.net_ratio->value) : std::string());
}

void write_ratio_tables(std::ostream& out, const Figures& figures) {
  // The filter lets every ratio through, including those short of the target, which ratio_cell
  // marks with a star.
  const std::vector<RatioGrid> grids = ratio_grids(figures, [](const Ratio&) { return true; });
  if (grids.empty()) {
    return;
  }
  out << "\n## Family ratios\n\nThe " << leading_measure
      << " (* wider than the run's ratio precision); beside it the net-time ratio: " << net_ratio_reason << ".\n";
  for (const RatioGrid& grid : grids) {
    // The four backslashes put two in the file, which Markdown shows as one.
    out << "\n" << markdown_text(grid.family) << " family, relative to " << markdown_text(grid.baseline)
        << ":\n\n| program \\\\ order |";
    // Grows by one cell for each order in step with the heading, since a Markdown table needs as
    // many cells in its rule as in its heading.
    std::string rule = "|---|";
    for (const std::int32_t order : grid.orders) {
      out << ' ' << order << " |";
      rule += "--:|";
    }
    out << '\n' << rule << '\n';
    for (const std::string& program : grid.programs) {
      out << "| " << markdown_text(program) << " |";
      for (const std::int32_t order : grid.orders) {
        // Null where the grid has no ratio for this program at this order, which gives a dash.
        const Ratio* ratio = grid.at(program, order);
        out << ' ' << (ratio == nullptr ? std::string(none) : ratio_cell(*ratio)) << " |";
      }
      out << '\n';
    }
  }
}

void write_headlines(std::ostream& out, const Figures& figures) {
  const std::vector<std::string> headlines = family_headlines(figures);
  if (headlines.empty()) {
    return;
  }
  out << "\n## Found\n\n" << headline_caption() << ":\n\n";
  for (const std::string& headline : headlines) {
    out << "- " << markdown_text(headline) << '\n';
  }
}

void write_figures(std::ostream& out, const Figures& figures) {
  write_headlines(out, figures);
  write_ratio_tables(out, figures);
  if (!figures.warnings.empty()) {
    out << "\n## Warnings\n\n";
    for (const std::string& warning : figures.warnings) {
      out << "- " << markdown_text(warning) << '\n';
    }
  }
}

} // namespace

void write_markdown(std::ostream& out, const RunView& run, const Figures* figures) {
  out << "# loopwalk results: " << markdown_text(run.source) << "\n\n";
  for (const auto& [key, value] : run.provenance) {
    out << "- " << markdown_text(key) << ": " << markdown_text(value) << '\n';
  }
  write_rows(out, run, figures);
  // Without figures the document ends after the table, whose net and ratio cells are then dashes.
  if (figures != nullptr) {
    write_figures(out, *figures);
  }
}

} // namespace loopwalk::report
