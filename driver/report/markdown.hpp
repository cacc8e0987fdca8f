// A run's results as a Markdown document, for pasting into a report or an
// issue: its facts as a list, one table row per row of the run, then what
// the run found, the family ratio tables and the warnings.
#pragma once

#include "driver/model/results.hpp"
#include "driver/model/run_view.hpp"

#include <ostream>
#include <string>
#include <string_view>

namespace loopwalk::report {

// `figures` are those of the run's rows, in the same order, or nullptr for a
// file of the first layout, which shows its rows' times alone.
void write_markdown(std::ostream& out, const RunView& run, const Figures* figures);

} // namespace loopwalk::report
