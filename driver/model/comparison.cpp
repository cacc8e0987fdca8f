#include "driver/model/comparison.hpp"

#include "driver/base/number_text.hpp"
#include "driver/model/results.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <set>
#include <sstream>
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

// The ratios that count as no change past the threshold.
stats::Band band_of(double threshold_percent) {
  return {1.0 - threshold_percent / 100.0, 1.0 + threshold_percent / 100.0};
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

// A file's row, and the blocks of rounds its run went in.
struct FileRow {
  const ViewRow* row = nullptr;
  std::optional<int> rounds_per_block;
};

// The fewest blocks a median's interval over blocks is formed from.
constexpr std::size_t fewest_blocks = 2;

// The row's median with its interval over the blocks it ran in; none for a
// file from before blocks or a row of too few.
std::optional<stats::Estimate> median_over_blocks(const FileRow& file) {
  if (!file.rounds_per_block) {
    return std::nullopt;
  }
  const std::vector<std::vector<double>> blocks = wall_times_by_block(*file.row, *file.rounds_per_block);
  if (blocks.size() < fewest_blocks) {
    return std::nullopt;
  }
  const stats::MedianInterval interval = stats::block_median_interval(blocks);
  return stats::Estimate{file.row->median_seconds, interval.low, interval.high};
}

void compare_cell(Cell& cell, const FileRow& base_file, const FileRow& other_file,
                  const ComparisonSettings& settings) {
  const ViewRow& base = *base_file.row;
  const ViewRow& other = *other_file.row;
  const double ratio = other.median_seconds / base.median_seconds;
  cell.compared = true;
  cell.ratio = ratio;
  if (base.samples.empty() || other.samples.empty()) {
    cell.rule = Rule::ranges;
    cell.change = ranges_apart(base, other) && beyond(ratio, settings.threshold_percent)
                      ? direction(ratio)
                      : Change::none;
    return;
  }
  // Either way the cell gets a p-value, which mark_rows judges once every row has one.
  const stats::Band band = band_of(settings.threshold_percent);
  const std::optional<stats::Estimate> base_median = median_over_blocks(base_file);
  const std::optional<stats::Estimate> other_median = median_over_blocks(other_file);
  if (base_median && other_median) {
    const stats::Estimate over_blocks = stats::quotient(*other_median, *base_median);
    cell.rule = Rule::blocks;
    cell.ratio_interval = stats::Bounds{over_blocks.low, over_blocks.high};
    cell.p_value = stats::interval_test_beyond(over_blocks, band);
    return;
  }
  const stats::RatioTest test = stats::bootstrap_ratio_test(wall_times(base), wall_times(other), band, settings.seed);
  cell.ratio_interval = stats::Bounds{test.ratio.low, test.ratio.high};
  cell.p_value = test.p_beyond;
}

Cell cell_of(const FileRow& file, const FileRow& base, const ComparisonSettings& settings) {
  Cell cell;
  const ViewRow* row = file.row;
  if (row == nullptr) {
    return cell;
  }
  if (!row->passed()) {
    cell.state = CellState::failed;
    return cell;
  }
  cell.state = CellState::measured;
  cell.value = row->median_seconds;
  if (base.row != nullptr && base.row != row && base.row->passed() && base.row->median_seconds > 0) {
    compare_cell(cell, base, file, settings);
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

// Which ratio of a row stands for it: its own, or its net ratio where it
// has one, what the kernel moved without the process start.
enum class Figure { ratio, net_where_timed };

// The ratios of one file over the rows of a family (all rows for an empty
// one) and event; a count that fell to zero has no logarithm to average.
std::vector<double> ratios_of(const std::vector<ComparedRow>& rows, std::size_t file,
                              const std::string& family, const std::string& event, Figure figure) {
  std::vector<double> ratios;
  for (const ComparedRow& row : rows) {
    const Cell& cell = row.cells[file];
    if (!row.is_startup() && (family.empty() || row.family == family) && row.event == event && cell.ratio &&
        *cell.ratio > 0) {
      ratios.push_back(figure == Figure::net_where_timed ? cell.net_ratio.value_or(*cell.ratio) : *cell.ratio);
    }
  }
  return ratios;
}

bool any_net_ratio(const std::vector<ComparedRow>& rows, std::size_t file, const std::string& family) {
  return std::ranges::any_of(rows, [&](const ComparedRow& row) {
    return (family.empty() || row.family == family) && row.cells[file].net_ratio.has_value();
  });
}

// Between separate invocations a mean is marked, as a row is, only when its
// rows' net ratios agree: a process start that moved alone marks no mean.
GeomeanRow geomean_row(const Comparison& comparison, const std::string& family, const std::string& event) {
  GeomeanRow row{family, event, {}};
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    GeomeanCell cell = geomean_of(ratios_of(comparison.rows, file, family, event, Figure::ratio),
                                  comparison.measure, comparison.settings);
    if (comparison.measure == Measure::wall_time && any_net_ratio(comparison.rows, file, family)) {
      const GeomeanCell net = geomean_of(ratios_of(comparison.rows, file, family, event, Figure::net_where_timed),
                                         comparison.measure, comparison.settings);
      cell.net_value = net.value;
      if (net.change != cell.change) {
        cell.change = Change::none;
      }
    }
    row.cells.push_back(cell);
  }
  return row;
}

// The cells of the given files that a test has a p-value for, start-up rows
// or the others.
std::vector<Cell*> tested_cells(std::vector<ComparedRow>& rows, const std::vector<std::size_t>& files,
                                bool startups) {
  std::vector<Cell*> cells;
  for (const std::size_t file : files) {
    for (ComparedRow& row : rows) {
      Cell& cell = row.cells[file];
      if (row.is_startup() == startups && cell.p_value && cell.ratio_interval) {
        cells.push_back(&cell);
      }
    }
  }
  return cells;
}

// The sets of files whose rows one Holm adjustment goes over: each file of
// separate runs alone, all builds of one run together.
std::vector<std::vector<std::size_t>> adjusted_together(const Comparison& comparison) {
  std::vector<std::vector<std::size_t>> sets;
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    if (comparison.measure == Measure::paired_time && !sets.empty()) {
      sets.front().push_back(file);
    } else {
      sets.push_back({file});
    }
  }
  return sets;
}

// Of separate files, where the row's start-up was taken off, its net time
// moved past the threshold the same way: a process start that moved between
// invocations, which moves most the rows it is most of, never marks a
// kernel row. Pairs run both builds side by side, so a start-up that
// differs between them is the build's own.
bool net_agrees(const Cell& cell, double threshold_percent) {
  return cell.rule == Rule::pairs || !cell.net_ratio ||
         (beyond(*cell.net_ratio, threshold_percent) && direction(*cell.net_ratio) == direction(*cell.ratio));
}

// The gate: Holm's adjustment over one kind of a file's tested rows, then a
// row is marked when its adjusted p-value is below the level, its interval
// lies wholly beyond the threshold and its net time agrees.
void mark_cells(const std::vector<Cell*>& cells, const ComparisonSettings& settings) {
  std::vector<double> p_values;
  p_values.reserve(cells.size());
  for (const Cell* cell : cells) {
    p_values.push_back(*cell->p_value);
  }
  const std::vector<double> adjusted = stats::holm_adjusted(p_values);
  for (std::size_t index = 0; index < cells.size(); ++index) {
    Cell& cell = *cells[index];
    cell.adjusted_p_value = adjusted[index];
    cell.change = adjusted[index] < settings.significance &&
                          wholly_beyond(*cell.ratio_interval, settings.threshold_percent) &&
                          net_agrees(cell, settings.threshold_percent)
                      ? direction(*cell.ratio)
                      : Change::none;
  }
}

// Start-up rows are a family of their own, so that they neither gate nor
// dilute the rows that do.
void mark_rows(Comparison& comparison) {
  for (const std::vector<std::size_t>& files : adjusted_together(comparison)) {
    for (const bool startups : {false, true}) {
      mark_cells(tested_cells(comparison.rows, files, startups), comparison.settings);
    }
  }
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

std::vector<Regression> regressions_of(const Comparison& comparison) {
  std::vector<Regression> regressions;
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    for (const ComparedRow& row : comparison.rows) {
      const Cell& cell = row.cells[file];
      if (cell.change == Change::higher && !row.is_startup()) {
        regressions.push_back({file, row_name(row), cell.ratio, row.cells.front().value, cell.value});
      }
    }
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

// How many of the file's compared rows have the bootstrap's interval of
// single runs.
long rows_by_single_runs(const std::vector<ComparedRow>& rows, std::size_t file) {
  return std::ranges::count_if(rows, [&](const ComparedRow& row) {
    return row.cells[file].compared && row.cells[file].rule == Rule::bootstrap;
  });
}

std::vector<std::string> notes_of(const std::vector<RunView>& runs, const std::vector<ComparedFile>& files,
                                  const std::vector<ComparedRow>& rows) {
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
  for (std::size_t file = 1; file < files.size(); ++file) {
    if (const long single = rows_by_single_runs(rows, file); single > 0) {
      notes.push_back(file_label(file) + " against A: " + std::to_string(single) +
                      (single == 1 ? " row has" : " rows have") +
                      " no interval over blocks (no blocks recorded, as of a file from before blocks or a run "
                      "read from the history, or a row of fewer than " +
                      std::to_string(fewest_blocks) +
                      "), so the interval is the bootstrap's over single runs, narrower than invocations "
                      "differ: a change there is marked more readily than it should be");
    }
  }
  return notes;
}

// The machine's states in one file over the rows it shares with the base:
// how many rows show two modes, and their fast and total runs.
struct StateShare {
  int rows = 0;
  int fast_runs = 0;
  int runs = 0;

  double share() const { return static_cast<double>(fast_runs) / runs; }
};

StateShare state_share_of(const RunView& run, const std::set<RowKey>& shared) {
  StateShare share;
  for (const ViewRow& row : run.rows) {
    if (!row.passed() || !shared.contains(key_of(row))) {
      continue;
    }
    const auto cpu = [](const RunSample& sample) { return sample.user + sample.system; };
    if (const std::optional<stats::Modes> modes = stats::two_modes(stats::values_of(row.samples, cpu))) {
      ++share.rows;
      share.fast_runs += modes->fast.count;
      share.runs += modes->fast.count + modes->slow.count;
    }
  }
  return share;
}

// How far apart two files' shares of fast-state runs are; a file that shows
// no states ran in one of them, either.
double share_distance(const StateShare& base, const StateShare& other) {
  if (base.rows > 0 && other.rows > 0) {
    return std::abs(base.share() - other.share());
  }
  const StateShare& shown = base.rows > 0 ? base : other;
  return shown.rows == 0 ? 0.0 : std::min(shown.share(), 1.0 - shown.share());
}

std::string share_text(const StateShare& share) {
  return share.rows == 0 ? "none in two states" : shortest_text(std::round(share.share() * 100)) + " % fast";
}

// The rows both the base and the file timed.
std::set<RowKey> shared_rows(const std::vector<ComparedRow>& rows, std::size_t file) {
  std::set<RowKey> shared;
  for (const ComparedRow& row : rows) {
    if (row.cells.front().state == CellState::measured && row.cells[file].state == CellState::measured) {
      shared.insert({row.program, row.order});
    }
  }
  return shared;
}

// The start-up row of a compared kernel row's program, when the file's
// start-up was compared too; else nullptr.
const ComparedRow* compared_startup_of(const std::vector<ComparedRow>& rows, const ComparedRow& row,
                                       std::size_t file) {
  if (row.is_startup() || !row.order || !row.cells[file].compared) {
    return nullptr;
  }
  const auto startup = std::ranges::find_if(rows, [&](const ComparedRow& candidate) {
    return candidate.program == row.program && candidate.is_startup();
  });
  return startup != rows.end() && startup->cells[file].compared ? &*startup : nullptr;
}

// A separate file's net ratio beside each compared kernel row: its median
// less the median of the program's start-up, over the base's; none where
// the start-up is more than half the row in either file.
void add_separate_net_ratios(Comparison& comparison) {
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    for (ComparedRow& row : comparison.rows) {
      const ComparedRow* startup = compared_startup_of(comparison.rows, row, file);
      if (startup == nullptr) {
        continue;
      }
      const Cell& base = row.cells.front();
      Cell& cell = row.cells[file];
      if (!startup_dominates(startup->cells.front().value, base.value) &&
          !startup_dominates(startup->cells[file].value, cell.value)) {
        cell.net_ratio = (cell.value - startup->cells[file].value) / (base.value - startup->cells.front().value);
      }
    }
  }
}

// A kernel row whose program's start-up was compared but which has no net
// ratio, its start-up more than half of it, says little of its kernel:
// between separate invocations its time moves with the process start, so
// it is left untested, never marked.
void untest_startup_dominated_rows(Comparison& comparison) {
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    for (ComparedRow& row : comparison.rows) {
      Cell& cell = row.cells[file];
      if (!cell.net_ratio && compared_startup_of(comparison.rows, row, file) != nullptr) {
        cell.p_value.reset();
      }
    }
  }
}

std::optional<KernelMedian> kernel_median_of(const Comparison& comparison, std::size_t file) {
  const std::vector<double> kernels = ratios_of(comparison.rows, file, "", "", Figure::net_where_timed);
  if (kernels.empty()) {
    return std::nullopt;
  }
  const stats::MedianInterval reach = stats::median_interval(kernels);
  return KernelMedian{stats::median(kernels), {reach.low, reach.high}, static_cast<int>(kernels.size())};
}

// Why the file's figures say more about the machine than about the build,
// or nothing when the machine ran alike in both invocations.
std::optional<std::string> machine_change_of(const Comparison& comparison, const std::vector<RunView>& runs,
                                             std::size_t file) {
  std::vector<std::string> reasons;
  const double threshold = comparison.settings.threshold_percent;
  if (const std::optional<KernelMedian>& kernels = comparison.files[file].kernels) {
    if (beyond(kernels->interval.low, threshold) || beyond(kernels->interval.high, threshold)) {
      reasons.push_back("its kernels may all have moved: the median of their ratios to A, start-ups taken off, " +
                        fixed_text(kernels->value, 3) + " [" + fixed_text(kernels->interval.low, 3) + ", " +
                        fixed_text(kernels->interval.high, 3) + "] over " + std::to_string(kernels->rows) +
                        (kernels->rows == 1 ? " row" : " rows") + ", is not surely within " +
                        shortest_text(threshold) +
                        " % (a machine that ran slower or faster moves every kernel, as does a change to "
                        "every program alike)");
    }
  }
  const std::set<RowKey> shared = shared_rows(comparison.rows, file);
  const StateShare base = state_share_of(runs.front(), shared);
  const StateShare other = state_share_of(runs[file], shared);
  if (share_distance(base, other) > comparison.settings.state_share_tolerance) {
    reasons.push_back("its speed states " + share_text(other) + " against A's " + share_text(base));
  }
  if (reasons.empty()) {
    return std::nullopt;
  }
  std::string text = "the machine changed between A and " + file_label(file) + ": ";
  for (std::size_t index = 0; index < reasons.size(); ++index) {
    text += (index == 0 ? "" : "; ") + reasons[index];
  }
  return text + "; no row or mean of " + file_label(file) +
         " is marked on that evidence (compare builds in one run: loopwalk compare --run DIR_A DIR_B)";
}

// Takes the marks off the file's rows and means.
void unmark_file(Comparison& comparison, std::size_t file) {
  for (ComparedRow& row : comparison.rows) {
    row.cells[file].change = Change::none;
  }
  for (GeomeanRow& row : comparison.families) {
    row.cells[file - 1].change = Change::none;
  }
  comparison.overall.cells[file - 1].change = Change::none;
}

// Notes and unmarks every file run on a machine that changed since the base's.
void check_machines(Comparison& comparison, const std::vector<RunView>& runs) {
  for (std::size_t file = 1; file < runs.size(); ++file) {
    comparison.files[file].kernels = kernel_median_of(comparison, file);
    if (const std::optional<std::string> change = machine_change_of(comparison, runs, file)) {
      comparison.files[file].machine_changed = true;
      comparison.notes.push_back(*change);
      unmark_file(comparison, file);
    }
  }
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

// A build's side of a paired row: its median processor time over the pairs,
// or over its own runs when it has no pairs, and B's ratio to A.
Cell paired_cell(const Row& row, const std::vector<Pair>& pairs, bool base, const ComparisonSettings& settings) {
  Cell cell;
  if (!row.passed()) {
    cell.state = CellState::failed;
    return cell;
  }
  cell.state = CellState::measured;
  if (pairs.empty()) {
    cell.value = stats::median(stats::values_of(row.samples, &Sample::cpu_seconds));
    return cell;
  }
  cell.value = stats::median(stats::values_of(pairs, [&](const Pair& pair) {
    return base ? pair.baseline.cpu_seconds() : pair.program.cpu_seconds();
  }));
  if (base) {
    return cell;
  }
  const std::vector<double> ratios = stats::values_of(pairs, &Pair::cpu_ratio);
  const stats::MedianInterval interval = stats::median_interval(ratios);
  cell.compared = true;
  cell.ratio = stats::median(ratios);
  cell.rule = Rule::pairs;
  cell.ratio_interval = stats::Bounds{interval.low, interval.high};
  if (interval.reached) { // too few pairs for a 95 % interval cannot pass the gate
    cell.p_value = stats::sign_test_beyond(ratios, band_of(settings.threshold_percent));
  }
  return cell;
}

// A build's net ratio beside each of its compared rows: each pair's
// processor times less the median processor time of its build's start-up of
// the program.
void add_net_ratios(Comparison& comparison, std::size_t file, const std::vector<Row>& rows) {
  for (std::size_t index = 0; index < comparison.rows.size(); ++index) {
    ComparedRow& row = comparison.rows[index];
    const ComparedRow* startup = compared_startup_of(comparison.rows, row, file);
    if (startup == nullptr) {
      continue;
    }
    if (const std::optional<NetRatio> net =
            paired_net_ratio(rows[index], startup->cells[file].value, startup->cells[0].value)) {
      row.cells[file].net_ratio = net->value;
    }
  }
}

// What the run can tell of a build: its driver's facts but the long flags,
// "revision: 1b5765b" as "revision 1b5765b", on one line.
std::string build_description(const PairedBuild& build) {
  if (build.version.empty()) {
    return "no driver beside the programs: a build of its own";
  }
  std::string text;
  std::istringstream lines(build.version);
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line.starts_with("flags:")) {
      continue;
    }
    if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
      const std::size_t value = line.find_first_not_of(' ', colon + 1);
      line.replace(colon, (value == std::string::npos ? line.size() : value) - colon, " ");
    }
    text += (text.empty() ? "" : ", ") + line;
  }
  return text;
}

