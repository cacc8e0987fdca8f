/*
 * Pairs each result row with its figures by index; the views hold pointers, so both arguments must
 * outlive them unchanged.
 */
#include "driver/report/row_figures.hpp"

namespace loopwalk::report {

std::vector<RowFigures> rows_with_figures(const Results& results, const Figures& figures) {
  std::vector<RowFigures> rows;
  rows.reserve(results.rows.size());
  // The ratios are in the order of the rows that have one.
  auto next_ratio = figures.ratios.begin();
  for (std::size_t index = 0; index < results.rows.size(); ++index) {
    const auto& summary = figures.summaries[index];
    const auto& net = figures.net_times[index];
    // Advances only for rows set in row_ratios: with rows 0 and 2 set, they take ratios[0] and
    // ratios[1].
    const Ratio* ratio = figures.row_ratios[index] ? &*next_ratio++ : nullptr;
    // This list may be shorter than the rows, so its length is checked first.
    const bool explained = index < figures.explained.rows.size() && figures.explained.rows[index];
    rows.push_back({&results.rows[index], summary ? &*summary : nullptr, net ? &*net : nullptr, ratio,
                    figures.short_of_target[index], explained ? &*figures.explained.rows[index] : nullptr});
  }
  return rows;
}

} // namespace loopwalk::report
