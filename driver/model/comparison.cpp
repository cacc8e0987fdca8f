/*
 * Lines up the rows of several result sets against the first set, A, and judges which values
 * changed and which changes count as regressions. compare_runs does this for wall times and
 * compare_counts for event counts; both match rows by key, build one cell per file in file order,
 * then add geometric means, notes and regressions. That order matters: the means read the finished
 * files and rows, and the regressions read the means. Row cells include A at index 0, while
 * geomean cells start with the second file, so file i sits at i - 1 there.
 */
#include "driver/model/comparison.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <tuple>
#include <utility>

namespace loopwalk {

namespace {

using RowKey = std::tuple<std::string, std::optional<std::int32_t>>;

// The order takes part as an optional: a row without one matches only a row of the same program
// that also has none.
RowKey key_of(const ViewRow& row) { return {row.program, row.order}; }

// A counters file may count a row twice, simulated and in hardware.
using CountKey = std::tuple<std::string, std::int32_t, std::string>;

CountKey key_of(const CounterRow& row) { return {row.program, row.order, row.source}; }

// The file's row of that key, or nullptr.
template <typename Row, typename Key> const Row* find_row(const std::vector<Row>& rows, const Key& key) {
  // A linear search that stops at the first match, so with a duplicated key the later rows are
  // ignored, as they are in union_of_rows. The pointer refers into the caller's vector and lasts
  // only as long as that vector is left alone.
  const auto found = std::ranges::find_if(rows, [&](const Row& row) { return key_of(row) == key; });
  return found == rows.end() ? nullptr : &*found;
}

// Every key of any file's rows, the base's first and in its order, then
// those only others have, in the order they first appear.
template <typename Row> std::vector<const Row*> union_of_rows(const std::vector<const std::vector<Row>*>& files) {
  std::vector<const Row*> rows;
  // The key type follows from whichever key_of overload fits Row, so one template serves both
  // timed and counted rows.
  std::set<decltype(key_of(std::declval<const Row&>()))> seen;
  for (const std::vector<Row>* file : files) {
    for (const Row& row : *file) {
      if (seen.insert(key_of(row)).second) {
        rows.push_back(&row);
      }
    }
  }
  return rows;
}

// Strict, and symmetric in the difference rather than in the ratio: with a threshold of 10, a
// ratio must rise above 1.10 or fall below 0.90.
bool beyond(double ratio, double threshold_percent) {
  return std::abs(ratio - 1.0) * 100.0 > threshold_percent;
}

// A ratio of exactly 1 would come out as lower, so callers ask for a direction only once a
// threshold test has passed.
Change direction(double ratio) { return ratio > 1.0 ? Change::higher : Change::lower; }

// The whole interval lies past the threshold on one side: the change is
// surely larger than the threshold, not merely real.
bool wholly_beyond(const stats::Bounds& interval, double threshold_percent) {
  // With a threshold of 5, [1.06, 1.20] passes because even its low end is 6 % up, while [1.03,
  // 1.20] does not: its low end is only 3 % up. On the other side, [0.80, 0.93] passes because its
  // high end is still 7 % down.
  return (interval.low - 1.0) * 100.0 > threshold_percent || (1.0 - interval.high) * 100.0 > threshold_percent;
}

// Strict on both sides, so ranges that merely touch, such as [1.0, 1.2] and [1.2, 1.5], count as
// overlapping.
bool ranges_apart(const ViewRow& base, const ViewRow& other) {
  return base.max_seconds < other.min_seconds || other.max_seconds < base.min_seconds;
}

// Fills in the comparison part of a cell whose value is already set. Requires a positive base
// median, which cell_of checks before calling, since the ratio divides by it.
void compare_cell(Cell& cell, const ViewRow& base, const ViewRow& other,
                  const ComparisonSettings& settings) {
  const double ratio = other.median_seconds / base.median_seconds;
  cell.compared = true;
  cell.ratio = ratio;
  // Resampling and the rank test both require non-empty samples, so one side without them is
  // enough to fall back to the ranges rule. Such a cell gets neither an interval nor a p-value.
  if (base.samples.empty() || other.samples.empty()) {
    cell.rule = Rule::ranges;
    cell.change = ranges_apart(base, other) && beyond(ratio, settings.threshold_percent)
                      ? direction(ratio)
                      : Change::none;
    return;
  }
  const std::vector<double> base_times = wall_times(base);
  const std::vector<double> other_times = wall_times(other);
  const stats::Estimate bootstrap =
      stats::bootstrap_median_ratio(base_times, other_times, settings.seed);
  cell.ratio_interval = stats::Bounds{bootstrap.low, bootstrap.high};
  cell.p_value = stats::mann_whitney(base_times, other_times).p_value;
  // Both conditions must hold: the p-value guards against a difference that chance explains, the
  // interval against a real one too small to matter. A tiny p-value with an interval of [1.01,
  // 1.02] is no change at a threshold of 5.
  cell.change = *cell.p_value < settings.significance && wholly_beyond(*cell.ratio_interval, settings.threshold_percent)
                    ? direction(ratio)
                    : Change::none;
}

// A missing row leaves the cell in its default state, and a failed one is marked failed without a
// value, so the two stay distinguishable.
Cell cell_of(const ViewRow* row, const ViewRow* base, const ComparisonSettings& settings) {
  Cell cell;
  if (row == nullptr) {
    return cell;
  }
  if (!row->passed()) {
    cell.state = CellState::failed;
    return cell;
  }
  cell.state = CellState::measured;
  cell.value = row->median_seconds;
  // The pointer test recognises A's own cell, where row and base are the same object, and keeps it
  // from being compared with itself. A base that is missing, failed or has a zero median leaves
  // the value shown but not compared.
  if (base != nullptr && base != row && base->passed() && base->median_seconds > 0) {
    compare_cell(cell, *base, *row, settings);
  }
  return cell;
}

// A geomean of times is a change when its interval lies wholly beyond the
// threshold, the rows' rule applied to the mean of their logs; one of exact
// counts is a change whenever it is beyond the threshold.
GeomeanCell geomean_of(const std::vector<double>& ratios, Measure measure, const ComparisonSettings& settings) {
  GeomeanCell cell;
  cell.rows = static_cast<int>(ratios.size());
  if (ratios.empty()) {
    return cell;
  }
  const stats::GeometricMean mean = stats::geometric_mean(ratios);
  cell.value = mean.value;
  cell.interval = mean.interval;
  // A single ratio has no interval, so a geomean of times over one row is never marked as a
  // change, whereas one of counts can be.
  const bool changed = measure == Measure::counts
                           ? beyond(mean.value, settings.threshold_percent)
                           : mean.interval && wholly_beyond(*mean.interval, settings.threshold_percent);
  if (changed) {
    cell.change = direction(mean.value);
  }
  return cell;
}

// The ratios of one file over the rows of a family (all rows for an empty
// one) and event; a count that fell to zero has no logarithm to average.
std::vector<double> ratios_of(const std::vector<ComparedRow>& rows, std::size_t file,
                              const std::string& family, const std::string& event) {
  std::vector<double> ratios;
  for (const ComparedRow& row : rows) {
    const std::optional<double>& ratio = row.cells[file].ratio;
    // The event is matched exactly even when the family is empty, so counts of different events
    // never enter one mean. Wall-time rows carry an empty event and are asked for with one.
    if ((family.empty() || row.family == family) && row.event == event && ratio && *ratio > 0) {
      ratios.push_back(*ratio);
    }
  }
  return ratios;
}

GeomeanRow geomean_row(const Comparison& comparison, const std::string& family, const std::string& event) {
  GeomeanRow row{family, event, {}};
  // Starts at 1 because A has no ratio to itself; readers of these cells must subtract 1 from the
  // file index.
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    row.cells.push_back(
        geomean_of(ratios_of(comparison.rows, file, family, event), comparison.measure, comparison.settings));
  }
  return row;
}

// Every value of a field of the rows, in the order they first appear.
template <typename Field>
std::vector<std::string> distinct(const std::vector<ComparedRow>& rows, Field field) {
  std::vector<std::string> values;
  for (const ComparedRow& row : rows) {
    if (std::ranges::find(values, row.*field) == values.end()) {
      values.push_back(row.*field);
    }
  }
  return values;
}

// Wall times have one geomean per family and one overall; counts one per
// family and event, then one per event over all families.
void add_geomeans(Comparison& comparison) {
  // For wall times this holds just the empty event, so the loop below yields one row per family.
  std::vector<std::string> events = distinct(comparison.rows, &ComparedRow::event);
  if (comparison.measure == Measure::counts) {
    std::erase(events, std::string()); // the rows of no event have no counts to average
  }
  for (const std::string& family : distinct(comparison.rows, &ComparedRow::family)) {
    for (const std::string& event : events) {
      comparison.families.push_back(geomean_row(comparison, family, event));
    }
  }
  if (comparison.measure == Measure::wall_time) {
    comparison.overall = geomean_row(comparison, "", "");
    return;
  }
  // An empty family marks these as overall rows, which is how regressions_of picks them out from
  // the rows of single families.
  for (const std::string& event : events) {
    comparison.families.push_back(geomean_row(comparison, "", event));
  }
}

std::string row_name(const ComparedRow& row) {
  return row.program + (row.order ? ' ' + std::to_string(*row.order) : "") +
         (row.event.empty() ? "" : ' ' + row.event);
}

// Only higher values are listed, as more time or more events is the worse direction. Entries are
// grouped by file, a file's rows before its overall geomeans; geomeans of single families are left
// out.
std::vector<Regression> regressions_of(const Comparison& comparison) {
  std::vector<Regression> regressions;
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    for (const ComparedRow& row : comparison.rows) {
      const Cell& cell = row.cells[file];
      if (cell.change == Change::higher) {
        regressions.push_back({file, row_name(row), cell.ratio, row.cells.front().value, cell.value});
      }
    }
    // For counts the overall row is never filled and has no cells, so the emptiness check below
    // skips it and the per-event rows with an empty family take its place.
    std::vector<const GeomeanRow*> overall{&comparison.overall};
    for (const GeomeanRow& family : comparison.families) {
      if (family.family.empty()) {
        overall.push_back(&family);
      }
    }
    for (const GeomeanRow* row : overall) {
      if (!row->cells.empty() && row->cells[file - 1].change == Change::higher) {
        regressions.push_back({file, row->event.empty() ? "overall geomean" : "overall geomean of " + row->event,
                               row->cells[file - 1].value, 0, 0});
      }
    }
  }
  return regressions;
}

