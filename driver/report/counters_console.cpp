/*
 * Prints a counters run as plain text in three separate pieces: the header, the tables and the
 * failures. Both tables come from one helper, called once per source, which finds the first row of
 * that source with counts, takes its columns from it and then prints a line for each row of the
 * source. Functions only read the results and append to the stream, so the caller decides the
 * order of the pieces.
 */
#include "driver/report/counters_console.hpp"

#include "driver/base/text.hpp"
#include "driver/report/console.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace loopwalk::report {

namespace {

// The column heads of the events, in the order of event_names.
constexpr std::array<std::string_view, event_names.size()> event_heads{
    "instr", "reads", "writes", "L1d rd", "L1d wr", "LL miss", "cycles", "branch", "mispred", "br miss"};

// The position in event_names picks the head, so event_heads must keep the same order. An event
// missing from event_names is shown under its own name.
std::string_view head_of(std::string_view event) {
  const auto* found = std::ranges::find(event_names, event);
  return found == event_names.end() ? event : event_heads[static_cast<std::size_t>(found - event_names.begin())];
}

// One decimal of 1024 bytes, so 1536 bytes print as "1.5"; an unknown size prints as "-".
std::string kibibytes(const std::optional<std::uint64_t>& bytes) {
  return bytes ? fmt::format("{:.1f}", static_cast<double>(*bytes) / 1024.0) : "-";
}

// One table for the rows of one source, with the events of its first
// counted row as columns.
void print_source(std::ostream& out, const CounterResults& results, std::string_view source) {
  const auto counted = std::ranges::find_if(results.rows, [source](const CounterRow& row) {
    return row.source == source && !row.counts.empty();
  });
  // With no counted row there are no columns to choose, so the source gets no heading either; its
  // failed rows then appear only in the failure list.
  if (counted == results.rows.end()) {
    return;
  }
  out << "Per step (count / n^3), " << source << ":\n";
  std::string head = fmt::format("{:<18} {:>5} {:<5}", "program", "order", "check");
  for (const EventCount& count : counted->counts) {
    head += fmt::format(" {:>8}", head_of(count.event));
  }
  out << head << fmt::format(" {:>10}\n", "set KiB");
  for (const CounterRow& row : results.rows) {
    if (row.source != source) {
      continue;
    }
    std::string line = fmt::format("{:<18} {:>5} {:<5}", row.program, row.order, row.passed() ? "ok" : "FAIL");
    for (const EventCount& column : counted->counts) {
      // The optional tells an absent count from a zero: zero prints as a number, absence as "-" of
      // the same width, which keeps the columns aligned.
      const std::optional<std::int64_t> count = row.count_of(column.event);
      line += count ? fmt::format(" {:>8.3g}", per_step(*count, row.order)) : fmt::format(" {:>8}", "-");
    }
    out << line << fmt::format(" {:>10}\n", kibibytes(row.working_set_bytes));
  }
}

// The division is on whole numbers: 32768 bytes give "32 KiB", and a remainder below 1024 bytes is
// dropped.
std::string geometry_text(const CacheGeometry& cache) {
  return fmt::format("{} KiB {}-way {} B lines", cache.size_bytes / 1024, cache.ways, cache.line_bytes);
}

// "D1 32 KiB 8-way 64 B lines", with what the machine has where that differs.
std::string level_text(std::string_view name, const CacheGeometry& machine, const CacheGeometry& simulated) {
  std::string text = std::string(name) + " " + geometry_text(simulated);
  return machine == simulated ? text : text + " (the machine's: " + geometry_text(machine) + ")";
}

std::string caches_text(const CounterResults& results) {
  return level_text("I1", results.machine_caches.i1, results.simulated_caches.i1) + ", " +
         level_text("D1", results.machine_caches.d1, results.simulated_caches.d1) + ", " +
         level_text(fmt::format("LL (L{})", results.last_level), results.machine_caches.ll,
                    results.simulated_caches.ll);
}

} // namespace

void print_counters_header(std::ostream& out, const CounterResults& results) {
  print_build(out, results.build, results.machine);
  out << "Counted programs: " << one_safe_line(results.bin_dir) << '\n'
      << "Simulated caches: " << caches_text(results) << '\n'
      << "Start-up: " << start_up_method << '\n'
      << "Hardware counters: " << results.hardware << "\n\n";
}

void print_counters_table(std::ostream& out, const CounterResults& results) {
  print_source(out, results, simulated_source);
  print_source(out, results, hardware_source);
}

// The total comes from failed_rows and the lines from passed(), so the two must agree on what a
// failure is.
void print_counter_failures(std::ostream& out, const CounterResults& results) {
  const std::size_t failed = failed_rows(results);
  if (failed == 0) {
    out << "All " << results.rows.size() << " rows printed the expected record and did the stated work.\n";
    return;
  }
  out << failed << " of " << results.rows.size() << " rows failed:\n";
  for (const CounterRow& row : results.rows) {
    if (!row.passed()) {
      out << "  " << row.program << ' ' << row.order << " (" << row.source << "): " << row.reason << '\n';
    }
  }
}

} // namespace loopwalk::report
