// The results as the CSV file suite.csv: a header and one line per row, each
// with the build and the machine, so that files of different builds can be
// concatenated.
#pragma once

#include "suite/results.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace suite::exporter {

inline constexpr std::string_view csv_file_name = "suite.csv";

std::string csv_text(const Results& results, const Figures& figures);

// A CSV field, quoted when it holds a comma, a quote or a line end.
std::string csv_field(std::string_view text);

// A record of fields, with its line end.
std::string csv_record(const std::vector<std::string>& fields);

// The columns every CSV file of the driver ends with: the build, the machine
// and the date, and their fields.
inline constexpr std::string_view provenance_columns =
    "compiler,compiler_version,build_type,walk,target,flags,revision,cpu_model,cores,kernel,date";
std::vector<std::string> provenance_fields(const BuildFacts& build, const Machine& machine, const std::string& date);

} // namespace suite::exporter
