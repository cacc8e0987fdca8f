// The family ratios laid out as the run's writers show them: a table per
// family, a line per program and a column per order.
#pragma once

#include "driver/model/results.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace loopwalk::report {

struct RatioGrid {
  std::string family;
  std::string baseline;
  std::vector<std::int32_t> orders;  // ascending
  std::vector<std::string> programs; // in the order of the rows
  std::map<std::pair<std::string, std::int32_t>, const Ratio*> cells;

  // The ratio of that line and column, or nullptr where there is none.
  const Ratio* at(const std::string& program, std::int32_t order) const;
};

// Which ratios a table shows, e.g. those with a net ratio.
using RatioFilter = std::function<bool(const Ratio&)>;

// One grid per family with a ratio that passes, in the order of the rows.
std::vector<RatioGrid> ratio_grids(const Figures& figures, const RatioFilter& shown);

} // namespace loopwalk::report
