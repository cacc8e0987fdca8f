// The results as the CSV file suite.csv: a header and one line per row, each
// with the build and the machine, so that files of different builds can be
// concatenated.
#pragma once

#include "suite/results.hpp"

#include <string>
#include <string_view>

namespace suite::exporter {

inline constexpr std::string_view csv_file_name = "suite.csv";

std::string csv_text(const Results& results, const Figures& figures);

// A CSV field, quoted when it holds a comma, a quote or a line end.
std::string csv_field(std::string_view text);

} // namespace suite::exporter