// The file of the lowest ratio to A, A's being 1; none when a build has no
// ratio for the row.
std::optional<std::size_t> fastest_of(const ComparedRow& row) {
  if (row.cells.front().state != CellState::measured ||
      !std::all_of(std::next(row.cells.begin()), row.cells.end(), [](const Cell& cell) { return cell.ratio.has_value(); })) {
    return std::nullopt;
  }
  std::size_t fastest = 0;
  double lowest = 1.0;
  for (std::size_t file = 1; file < row.cells.size(); ++file) {
    if (*row.cells[file].ratio < lowest) {
      lowest = *row.cells[file].ratio;
      fastest = file;
    }
  }
  return fastest;
}

// Builds that ran the very same program files differ by the machine alone.
std::vector<std::string> same_program_notes(const PairedBuilds& builds) {
  std::vector<std::string> notes;
  for (std::size_t first = 0; first < builds.list.size(); ++first) {
    for (std::size_t second = first + 1; second < builds.list.size(); ++second) {
      const std::vector<ProgramFile>& one = builds.list[first].programs;
      const std::vector<ProgramFile>& other = builds.list[second].programs;
      if (std::ranges::equal(one, other, {}, &ProgramFile::fingerprint, &ProgramFile::fingerprint)) {
        notes.push_back(file_label(first) + " and " + file_label(second) +
                        " ran the same program files: every difference is the machine's");
      }
    }
  }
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

Comparison compare_runs(const std::vector<RunView>& runs, const ComparisonSettings& settings) {
  Comparison comparison;
  comparison.settings = settings;
  for (const RunView& run : runs) {
    comparison.files.push_back({run.source, describe_run(run), keeps_samples(run), false, std::nullopt});
  }
  std::vector<const std::vector<ViewRow>*> files;
  files.reserve(runs.size());
  for (const RunView& run : runs) {
    files.push_back(&run.rows);
  }
  for (const ViewRow* like : union_of_rows(files)) {
    const RowKey key = key_of(*like);
    const FileRow base{find_row(runs.front().rows, key), runs.front().rounds_per_block};
    ComparedRow row{like->program, like->family, like->order, "", {}, std::nullopt};
    for (const RunView& run : runs) {
      row.cells.push_back(cell_of({find_row(run.rows, key), run.rounds_per_block}, base, settings));
    }
    comparison.rows.push_back(std::move(row));
  }
  add_separate_net_ratios(comparison);
  untest_startup_dominated_rows(comparison);
  mark_rows(comparison);
  add_geomeans(comparison);
  comparison.notes = notes_of(runs, comparison.files, comparison.rows);
  check_machines(comparison, runs);
  comparison.regressions = regressions_of(comparison);
  return comparison;
}

Comparison compare_counts(const std::vector<CountedRun>& runs, const ComparisonSettings& settings) {
  Comparison comparison;
  comparison.settings = settings;
  comparison.measure = Measure::counts;
  for (const CountedRun& run : runs) {
    const CounterResults& results = run.results;
    RunView facts;
    facts.source = run.source;
    facts.provenance = provenance_facts(results.build, results.machine, results.date, results.completion);
    comparison.files.push_back({run.source, describe_run(facts), true, false, std::nullopt});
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
      found.push_back(find_row(run.results.rows, key));
    }
    std::vector<std::string_view> events = events_of(found);
    if (events.empty()) {
      events.emplace_back(); // every file failed the row, or counted nothing: shown once, as such
    }
    for (const std::string_view event : events) {
      ComparedRow row{like->program, like->family, like->order, event_label(*like, event), {}, std::nullopt};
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

Comparison compare_pairs(const PairedBuilds& builds, const ComparisonSettings& settings) {
  Comparison comparison;
  comparison.settings = settings;
  comparison.measure = Measure::paired_time;
  for (const PairedBuild& build : builds.list) {
    comparison.files.push_back({build.bin_dir, build_description(build), true, false, std::nullopt});
  }
  const PairedBuild& base = builds.list.front();
  for (std::size_t index = 0; index < base.rows.size(); ++index) {
    const Row& a = base.rows[index];
    const std::vector<Pair> unpaired;
    const auto pairs_of = [&](std::size_t file) -> const std::vector<Pair>& {
      return a.passed() ? builds.list[file].rows[index].pairs : unpaired;
    };
    // A's figure is its side of the pairs with B, as in a run of two builds.
    ComparedRow row{a.program, a.family, a.order, "", {paired_cell(a, pairs_of(1), true, settings)}, std::nullopt};
    for (std::size_t file = 1; file < builds.list.size(); ++file) {
      row.cells.push_back(paired_cell(builds.list[file].rows[index], pairs_of(file), false, settings));
    }
    row.fastest = fastest_of(row);
    comparison.rows.push_back(std::move(row));
  }
  for (std::size_t file = 1; file < builds.list.size(); ++file) {
    add_net_ratios(comparison, file, builds.list[file].rows);
  }
  mark_rows(comparison);
  add_geomeans(comparison);
  comparison.notes = same_program_notes(builds);
  comparison.regressions = regressions_of(comparison);
  return comparison;
}

} // namespace loopwalk
