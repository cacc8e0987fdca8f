// Comparing the results files of two timed runs: the ratio of the medians
// program by program and order by order.
#pragma once

#include "suite/options.hpp"
#include "suite/results.hpp"

#include <ostream>
#include <string>

namespace suite {

// Whether two ranges share at least one value.
bool ranges_overlap(const stats::Summary& a, const stats::Summary& b);

// The table of B's median over A's for every program and order in both, with
// a mark on the rows whose min-max ranges do not overlap; rows found in only
// one of them are listed after it. Every text read from the files is escaped.
void print_comparison(std::ostream& out, const std::string& a_source, const Results& a,
                      const std::string& b_source, const Results& b);

// The compare command: returns the exit status.
int compare_command(const CompareOptions& options);

} // namespace suite
