// The figures of a timed run as text for a terminal: the table of rows, the
// failures with their reasons, and the family ratios.
#pragma once

#include "suite/results.hpp"

#include <ostream>

namespace suite::exporter {

void print_table(std::ostream& out, const Results& results, const Figures& figures);
void print_failures(std::ostream& out, const Results& results, const Figures& figures);
void print_ratios(std::ostream& out, const Figures& figures);

} // namespace suite::exporter
