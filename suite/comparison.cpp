/*
 * Compares runs row by row against the first run, the base, and decides which differences count as
 * changes. compare_runs takes the union of the rows, builds one cell per file for each, folds the
 * ratios into geometric means per family and overall, and then collects notes and regressions. Row
 * cells are indexed by file with the base at 0, while geomean cells start at the first file after
 * the base. The list of runs must not be empty, since the base is taken with front().
 */
#include "suite/comparison.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace suite {

namespace {

using RowKey = std::tuple<std::string, std::optional<std::int32_t>>;

RowKey key_of(const ViewRow& row) { return {row.program, row.order}; }

// When a run holds the same program and order twice, the first row wins. The pointer refers into
// the run, which must outlive it.
const ViewRow* find_row(const RunView& run, const RowKey& key) {
  const auto found =
      std::ranges::find_if(run.rows, [&](const ViewRow& row) { return key_of(row) == key; });
  return found == run.rows.end() ? nullptr : &*found;
}

// Every (program, order) of any run, the base's first and in its order, then
// those only others have, in the order they first appear.
std::vector<const ViewRow*> union_of_rows(const std::vector<RunView>& runs) {
  std::vector<const ViewRow*> rows;
  std::map<RowKey, bool> seen;
  for (const RunView& run : runs) {
    for (const ViewRow& row : run.rows) {
      // The second member is true just for a key not met before, so duplicates are skipped while
      // the vector keeps the order of first appearance.
      if (seen.try_emplace(key_of(row), true).second) {
        rows.push_back(&row);
      }
    }
  }
  return rows;
}

bool beyond(double ratio, double threshold_percent) {
  return std::abs(ratio - 1.0) * 100.0 > threshold_percent;
}

// A ratio of exactly 1 would come out as faster, so callers test beyond first.
Change direction(double ratio) { return ratio > 1.0 ? Change::slower : Change::faster; }

// Ranges that merely touch count as overlapping, because both tests are strict.
bool ranges_apart(const ViewRow& base, const ViewRow& other) {
  return base.max_seconds < other.min_seconds || other.max_seconds < base.min_seconds;
}

void compare_cell(Cell& cell, const ViewRow& base, const ViewRow& other,
                  const ComparisonSettings& settings) {
  const double ratio = other.median_seconds / base.median_seconds;
  cell.ratio = ratio;
  // The rank test and the bootstrap need samples on both sides. Without them the stored minimum
  // and maximum decide, and the interval and p-value stay unset.
  if (base.samples.empty() || other.samples.empty()) {
    cell.rule = Rule::ranges;
    cell.change = ranges_apart(base, other) && beyond(ratio, settings.threshold_percent)
                      ? direction(ratio)
                      : Change::none;
    return;
  }
  const std::vector<double> base_times = wall_times(base);
  const std::vector<double> other_times = wall_times(other);
  // The interval is kept for the report; the change below rests on the p-value and the threshold.
  // With p at 0.01, significance at 0.05 and a ratio of 1.08 against 5 percent, the row is slower.
  const stats::Estimate bootstrap =
      stats::bootstrap_median_ratio(base_times, other_times, settings.seed);
  cell.ratio_interval = stats::Bounds{bootstrap.low, bootstrap.high};
  cell.p_value = stats::mann_whitney(base_times, other_times).p_value;
  cell.change = *cell.p_value < settings.significance && beyond(ratio, settings.threshold_percent)
                    ? direction(ratio)
                    : Change::none;
}

Cell cell_of(const ViewRow* row, const ViewRow* base, const ComparisonSettings& settings) {
  Cell cell;
  if (row == nullptr) {
    return cell;
  }
  if (!row->passed()) {
    cell.state = CellState::failed;
    return cell;
  }
  cell.state = CellState::timed;
  cell.median_seconds = row->median_seconds;
  // The base's own cell is recognised by its address and gets no ratio. A base that is absent,
  // failed or has a median of zero also leaves the cell timed but not compared, which keeps the
  // division in compare_cell defined.
  if (base != nullptr && base != row && base->passed() && base->median_seconds > 0) {
    compare_cell(cell, *base, *row, settings);
  }
  return cell;
}

// A geomean is a change when its interval lies beyond 1 and the value
// beyond the threshold, the rows' rule applied to the mean of their logs.
GeomeanCell geomean_of(const std::vector<double>& ratios, const ComparisonSettings& settings) {
  GeomeanCell cell;
  cell.rows = static_cast<int>(ratios.size());
  if (ratios.empty()) {
    return cell;
  }
  const stats::GeometricMean mean = stats::geometric_mean(ratios);
  cell.value = mean.value;
  cell.interval = mean.interval;
  // An interval of [1.02, 1.10] around 1.06 with a threshold of 5 is slower; [0.99, 1.13] around
  // the same value is no change, because it includes 1.
  if (mean.interval && (mean.interval->low > 1.0 || mean.interval->high < 1.0) &&
      beyond(mean.value, settings.threshold_percent)) {
    cell.change = direction(mean.value);
  }
  return cell;
}

// The ratios of one file over the rows a filter keeps.
template <typename Keep>
std::vector<double> ratios_of(const std::vector<ComparedRow>& rows, std::size_t file, Keep keep) {
  std::vector<double> ratios;
  for (const ComparedRow& row : rows) {
    // Cells without a ratio are left out, so the number of rows behind a mean can differ from file
    // to file.
    if (keep(row) && row.cells[file].ratio) {
      ratios.push_back(*row.cells[file].ratio);
    }
  }
  return ratios;
}

// An empty family keeps every row and gives the overall mean. The base has no ratios, so the loop
// starts at 1 and the cell of a file lands at its index minus one.
GeomeanRow geomean_row(const Comparison& comparison, const std::string& family) {
  GeomeanRow row{family, {}};
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    row.cells.push_back(geomean_of(ratios_of(comparison.rows, file,
                                             [&](const ComparedRow& compared) {
                                               return family.empty() || compared.family == family;
                                             }),
                                   comparison.settings));
  }
  return row;
}

