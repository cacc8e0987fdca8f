// The history as text for a terminal: its runs, one program's points, and
// what a merge or an addition did.
#pragma once

#include "driver/model/history.hpp"

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace loopwalk::report {

// "3 runs recorded".
void print_run_count(std::ostream& out, std::size_t runs);

// Every run, oldest first, a column each for its date, revision, compiler,
// walk, target, rows and machine, then their count.
void print_runs(std::ostream& out, const std::vector<HistoryRun>& runs);

// A program's points under `title`, with their medians, intervals and
// counts of runs, oldest first, and a blank line after.
void print_points(std::ostream& out, const std::string& title, const std::vector<HistoryPoint>& points);

// What merging `source` into the history copied.
void print_merged(std::ostream& out, int copied, const std::filesystem::path& source);

// Whether a run of `source` was recorded, or was there already.
void print_recorded(std::ostream& out, bool added, const std::string& source);

} // namespace loopwalk::report
