// One row of a timed run with its figures, as the run's writers read it: a
// column of a table is a name and a getter of this.
#pragma once

#include "driver/model/results.hpp"

#include <optional>
#include <vector>

namespace loopwalk::report {

struct RowFigures {
  const Row* row = nullptr;
  const RowSummary* summary = nullptr; // none for a row without counted runs
  const NetTime* net = nullptr;     // none for a start-up row, or without one to subtract
  const Ratio* ratio = nullptr;     // to the family's baseline, none for a row without one
  bool short_of_target = false;     // Figures::short_of_target
  const RowExplanation* explained = nullptr; // none where the row has no prediction
};

// Every row of the results with its figures, in the order of the rows.
std::vector<RowFigures> rows_with_figures(const Results& results, const Figures& figures);

} // namespace loopwalk::report
