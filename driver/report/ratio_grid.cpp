/*
 * Groups the ratios that pass a filter into a grid per family, whose cells point into the given
 * figures, so these must outlive the grids.
 */
#include "driver/report/ratio_grid.hpp"

#include <algorithm>

namespace loopwalk::report {

const Ratio* RatioGrid::at(const std::string& program, std::int32_t order) const {
  const auto found = cells.find({program, order});
  return found == cells.end() ? nullptr : found->second;
}

std::vector<RatioGrid> ratio_grids(const Figures& figures, const RatioFilter& shown) {
  std::vector<RatioGrid> grids;
  for (const Ratio& ratio : figures.ratios) {
    if (!shown(ratio)) {
      continue;
    }
    auto grid = std::ranges::find(grids, ratio.family, &RatioGrid::family);
    // A new family starts with empty columns and rows; the iterator is taken again because
    // push_back may have moved the grids.
    if (grid == grids.end()) {
      grids.push_back({ratio.family, ratio.baseline, {}, {}, {}});
      grid = std::prev(grids.end());
    }
    if (std::ranges::find(grid->orders, ratio.order) == grid->orders.end()) {
      // Inserting at the upper bound keeps the orders ascending whatever order the ratios come in.
      grid->orders.insert(std::ranges::upper_bound(grid->orders, ratio.order), ratio.order);
    }
    if (std::ranges::find(grid->programs, ratio.program) == grid->programs.end()) {
      grid->programs.push_back(ratio.program);
    }
    grid->cells[{ratio.program, ratio.order}] = &ratio;
  }
  return grids;
}

} // namespace loopwalk::report