// Failed rows are passed over, since they need no samples; a single passed row without any makes
// the answer false.
bool keeps_samples(const RunView& run) {
  return std::ranges::all_of(run.rows, [](const ViewRow& row) {
    return !row.passed() || !row.samples.empty();
  });
}

// The files' builds, by their walks, the base's first.
std::vector<std::string> walk_notes(const std::vector<std::string>& walks) {
  std::vector<std::string> notes;
  for (std::size_t file = 1; file < walks.size(); ++file) {
    if (walks[file] != walks.front()) {
      notes.push_back(file_label(file) + " (" + walks[file] + " walk) and A (" + walks.front() +
                      " walk) are different kinds of build: only a faithful build walks memory "
                      "as the programs state");
    }
  }
  return notes;
}

std::vector<std::string> notes_of(const std::vector<RunView>& runs,
                                  const std::vector<ComparedFile>& files) {
  std::vector<std::string> notes;
  for (std::size_t file = 0; file < files.size(); ++file) {
    if (!files[file].has_samples) {
      notes.push_back(file_label(file) + " (" + files[file].source +
                      ") kept no samples of some rows: those rows are marked only when the "
                      "min-max ranges are apart, a rule that marks far more rows by chance");
    }
  }
  std::vector<std::string> walks;
  walks.reserve(runs.size());
  for (const RunView& run : runs) {
    walks.push_back(run.fact("walk"));
  }
  std::ranges::move(walk_notes(walks), std::back_inserter(notes));
  return notes;
}

