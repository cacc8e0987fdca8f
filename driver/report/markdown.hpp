// A run's results as a Markdown document: its facts as a list, then one
// table row per row of the run, for pasting into a report or an issue.
#pragma once

#include "driver/model/run_view.hpp"

#include <ostream>
#include <string>
#include <string_view>

namespace loopwalk::report {

void write_markdown(std::ostream& out, const RunView& run);

// Text made safe for one cell of a Markdown table: pipes and backslashes
// escaped, line ends and other control bytes written as escapes, so that a
// cell can neither end its row nor split it.
std::string markdown_cell(std::string_view text);

} // namespace loopwalk::report
