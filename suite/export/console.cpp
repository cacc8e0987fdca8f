/*
 * Writes a finished run to a stream as fixed-width text, reading the results and figures without
 * changing them. The row table joins the two by position: the summary at index i belongs to the
 * row at index i, so both must follow the same row order. The ratio tables use the figures alone
 * and regroup their flat list into one grid per family. Small helpers turn a missing order or a
 * blank record into a dash, so that columns stay aligned.
 */
#include "suite/export/console.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <map>
#include <set>
#include <string_view>

namespace suite::exporter {

namespace {

std::string order_text(const Row& row) { return row.order ? std::to_string(*row.order) : "-"; }

// The record as printed (already escaped), without its surrounding blanks and
// line end, cut short when it is not a short one-line record.
std::string shown_result(std::string_view output) {
  // Equals the width of the result column in print_table. A record of 23 characters keeps its
  // first 19 and gains three dots, which makes 22 again.
  constexpr std::size_t widest = 22;
  const std::size_t begin = output.find_first_not_of(' ');
  if (begin == std::string_view::npos) {
    return "-";
  }
  output.remove_prefix(begin);
  // The text is escaped, so a line end here is two characters, a backslash and an n, rather than
  // one newline.
  if (output.ends_with("\\n")) {
    output.remove_suffix(2);
  }
  if (output.size() > widest) {
    return std::string(output.substr(0, widest - 3)) + "...";
  }
  return std::string(output);
}

double mebibytes(long kib) { return static_cast<double>(kib) / 1024.0; }

std::string_view check_text(const Row& row) {
  switch (row.verdict) {
  case Verdict::ok: return "ok";
  case Verdict::failed: return "FAIL";
  case Verdict::interrupted: return "STOP";
  }
  // Reached only by a value outside the three cases. Without a default label, compilers can warn
  // when a new verdict is left out of the switch.
  return "?";
}

} // namespace

void print_table(std::ostream& out, const Results& results, const Figures& figures) {
  out << fmt::format("{:<18} {:>5}  {:<22} {:<5} {:>9} {:>9} {:>9} {:>9} {:>9} {:>9}\n", "program",
                     "order", "result", "check", "median s", "min s", "max s", "user s", "sys s",
                     "peak MiB");
  for (std::size_t index = 0; index < results.rows.size(); ++index) {
    const Row& row = results.rows[index];
    std::string line = fmt::format("{:<18} {:>5}  {:<22} {:<5}", row.program, order_text(row),
                                   shown_result(row.output), check_text(row));
    // A row without a summary ends after the check column.
    if (const auto& summary = figures.summaries[index]) {
      line += fmt::format(" {:9.4f} {:9.4f} {:9.4f} {:9.4f} {:9.4f} {:9.1f}", summary->wall.median,
                          summary->wall.min, summary->wall.max, summary->user.median,
                          summary->system.median, mebibytes(summary->peak_rss_kib));
    }
    // No trailing blanks after a row without figures.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
  }
}

void print_failures(std::ostream& out, const Results& results, const Figures& figures) {
  // The count comes from the figures while the list below asks each row, so both must agree on
  // what a failure is.
  if (figures.failed_rows == 0) {
    out << "All " << results.rows.size() << " rows printed the expected record.\n";
    return;
  }
  out << figures.failed_rows << " of " << results.rows.size() << " rows failed:\n";
  for (const Row& row : results.rows) {
    if (!row.passed()) {
      out << "  " << row.program << ' ' << order_text(row) << ": " << row.reason << '\n';
    }
  }
}

void print_ratios(std::ostream& out, const Figures& figures) {
  if (figures.ratios.empty()) {
    return;
  }
  out << "\nMedian wall time relative to the family's direct-order program (below 1 is faster):\n";
  // The linear search keeps families in order of first appearance, where a set would sort them by
  // name.
  std::vector<std::string_view> families;
  for (const Ratio& ratio : figures.ratios) {
    if (std::ranges::find(families, ratio.family) == families.end()) {
      families.push_back(ratio.family);
    }
  }
  for (const std::string_view family : families) {
    std::set<std::int32_t> orders;
    std::vector<std::string_view> programs;
    std::map<std::pair<std::string_view, std::int32_t>, double> by_cell;
    std::string_view baseline;
    for (const Ratio& ratio : figures.ratios) {
      if (ratio.family != family) {
        continue;
      }
      // The last matching entry wins, so the heading is right only while all ratios of a family
      // share one baseline.
      baseline = ratio.baseline;
      orders.insert(ratio.order);
      if (std::ranges::find(programs, ratio.program) == programs.end()) {
        programs.push_back(ratio.program);
      }
      by_cell[{ratio.program, ratio.order}] = ratio.ratio;
    }
    out << '\n' << family << " family, relative to " << baseline << '\n';
    out << fmt::format("  {:<18}", "program \\ order");
    for (const std::int32_t order : orders) {
      out << fmt::format(" {:7}", order);
    }
    out << '\n';
    for (const std::string_view program : programs) {
      out << fmt::format("  {:<18}", program);
      for (const std::int32_t order : orders) {
        const auto found = by_cell.find({program, order});
        // The dash fills the same eight characters as a number, so a missing order does not shift
        // the columns after it.
        out << (found == by_cell.end() ? std::string("       -") : fmt::format(" {:7.2f}", found->second));
      }
      out << '\n';
    }
  }
}

} // namespace suite::exporter
