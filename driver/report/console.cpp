#include "driver/report/console.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <fmt/format.h>
#include <functional>
#include <map>
#include <set>
#include <string_view>

namespace loopwalk::exporter {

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
  out << fmt::format("{:<18} {:>5}  {:<16} {:<5} {:>4} {:>10} {:>19} {:>5} {:>3} {:>11} {:>10} {:>8} {:>8} "
                     "{:>10} {:>8}\n",
                     "program", "order", "result", "check", "runs", "median ms", "95 % interval ms",
                     "cv %", "out", "start-up ms", "net ms", "+- ms", "ns/step", "cpu ms", "peak MiB");
  for (std::size_t index = 0; index < results.rows.size(); ++index) {
    const Row& row = results.rows[index];
    std::string line = fmt::format("{:<18} {:>5}  {:<16} {:<5}", row.program, order_text(row),
                                   shown_result(row.output), check_text(row));
    if (const auto& summary = figures.summaries[index]) {
      const stats::Summary& wall = summary->wall;
      const std::string interval = fmt::format("{:.3f}-{:.3f}{}", milliseconds(wall.interval.low),
                                               milliseconds(wall.interval.high),
                                               wall.interval.reached ? " " : "~");
      line += fmt::format(" {:4} {:10.3f} {:>19} {:>5} {:3}", summary->runs, milliseconds(wall.median), interval,
                          wall.cv ? fmt::format("{:.1f}", *wall.cv * 100) : "-", wall.outliers.total());
      if (const auto& net = figures.net_times[index]) {
        const double half_width = std::max(net->net.value - net->net.low, net->net.high - net->net.value);
        line += fmt::format(" {:11.3f} {:10.3f} {:8.3f} {:>8}", milliseconds(net->startup.value),
                            milliseconds(net->net.value), milliseconds(half_width),
                            net->per_step_ns ? fmt::format("{:.3f}", net->per_step_ns->value) : "-");
      } else {
        line += fmt::format(" {:>11} {:>10} {:>8} {:>8}", "-", "-", "-", "-");
      }
      line += fmt::format(" {:10.3f} {:8.1f}", milliseconds(summary->cpu.median), mebibytes(summary->peak_rss_kib));
      if (figures.net_times[index] && figures.net_times[index]->startup_dominated) {
        line += " !";
      }
    }
    // No trailing blanks after a row without figures.
    line.erase(line.find_last_not_of(' ') + 1);
    out << line << '\n';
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

} // namespace loopwalk::exporter
