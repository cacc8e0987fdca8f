// The history command: merges, records and shows the history.
#pragma once

#include "driver/cli/command_options.hpp"

namespace loopwalk {

// Merges and records what the options name, then shows the runs recorded or
// one program's history as a table and a plot. Returns the exit status.
int history_command(const HistoryOptions& options);

} // namespace loopwalk
