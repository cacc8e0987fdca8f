// The results as the CSV file suite.csv: a header and one line per row, each
// with the build and the machine, so that files of different builds can be
// concatenated.
#pragma once

#include "driver/model/results.hpp"
#include "driver/report/written_files.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk::report {

std::string csv_text(const Results& results, const Figures& figures);

// The order of a program that reads none: a marker pandas and R read as a
// missing value (pandas keeps the column integral with dtype={"order": "Int64"}).
inline constexpr std::string_view no_order = "NA";

// Every CSV file of the driver: a header of the column names, then one
// record a row, each field as csv_field writes it. A record holds a field
// for each name.
std::string csv_table(const std::vector<std::string>& names, const std::vector<std::vector<std::string>>& records);

// The columns every CSV file of the driver ends with: the build, the machine
// and the date, then the run's completion.
inline constexpr std::array<std::string_view, 12> provenance_and_status_columns{
    "compiler", "compiler_version", "build_type", "walk", "target", "flags", "revision", "cpu_model", "cores",
    "kernel",   "date",             "status"};
// Their fields.
std::vector<std::string> provenance_and_status(const BuildFacts& build, const Machine& machine, const std::string& date,
                                               Completion completion);

} // namespace loopwalk::report
