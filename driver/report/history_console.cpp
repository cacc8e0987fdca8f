/*
 * Prints the run history to a stream: the list of runs, one benchmark's times over the runs, and
 * short notices after merging or recording. Each table is gathered as rows of text and then
 * aligned in one go, since column widths depend on all rows. Text taken from the records, titles
 * and paths passes through escaped before it is printed, while numbers formatted here go out as
 * they are.
 */
#include "driver/report/history_console.hpp"

#include "driver/base/number_text.hpp"
#include "driver/base/text.hpp"

#include <array>

namespace loopwalk::report {

namespace {

// Takes seconds and keeps microseconds: 0.0123456 becomes "12.346".
std::string milliseconds(double seconds) { return fixed_text(seconds * 1000.0, 3); }

} // namespace

// Only exactly 1 takes the singular, so an empty history reads "0 runs recorded".
void print_run_count(std::ostream& out, std::size_t runs) {
  out << runs << (runs == 1 ? " run" : " runs") << " recorded\n";
}

void print_runs(std::ostream& out, const std::vector<HistoryRun>& runs) {
  constexpr std::array<TextColumn, 7> columns{{{"date"},
                                               {"revision"},
                                               {"compiler"},
                                               {"walk"},
                                               {"target"},
                                               {"rows", true},
                                               {"machine"}}};
  std::vector<std::vector<std::string>> rows;
  rows.reserve(runs.size());
  for (const HistoryRun& run : runs) {
    // The cells must stay in the order of the columns above, because they are matched by position
    // alone. A new column needs its entry at the same place in both lists.
    rows.push_back({escaped(run.date), escaped(run.revision), escaped(run.compiler), escaped(run.walk),
                    escaped(run.target), std::to_string(run.rows), escaped(run.machine)});
  }
  out << aligned_table(columns, rows);
  print_run_count(out, runs.size());
}

// The points are printed in the order given; nothing here sorts them, so the caller must pass them
// oldest first for the heading to be true.
void print_points(std::ostream& out, const std::string& title, const std::vector<HistoryPoint>& points) {
  out << escaped(title) << ": median wall time in " << points.size()
      << (points.size() == 1 ? " recorded run" : " recorded runs") << ", oldest first\n\n";
  constexpr std::array<TextColumn, 9> columns{{{"date"},
                                               {"revision"},
                                               {"compiler"},
                                               {"walk"},
                                               {"target"},
                                               {"median ms", true},
                                               {"95 % interval ms", true},
                                               {"runs", true},
                                               {"machine"}}};
  std::vector<std::vector<std::string>> rows;
  rows.reserve(points.size());
  for (const HistoryPoint& point : points) {
    // A point without an interval shows "-", which keeps the run count and the machine under their
    // headings.
    const std::string interval =
        point.interval ? milliseconds(point.interval->low) + " - " + milliseconds(point.interval->high)
                       : "-";
    rows.push_back({escaped(point.date), escaped(point.revision), escaped(point.compiler), escaped(point.walk),
                    escaped(point.target), milliseconds(point.median_seconds), interval,
                    std::to_string(point.runs), escaped(point.machine)});
  }
  out << aligned_table(columns, rows) << '\n';
}

void print_merged(std::ostream& out, int copied, const std::filesystem::path& source) {
  out << "Merged " << copied << (copied == 1 ? " run" : " runs") << " from " << escaped(source.string()) << '\n';
}

// The flag only picks the wording; by this point the recording has been decided, and a source that
// was not added is reported as already there.
void print_recorded(std::ostream& out, bool added, const std::string& source) {
  out << (added ? "Recorded " : "Already recorded: ") << escaped(source) << '\n';
}

} // namespace loopwalk::report
