// The history command, and the recording of a timed run in the history.
#pragma once

#include "driver/cli/options.hpp"
#include "driver/model/run_view.hpp"

#include <filesystem>

namespace loopwalk {

// Merges and records what the options name, then shows the runs recorded or
// one program's history as a table and a plot. Returns the exit status.
int history_command(const HistoryOptions& options);

// Records a finished run; false, having said why, when the file could not
// take it.
bool record_in_history(const std::filesystem::path& database, const RunView& run);

} // namespace loopwalk
