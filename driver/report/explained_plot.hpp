// A picture per family, as SVG and PNG drawn by gnuplot from a data file and
// a script left beside them (explained.*): each program's measured net time
// per step against the order, with its 95 % interval, and the time its walk
// is predicted to take from the machine's limits; each order where the
// predicted bound changes is circled and the bound named above the panel,
// in rows so that no two names are drawn over each other.
#pragma once

#include "driver/base/plot_files.hpp"
#include "driver/model/results.hpp"

#include <string>

namespace loopwalk::report {

// Nothing to draw where no row is predicted. `caption`, the build's facts,
// stands under the panels.
PlotFiles explained_plot(const Results& results, const Figures& figures, const std::string& caption);

} // namespace loopwalk::report