// The simulated events go by their names; the hardware's, which share them,
// are told apart so that the two are never compared or averaged together.
std::string event_label(const CounterRow& row, std::string_view event) {
  // An empty event stays empty for hardware rows too, which add_geomeans relies on to drop rows
  // without counts.
  return row.source == hardware_source && !event.empty() ? std::string(hardware_source) + ' ' + std::string(event) : std::string(event);
}

// The events any file counted for a row, in the order the files list them.
std::vector<std::string_view> events_of(const std::vector<const CounterRow*>& rows) {
  std::vector<std::string_view> events;
  // Walking event_names rather than the rows fixes the order and lists an event once however many
  // files counted it. A count of zero still lists the event, because the test is whether a count
  // exists.
  for (const std::string_view event : event_names) {
    if (std::ranges::any_of(rows, [&](const CounterRow* row) { return row != nullptr && row->count_of(event); })) {
      events.push_back(event);
    }
  }
  return events;
}

// The counterpart of cell_of for one event. Counts have no samples, so the verdict rests on the
// threshold alone, or on any movement at all when A's count allows no ratio.
Cell count_cell(const CounterRow* row, const CounterRow* base, std::string_view event,
                const ComparisonSettings& settings) {
  Cell cell;
  if (row != nullptr && !row->passed()) {
    cell.state = CellState::failed;
    return cell;
  }
  const std::optional<std::int64_t> count = row != nullptr ? row->count_of(event) : std::nullopt;
  // The row is absent or has no count of this event: the cell keeps its default state, unlike a
  // failed row or a measured zero.
  if (!count) {
    return cell;
  }
  cell.state = CellState::measured;
  cell.value = static_cast<double>(*count);
  const std::optional<std::int64_t> base_count =
      base != nullptr && base->passed() ? base->count_of(event) : std::nullopt;
  if (base == row || !base_count) {
    return cell;
  }
  cell.compared = true;
  cell.rule = Rule::exact;
  const std::int64_t from = *base_count;
  // From 200 to 220 gives a ratio of 1.1, which is higher at a threshold of 5. From 0 to 3 gives
  // no ratio but is still higher, and from 0 to 0 is compared with no change.
  if (from > 0) {
    const double ratio = cell.value / static_cast<double>(from);
    cell.ratio = ratio;
    cell.change = beyond(ratio, settings.threshold_percent) ? direction(ratio) : Change::none;
  } else if (*count != from) {
    cell.change = *count > from ? Change::higher : Change::lower;
  }
  return cell;
}

