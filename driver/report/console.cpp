#include "driver/report/console.hpp"

#include "driver/report/row_figures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <functional>
#include <map>
#include <set>
#include <string_view>

namespace loopwalk::report {

namespace {

std::string order_text(const Row& row) { return row.order ? std::to_string(*row.order) : "-"; }

// The record as printed (already escaped), without its surrounding blanks and
// line end, cut short when it is not a short one-line record.
std::string shown_result(std::string_view output) {
  constexpr std::size_t widest = 16;
  const std::size_t begin = output.find_first_not_of(' ');
  if (begin == std::string_view::npos) {
    return "-";
  }
  output.remove_prefix(begin);
  if (output.ends_with("\\n")) {
    output.remove_suffix(2);
  }
  if (output.size() > widest) {
    return std::string(output.substr(0, widest - 3)) + "...";
  }
  return std::string(output);
}

double mebibytes(long kib) { return static_cast<double>(kib) / 1024.0; }

double milliseconds(double seconds) { return seconds * 1000.0; }

// "32 KiB", "16 MiB", "23.5 GiB".
std::string size_text(std::uint64_t bytes) {
  constexpr std::array units{"B", "KiB", "MiB", "GiB", "TiB"};
  auto value = static_cast<double>(bytes);
  std::size_t unit = 0;
  while (value >= 1024 && unit + 1 < units.size()) {
    value /= 1024;
    ++unit;
  }
  return value == std::floor(value) ? fmt::format("{:.0f} {}", value, units[unit])
                                    : fmt::format("{:.1f} {}", value, units[unit]);
}

std::string_view check_text(const Row& row) {
  switch (row.verdict) {
  case Verdict::ok: return "ok";
  case Verdict::failed: return "FAIL";
  case Verdict::interrupted: return "STOP";
  }
  return "?";
}


// A column of the table: its heading and its cell of a row, aligned in its
// width after its separator; a row without a figure shows it blank, or "-"
// where the row has counted runs but no such figure.
struct Column {
  std::string_view heading;
  std::string_view separator;
  std::size_t width;
  bool left;
  std::string (*cell)(const RowFigures& row);
};

std::string aligned(std::string_view text, const Column& column) {
  return column.left ? fmt::format("{:<{}}", text, column.width) : fmt::format("{:>{}}", text, column.width);
}

std::string ms(double seconds) { return fmt::format("{:.3f}", milliseconds(seconds)); }

template <typename Figure> std::string of_summary(const RowFigures& row, Figure figure) {
  return row.summary != nullptr ? figure(*row.summary) : std::string();
}
template <typename Figure> std::string of_net(const RowFigures& row, Figure figure) {
  if (row.summary == nullptr) {
    return {};
  }
  return row.net != nullptr ? figure(*row.net) : std::string("-");
}

constexpr std::array<Column, 16> table_columns{{
    {"program", " ", 18, true, [](const RowFigures& row) { return row.row->program; }},
    {"order", " ", 5, false, [](const RowFigures& row) { return order_text(*row.row); }},
    {"result", "  ", 16, true, [](const RowFigures& row) { return shown_result(row.row->output); }},
    {"check", " ", 5, true, [](const RowFigures& row) { return std::string(check_text(*row.row)); }},
    {"runs", " ", 4, false,
     [](const RowFigures& row) { return of_summary(row, [](const RowSummary& s) { return std::to_string(s.runs); }); }},
    {"median ms", " ", 10, false,
     [](const RowFigures& row) { return of_summary(row, [](const RowSummary& s) { return ms(s.wall.median); }); }},
    {"95 % interval ms", " ", 19, false,
     [](const RowFigures& row) {
       return of_summary(row, [](const RowSummary& s) {
         return ms(s.wall.interval.low) + "-" + ms(s.wall.interval.high) + (s.wall.interval.reached ? " " : "~");
       });
     }},
    {"cv %", " ", 5, false,
     [](const RowFigures& row) {
       return of_summary(row, [](const RowSummary& s) { return s.wall.cv ? fmt::format("{:.1f}", *s.wall.cv * 100) : "-"; });
     }},
    {"out", " ", 3, false,
     [](const RowFigures& row) {
       return of_summary(row, [](const RowSummary& s) { return std::to_string(s.wall.outliers.total()); });
     }},
    {"start-up ms", " ", 11, false,
     [](const RowFigures& row) { return of_net(row, [](const NetTime& n) { return ms(n.startup.value); }); }},
    {"net ms", " ", 10, false,
     [](const RowFigures& row) { return of_net(row, [](const NetTime& n) { return ms(n.net.value); }); }},
    {"+- ms", " ", 8, false,
     [](const RowFigures& row) {
       return of_net(row, [](const NetTime& n) {
         return ms(std::max(n.net.value - n.net.low, n.net.high - n.net.value));
       });
     }},
    {"ns/step", " ", 8, false,
     [](const RowFigures& row) {
       return of_net(row, [](const NetTime& n) {
         return n.per_step_ns ? fmt::format("{:.3f}", n.per_step_ns->value) : "-";
       });
     }},
    {"cpu ms", " ", 10, false,
     [](const RowFigures& row) { return of_summary(row, [](const RowSummary& s) { return ms(s.cpu.median); }); }},
    {"peak MiB", " ", 8, false,
     [](const RowFigures& row) {
       return of_summary(row, [](const RowSummary& s) { return fmt::format("{:.1f}", mebibytes(s.peak_rss_kib)); });
     }},
    // Start-up is more than half of the row.
    {"", " ", 0, false,
     [](const RowFigures& row) { return std::string(row.net != nullptr && row.net->startup_dominated ? "!" : ""); }},
}};

} // namespace

void print_machine(std::ostream& out, const Results& results) {
  const Machine& machine = results.machine;
  std::string caches;
  for (const Cache& cache : machine.caches) {
    caches += fmt::format("{}L{}{} {}", caches.empty() ? "" : ", ", cache.level,
                          cache.type == "Data" ? "d" : cache.type == "Instruction" ? "i" : "",
                          size_text(cache.size_bytes));
  }
  out << fmt::format("Machine: {}, {} processors, {} memory, {}-bit vectors, caches {}; governor {}, "
                     "boost {}, load {}",
                     machine.cpu_model.value_or("unknown CPU"), machine.cores,
                     machine.memory_bytes ? size_text(*machine.memory_bytes) : "unknown",
                     machine.vector_bits, caches.empty() ? "unknown" : caches,
                     machine.governor.value_or("unknown"),
                     machine.boost ? (*machine.boost ? "on" : "off") : "unknown",
                     machine.load ? fmt::format("{:.2f}", machine.load->one_minute) : "unknown");
  if (results.final_load) {
    out << fmt::format(" at the start, {:.2f} at the end", results.final_load->one_minute);
  }
  if (results.settings.pinned_cpu) {
    out << "; every run on processor " << *results.settings.pinned_cpu;
  }
  out << '\n';
}

void print_table(std::ostream& out, const Results& results, const Figures& figures) {
  const auto print_line = [&](auto text_of) {
    std::string line;
    for (const Column& column : table_columns) {
      line += line.empty() ? "" : column.separator;
      line += aligned(text_of(column), column);
    }
    // No trailing blanks after a row without figures.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
  };
  print_line([](const Column& column) { return column.heading; });
  for (const RowFigures& row : rows_with_figures(results, figures)) {
    print_line([&](const Column& column) { return column.cell(row); });
  }
  out << "median and interval: the median wall time of the counted runs and its distribution-free 95 % "
         "interval\n"
         "  (order statistics; ~ marks fewer than 6 runs, whose interval covers less); out: runs past "
         "Tukey's fences,\n"
         "  1.5 IQR beyond the quartiles; net: the median less the program's start-up (its order 0 row), "
         "+- the two\n"
         "  intervals combined; ns/step: net / n^3; cpu: user + system, whose split is tick-sampled; "
         "! start-up is\n"
         "  more than half of the row.\n";
}

void print_rounds(std::ostream& out, const Results& results, const Figures& figures) {
  if (figures.round_factors.empty()) {
    return;
  }
  std::size_t rounds = 0;
  for (const Row& row : results.rows) {
    rounds = std::max(rounds, row.samples.size());
  }
  const auto [fastest, slowest] = std::ranges::minmax(figures.round_factors);
  out << fmt::format("\n{} rounds, seed {}; in the {} that every row ran, each round's speed against the rows' "
                     "medians ran from {:.3f} to {:.3f}, a spread of {:.1f} %\n",
                     rounds, results.settings.seed, figures.round_factors.size(), fastest, slowest,
                     stats::relative_spread(figures.round_factors) * 100);
}

void print_failures(std::ostream& out, const Results& results, const Figures& figures) {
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

namespace {

using RatioValue = std::function<std::optional<double>(const Ratio&)>;

// The family's table: a line per program, a column per order.
void print_family_ratios(std::ostream& out, const Figures& figures, std::string_view family,
                         const RatioValue& value_of) {
  std::set<std::int32_t> orders;
  std::vector<std::string_view> programs;
  std::map<std::pair<std::string_view, std::int32_t>, double> by_cell;
  std::string_view baseline;
  for (const Ratio& ratio : figures.ratios) {
    const std::optional<double> value = value_of(ratio);
    if (ratio.family != family || !value) {
      continue;
    }
    baseline = ratio.baseline;
    orders.insert(ratio.order);
    if (std::ranges::find(programs, ratio.program) == programs.end()) {
      programs.push_back(ratio.program);
    }
    by_cell[{ratio.program, ratio.order}] = *value;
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
      out << (found == by_cell.end() ? std::string("       -") : fmt::format(" {:7.2f}", found->second));
    }
    out << '\n';
  }
}

// One table per family that has a value of the ratio.
void print_ratio_tables(std::ostream& out, const Figures& figures, std::string_view heading,
                        const RatioValue& value_of) {
  std::vector<std::string_view> families;
  for (const Ratio& ratio : figures.ratios) {
    if (value_of(ratio) && std::ranges::find(families, ratio.family) == families.end()) {
      families.push_back(ratio.family);
    }
  }
  if (families.empty()) {
    return;
  }
  out << '\n' << heading << '\n';
  for (const std::string_view family : families) {
    print_family_ratios(out, figures, family, value_of);
  }
}

} // namespace

void print_ratios(std::ostream& out, const Figures& figures) {
  print_ratio_tables(out, figures,
                     "Median wall time relative to the family's direct-order program (below 1 is faster):",
                     [](const Ratio& ratio) { return std::optional(ratio.ratio); });
  print_ratio_tables(out, figures,
                     "Net time (start-up taken off both) relative to the family's direct-order program:",
                     [](const Ratio& ratio) { return ratio.net_ratio; });
}

void print_warnings(std::ostream& out, const Figures& figures) {
  for (const std::string& warning : figures.warnings) {
    out << "\nWarning: " << warning << '\n';
  }
}

} // namespace loopwalk::report
