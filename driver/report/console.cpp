/*
 * Prints a finished run to the console as separate sections: the build and machine, the table of
 * rows, the rounds, failures, family ratios, headlines, speed states, warnings and the files
 * written. Each function writes one section to the stream it is given and keeps no state, so the
 * caller sets the order. Measured rows come from Results and derived values from Figures, whose
 * modes run parallel to the rows. The main table is driven by an array of columns, from which both
 * its heading and its cells are printed. Several sections print nothing when they have no figures
 * to show.
 */
#include "driver/report/console.hpp"

#include "driver/base/number_text.hpp"
#include "driver/base/text.hpp"
#include "driver/report/headlines.hpp"
#include "driver/report/row_figures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <string_view>

namespace loopwalk::report {

namespace {

// An order of 0 is a present value and prints as "0"; "-" stands for a row without an order.
std::string order_text(const Row& row) { return row.order ? std::to_string(*row.order) : "-"; }

double milliseconds(double seconds) { return seconds * 1000.0; }

// A row or ratio whose interval is wider than the run's precision for it.
constexpr const char* short_of_target_mark = "*";

std::string_view check_text(const Row& row) {
  switch (row.verdict) {
  case Verdict::ok: return "ok";
  case Verdict::failed: return "FAIL";
  case Verdict::interrupted: return "STOP";
  }
  // Reached only by a value outside the enumerators. The switch has no default, so a compiler that
  // warns about unhandled enumerators can point at a new verdict.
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
  // A plain function pointer, so the lambdas in the table must not capture; that also lets the
  // array be constexpr.
  std::string (*cell)(const RowFigures& row);
};

// The inner braces take the width from the argument after the text. It is a minimum: longer text
// is printed whole and pushes the rest of its line to the right.
std::string aligned(std::string_view text, const Column& column) {
  return column.left ? fmt::format("{:<{}}", text, column.width) : fmt::format("{:>{}}", text, column.width);
}

std::string ms(double seconds) { return fmt::format("{:.3f}", milliseconds(seconds)); }

// Gives a blank cell for a row without a summary, and calls `figure` only when there is one, so
// the column lambdas need no null check.
template <typename Figure> std::string of_summary(const RowFigures& row, Figure figure) {
  return row.summary != nullptr ? figure(*row.summary) : std::string();
}
// Tells three cases apart: no summary gives a blank, a summary without a net time gives "-", and
// with both the figure is printed. The summary is tested first, so a row without one stays blank
// throughout.
template <typename Figure> std::string of_net(const RowFigures& row, Figure figure) {
  if (row.summary == nullptr) {
    return {};
  }
  return row.net != nullptr ? figure(*row.net) : std::string("-");
}

// What fits 100 columns; the records, spreads, outliers, start-up, CPU time
// and memory of each row are in suite.csv and suite.json.
constexpr std::array<Column, 10> table_columns{{
    {"program", " ", 18, true, [](const RowFigures& row) { return row.row->program; }},
    {"order", " ", 5, false, [](const RowFigures& row) { return order_text(*row.row); }},
    {"check", " ", 5, true, [](const RowFigures& row) { return std::string(check_text(*row.row)); }},
    {"runs", " ", 4, false,
     [](const RowFigures& row) { return of_summary(row, [](const RowSummary& s) { return std::to_string(s.runs); }); }},
    {"median ms", " ", 10, false,
     [](const RowFigures& row) { return of_summary(row, [](const RowSummary& s) { return ms(s.wall.median); }); }},
    {"95 % interval ms", " ", 19, false,
     [](const RowFigures& row) {
       // The last character is "~" or a blank, so that the digits of marked and unmarked intervals
       // line up. Six runs are the fewest at which the range from smallest to largest covers the
       // median with 95 %: it misses with probability 2/2^6, about 3.1 %, but with five runs
       // 2/2^5, about 6.3 %.
       return of_summary(row, [](const RowSummary& s) {
         return ms(s.wall.interval.low) + "-" + ms(s.wall.interval.high) + (s.wall.interval.reached ? " " : "~");
       });
     }},
    {"net ms", " ", 10, false,
     [](const RowFigures& row) { return of_net(row, [](const NetTime& n) { return ms(n.net.value); }); }},
    {"+- ms", " ", 8, false,
     [](const RowFigures& row) {
       // The net interval need not be symmetric, so the larger side is shown: a net of 10 ms
       // within 9.7 and 10.5 gives 0.500.
       return of_net(row, [](const NetTime& n) {
         return ms(std::max(n.net.value - n.net.low, n.net.high - n.net.value));
       });
     }},
    {"ns/step", " ", 8, false,
     [](const RowFigures& row) {
       // A net time can exist without a figure per step, which shows "-" like a missing net time.
       return of_net(row, [](const NetTime& n) {
         return n.per_step_ns ? fmt::format("{:.3f}", n.per_step_ns->value) : "-";
       });
     }},
    // Start-up is more than half of the row; the row is short of its precision.
    {"", " ", 0, false,
     [](const RowFigures& row) {
       // Both marks can stand together as "!*". The column has width 0, so an unmarked row adds
       // only its separator, which is trimmed with the trailing blanks.
       return std::string(row.net != nullptr && row.net->startup_dominated ? "!" : "") +
              (row.short_of_target ? short_of_target_mark : "");
     }},
}};

} // namespace

// The text from hanging goes out as it is, with no newline added here; the same holds in
// print_machine.
void print_build(std::ostream& out, const BuildFacts& build, const Machine& machine) {
  out << hanging(one_safe_line("Build: " + build_summary(build, machine)), console_columns);
}

void print_machine(std::ostream& out, const Results& results) {
  const Machine& machine = results.machine;
  std::string caches;
  // Data and instruction caches get a letter, as in L1d and L1i, and other types show the level
  // alone. The string built so far tells whether a comma is due, and if it stays empty the line
  // says "unknown".
  for (const Cache& cache : machine.caches) {
    caches += fmt::format("{}L{}{} {}", caches.empty() ? "" : ", ", cache.level,
                          cache.type == "Data" ? "d" : cache.type == "Instruction" ? "i" : "",
                          byte_size_text(cache.size_bytes));
  }
  // Facts that could not be read print as "unknown". Boost has three states, so its presence is
  // tested before its value. The load has to stay last in this format, because the next step
  // continues the phrase after it.
  std::string line = fmt::format("Machine: {}, {} processors, {} memory, {}-bit vectors, caches {}; governor {}, "
                                 "boost {}, load {}",
                                 machine.cpu_model.value_or("unknown CPU"), machine.cores,
                                 machine.memory_bytes ? byte_size_text(*machine.memory_bytes) : "unknown",
                                 machine.vector_bits, caches.empty() ? "unknown" : caches,
                                 machine.governor.value_or("unknown"),
                                 machine.boost ? (*machine.boost ? "on" : "off") : "unknown",
                                 machine.load ? fmt::format("{:.2f}", machine.load->one_minute) : "unknown");
  // Adds to the load figure just written, giving for example "load 0.42 at the start, 0.57 at the
  // end".
  if (results.final_load) {
    line += fmt::format(" at the start, {:.2f} at the end", results.final_load->one_minute);
  }
  // Tests whether a processor was set, not its number, so pinning to processor 0 is reported as
  // pinning.
  if (results.settings.pinned_cpu) {
    line += "; every run on processor " + std::to_string(*results.settings.pinned_cpu);
  } else {
    line += "; runs not pinned to a processor";
  }
  out << hanging(one_safe_line(line), console_columns);
}

void print_table(std::ostream& out, const Results& results, const Figures& figures) {
  // Takes a function from a column to its text, so the heading and the rows share one path and
  // cannot drift out of alignment. The text may be a string_view or a temporary string; the
  // temporary lives until `aligned` has returned its copy.
  const auto print_line = [&](auto text_of) {
    std::string line;
    for (const Column& column : table_columns) {
      // No separator goes before the first column. The later ones see a line that is not empty,
      // since the first cell is padded to its width even when blank.
      line += line.empty() ? "" : column.separator;
      line += aligned(text_of(column), column);
    }
    // No trailing blanks after a row without figures.
    line.erase(line.find_last_not_of(' ') + 1);
    out << one_safe_line(line) << '\n';
  };
  print_line([](const Column& column) { return column.heading; });
  for (const RowFigures& row : rows_with_figures(results, figures)) {
    print_line([&](const Column& column) { return column.cell(row); });
  }
  // The legend is fixed text: it explains the marks ~, ! and * and the net and ns/step columns, so
  // a change to table_columns needs a matching change here.
  out << "median and interval: the median wall time of the counted runs and its distribution-free 95 %\n"
         "  interval (order statistics; ~ marks fewer than 6 runs, whose interval covers less); net: the\n"
         "  median less the program's start-up (its order 0 row), +- the two intervals combined; ns/step:\n"
         "  net / n^3; ! start-up is more than half of the row; * the row ran out of time or runs before\n"
         "  the interval it aims at (its family ratio's, or its median's for a row without one) was within\n"
         "  its precision. The records, spreads, outliers, start-up, CPU time and memory of each row are in\n"
         "  suite.csv and suite.json.\n";
}

void print_rounds(std::ostream& out, const Results& results, const Figures& figures) {
  // Besides leaving out an empty section, this guards the minmax below, which requires at least
  // one element.
  if (figures.round_factors.empty()) {
    return;
  }
  // The longest row gives the number of rounds, since rows may hold different numbers of samples.
  // The factors cover the rounds that every row ran, so the two numbers in the sentence can
  // differ.
  std::size_t rounds = 0;
  for (const Row& row : results.rows) {
    rounds = std::max(rounds, row.samples.size());
  }
  // minmax returns copies of the two values here, not references into the vector.
  const auto [fastest, slowest] = std::ranges::minmax(figures.round_factors);
  out << '\n'
      << hanging(fmt::format("{} rounds, seed {}; in the {} that every row ran, each round's speed against the "
                             "rows' medians ran from {:.3f} to {:.3f}, a spread of {:.1f} %",
                             rounds, results.settings.seed, figures.round_factors.size(), fastest, slowest,
                             stats::relative_spread(figures.round_factors) * 100),
                 console_columns);
}

void print_failures(std::ostream& out, const Results& results, const Figures& figures) {
  // The count comes from the figures while the list below asks each row whether it passed, so the
  // two must rest on the same notion of failure.
  if (figures.failed_rows == 0) {
    out << "All " << results.rows.size() << " rows printed the expected record.\n";
    return;
  }
  out << figures.failed_rows << " of " << results.rows.size() << " rows failed:\n";
  for (const Row& row : results.rows) {
    if (!row.passed()) {
      out << "  " << one_safe_line(row.program + ' ' + order_text(row) + ": " + row.reason) << '\n';
    }
  }
}

void print_ratios(std::ostream& out, const Figures& figures) {
  // The early return also makes the call of front() below valid; that first ratio decides for the
  // whole section whether the sentence about blocks is printed.
  if (figures.ratios.empty()) {
    return;
  }
  out << '\n'
      << wrapped("Family ratios, below 1 faster: " + std::string(leading_measure) +
                     " (~: fewer than 6 pairs, whose interval covers less; *: wider than the ratio precision). "
                     "Beside it the net-time ratio of the same pairs, the median of their wall-time ratios and "
                     "the share of the pairs' wall time spent off the processor (taken by the host or other "
                     "work). The pair ratio leads: " +
                     std::string(net_ratio_reason) + "." +
                     (figures.ratios.front().blocks > 0
                          ? " Each interval is formed over the run's blocks of rounds, each of which drew the "
                            "programs' set-up afresh, so that it holds what another invocation would see."
                          : ""),
               console_columns, 0);
  // The widths repeat those of the row format below and must change together. The last heading is
  // 7 wide because a row prints 6 for the number and one for the percent sign.
  out << fmt::format("  {:<18} {:>5} {:>5} {:>7}  {:<17} {:>6}  {:>6} {:>7}\n", "program", "order", "pairs",
                     "ratio", "95 % interval", "net", "wall", "off cpu");
  std::string_view family;
  for (const Ratio& ratio : figures.ratios) {
    // A family heading is written whenever the name differs from the previous ratio's, so the
    // ratios must arrive grouped by family or headings would repeat. The view points into
    // `figures`, which outlives the loop.
    if (ratio.family != family) {
      family = ratio.family;
      out << "  " << family << " family, relative to " << ratio.baseline << '\n';
    }
    // The interval and its marks are joined into one string first, so that padding to 17 applies
    // to the whole, as in "0.981-1.004~*". The off-processor share is a fraction: 0.025 prints as
    // 2.5%.
    out << fmt::format("  {:<18} {:>5} {:>5} {:>7.3f}  {:<17} {:>6}  {:>6.3f} {:>6.1f}%\n", ratio.program,
                       ratio.order, ratio.pairs, ratio.ratio,
                       fmt::format("{:.3f}-{:.3f}{}{}", ratio.interval.low, ratio.interval.high,
                                   ratio.interval.reached ? "" : "~",
                                   ratio.short_of_target ? short_of_target_mark : ""),
                       ratio.net_ratio ? fmt::format("{:.3f}", ratio.net_ratio->value) : "-", ratio.wall_ratio,
                       ratio.off_processor_share * 100);
  }
}

void print_headlines(std::ostream& out, const Figures& figures) {
  // The headlines are built before anything is printed, so that no bare "Found" line appears when
  // there are none.
  const std::vector<std::string> headlines = family_headlines(figures);
  if (headlines.empty()) {
    return;
  }
  out << "\nFound (" << headline_ratios << "):\n";
  for (const std::string& headline : headlines) {
    out << wrapped("  " + headline, console_columns, 0);
  }
}

void print_states(std::ostream& out, const Results& results, const Figures& figures) {
  // Returning here also skips the ratios by state further down, so those appear only when at least
  // one row has two modes.
  if (std::ranges::none_of(figures.modes, [](const auto& modes) { return modes.has_value(); })) {
    return;
  }
  out << "\nSpeed states: the rows whose processor times fall in two modes (split in two where the\n"
         "log times vary least within each group, with an empty gap of 10 % or more between them,\n"
         "medians 20 % apart and 3 runs and 5 % of them or more in each):\n";
  // Walks by index because the modes are matched to the rows by position; `modes` must hold an
  // entry, possibly empty, for each row.
  for (std::size_t index = 0; index < results.rows.size(); ++index) {
    if (const auto& modes = figures.modes[index]) {
      const Row& row = results.rows[index];
      // A double, so that the shares below are not integer divisions: 30 fast and 10 slow runs
      // give 75 % and 25 %. Each share is rounded by itself, so 7 and 1 runs give 88 % and 13 %.
      const double runs = modes->fast.count + modes->slow.count;
      out << fmt::format("  {} {}: {:.3f}-{:.3f} ms in {} % of runs, {:.3f}-{:.3f} ms in {} %\n", row.program,
                         order_text(row), modes->fast.low * 1e3, modes->fast.high * 1e3,
                         std::lround(modes->fast.count / runs * 100), modes->slow.low * 1e3,
                         modes->slow.high * 1e3, std::lround(modes->slow.count / runs * 100));
    }
  }
  // A second pass, over ratios rather than rows: it shows whether a program's ratio to its
  // baseline differs between the fast and the slow state. Ratios without that split are passed
  // over.
  for (const Ratio& ratio : figures.ratios) {
    if (const auto& states = ratio.by_state) {
      out << fmt::format("  {} {} relative to {}: {:.3f} in the fast state ({} pairs), {:.3f} in the slow "
                         "({} pairs)\n",
                         ratio.program, ratio.order, ratio.baseline, states->fast, states->fast_pairs, states->slow,
                         states->slow_pairs);
    }
  }
}

// The width is a parameter, unlike in the other sections, so the caller can wrap warnings for an
// output other than the console. Each warning is preceded by a blank line.
void print_warnings(std::ostream& out, const Figures& figures, std::size_t width) {
  for (const std::string& warning : figures.warnings) {
    out << '\n' << wrapped(one_safe_line("Warning: " + warning), width, 0);
  }
}

// The paths stay on one line, separated by blanks and not wrapped. An empty span still prints
// "Written:" and the newline.
void print_written(std::ostream& out, std::span<const std::filesystem::path> files) {
  out << "Written:";
  for (const std::filesystem::path& file : files) {
    out << ' ' << one_safe_line(file.string());
  }
  out << '\n';
}

} // namespace loopwalk::report