std::vector<std::string> count_notes(const std::vector<CountedRun>& runs) {
  std::vector<std::string> notes;
  // Needs at least one run, as A's results are read before the loop.
  const CounterResults& base = runs.front().results;
  for (std::size_t file = 0; file < runs.size(); ++file) {
    const CounterResults& results = runs[file].results;
    if (std::ranges::any_of(results.rows, [](const CounterRow& row) { return row.source == hardware_source; })) {
      notes.push_back(file_label(file) + " (" + runs[file].source +
                      ") holds hardware counts, which vary from run to run: a change past the threshold "
                      "there may be chance");
    }
    if (file > 0 && results.simulated_caches != base.simulated_caches) {
      notes.push_back(file_label(file) + " simulated other caches than A: its miss counts differ for that "
                                         "reason too");
    }
  }
  std::vector<std::string> walks;
  walks.reserve(runs.size());
  for (const CountedRun& run : runs) {
    walks.push_back(run.results.build.walk);
  }
  std::ranges::move(walk_notes(walks), std::back_inserter(notes));
  return notes;
}

// Holds only for counts, since compare_cell sets a ratio whenever it marks a cell as compared.
bool compared_without_ratio(const ComparedRow& row) {
  return std::ranges::any_of(row.cells, [](const Cell& cell) { return cell.compared && !cell.ratio; });
}

