// compare --run: builds' programs timed in one run, each run of a build
// but the base right next to one of the base's, then compared row by row
// from the pairs.
#pragma once

#include "driver/cli/command_options.hpp"

namespace loopwalk {

// Saves the run into the output folder after every round, prints the
// comparison and draws its plot when asked; returns the exit status: error
// when the run could not be done or the plot not drawn, else paired_status;
// the status for the signal that stopped it.
int compare_run_command(const CompareRunOptions& options);

} // namespace loopwalk