std::vector<std::string> families_of(const std::vector<ComparedRow>& rows) {
  std::vector<std::string> families;
  for (const ComparedRow& row : rows) {
    if (std::ranges::find(families, row.family) == families.end()) {
      families.push_back(row.family);
    }
  }
  return families;
}

std::vector<Regression> regressions_of(const Comparison& comparison) {
  std::vector<Regression> regressions;
  for (std::size_t file = 1; file < comparison.files.size(); ++file) {
    for (const ComparedRow& row : comparison.rows) {
      const Cell& cell = row.cells[file];
      // compare_cell sets the ratio before it sets a change, so a slower cell has a ratio to
      // dereference.
      if (cell.change == Change::slower) {
        regressions.push_back(
            {file, row.program + (row.order ? ' ' + std::to_string(*row.order) : ""), *cell.ratio});
      }
    }
    const GeomeanCell& overall = comparison.overall.cells[file - 1];
    if (overall.change == Change::slower) {
      regressions.push_back({file, "overall geomean", overall.value});
    }
  }
  return regressions;
}

// Failed rows are excused from having samples, and a run without rows counts as keeping them.
bool keeps_samples(const RunView& run) {
  return std::ranges::all_of(run.rows, [](const ViewRow& row) {
    return !row.passed() || !row.samples.empty();
  });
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
  const std::string base_walk = runs.front().fact("walk");
  for (std::size_t file = 1; file < runs.size(); ++file) {
    if (runs[file].fact("walk") != base_walk) {
      notes.push_back(file_label(file) + " (" + runs[file].fact("walk") + " walk) and A (" +
                      base_walk +
                      " walk) are different kinds of build: only a faithful build walks memory "
                      "as the programs state");
    }
  }
  return notes;
}

} // namespace

std::string file_label(std::size_t index) {
  constexpr std::size_t letters = 26;
  // Index 0 gives A and 25 gives Z; 26 gives F27, the number counting from one.
  return index < letters ? std::string(1, static_cast<char>('A' + index))
                         : 'F' + std::to_string(index + 1);
}

Comparison compare_runs(const std::vector<RunView>& runs, const ComparisonSettings& settings) {
  Comparison comparison;
  // geomean_row reads significance limits from the comparison itself, so the settings must be in
  // place before the means are built.
  comparison.settings = settings;
  for (const RunView& run : runs) {
    comparison.files.push_back({run.source, describe_run(run), keeps_samples(run)});
  }
  for (const ViewRow* like : union_of_rows(runs)) {
    const RowKey key = key_of(*like);
    const ViewRow* base = find_row(runs.front(), key);
    ComparedRow row{like->program, like->family, like->order, {}};
    for (const RunView& run : runs) {
      row.cells.push_back(cell_of(find_row(run, key), base, settings));
    }
    comparison.rows.push_back(std::move(row));
  }
  for (const std::string& family : families_of(comparison.rows)) {
    comparison.families.push_back(geomean_row(comparison, family));
  }
  comparison.overall = geomean_row(comparison, "");
  comparison.notes = notes_of(runs, comparison.files);
  // Reads the finished rows and the overall mean, so it has to follow both.
  comparison.regressions = regressions_of(comparison);
  return comparison;
}

} // namespace suite