std::string unscaled_note(const Comparison& comparison) {
  // Counts rows, not cells: a row without a ratio in several files adds one.
  const auto rows = std::ranges::count_if(comparison.rows, compared_without_ratio);
  return std::to_string(rows) + (rows == 1 ? " row counts" : " rows count") +
         " 0 or below in A: no ratio to that, so such a count is marked whenever it moved, and left out "
         "of the geometric means";
}

} // namespace

// Index 0 is A, 25 is Z and 26 is F27: past the letters, the number is the file's position counted
// from 1.
std::string file_label(std::size_t index) {
  constexpr std::size_t letters = 26;
  return index < letters ? std::string(1, static_cast<char>('A' + index))
                         : 'F' + std::to_string(index + 1);
}

Comparison compare_runs(const std::vector<RunView>& runs, const ComparisonSettings& settings) {
  Comparison comparison;
  comparison.settings = settings;
  for (const RunView& run : runs) {
    comparison.files.push_back({run.source, describe_run(run), keeps_samples(run)});
  }
  std::vector<const std::vector<ViewRow>*> files;
  files.reserve(runs.size());
  for (const RunView& run : runs) {
    files.push_back(&run.rows);
  }
  // The row's family is taken from the first file that has the key; the other files' rows only
  // supply cells.
  for (const ViewRow* like : union_of_rows(files)) {
    const RowKey key = key_of(*like);
    // Null when A lacks the row; its cells then show their values without a comparison.
    const ViewRow* base = find_row(runs.front().rows, key);
    ComparedRow row{like->program, like->family, like->order, "", {}};
    for (const RunView& run : runs) {
      row.cells.push_back(cell_of(find_row(run.rows, key), base, settings));
    }
    comparison.rows.push_back(std::move(row));
  }
  add_geomeans(comparison);
  comparison.notes = notes_of(runs, comparison.files);
  comparison.regressions = regressions_of(comparison);
  return comparison;
}

Comparison compare_counts(const std::vector<CountedRun>& runs, const ComparisonSettings& settings) {
  Comparison comparison;
  comparison.settings = settings;
  comparison.measure = Measure::counts;
  for (const CountedRun& run : runs) {
    const CounterResults& results = run.results;
    // A view holding only the source and provenance, without rows, so that describe_run can
    // describe a counted file as it does a timed one.
    RunView facts;
    facts.source = run.source;
    facts.provenance = provenance_facts(results.build, results.machine, results.date, results.completion);
    comparison.files.push_back({run.source, describe_run(facts), true});
  }
  std::vector<const std::vector<CounterRow>*> files;
  files.reserve(runs.size());
  for (const CountedRun& run : runs) {
    files.push_back(&run.results.rows);
  }
  for (const CounterRow* like : union_of_rows(files)) {
    const CountKey key = key_of(*like);
    std::vector<const CounterRow*> found;
    found.reserve(runs.size());
    for (const CountedRun& run : runs) {
      // Nulls are kept so that positions match the files: the first entry must be A's, as it
      // serves as the base below.
      found.push_back(find_row(run.results.rows, key));
    }
    std::vector<std::string_view> events = events_of(found);
    if (events.empty()) {
      // Without this placeholder the loop below would add no row at all, and a program that failed
      // everywhere would vanish from the comparison.
      events.emplace_back(); // every file failed the row, or counted nothing: shown once, as such
    }
    for (const std::string_view event : events) {
      ComparedRow row{like->program, like->family, like->order, event_label(*like, event), {}};
      for (const CounterRow* counted : found) {
        row.cells.push_back(count_cell(counted, found.front(), event, settings));
      }
      comparison.rows.push_back(std::move(row));
    }
  }
  add_geomeans(comparison);
  comparison.notes = count_notes(runs);
  if (std::ranges::any_of(comparison.rows, compared_without_ratio)) {
    comparison.notes.push_back(unscaled_note(comparison));
  }
  comparison.regressions = regressions_of(comparison);
  return comparison;
}

} // namespace loopwalk
