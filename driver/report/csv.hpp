// The results as the CSV file suite.csv: a header and one line per row, each
// with the build and the machine, so that files of different builds can be
// concatenated.
#pragma once

#include "driver/model/results.hpp"
#include "driver/report/written_files.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace loopwalk::report {

std::string csv_text(const Results& results, const Figures& figures);

// The order of a program that reads none: a marker pandas and R read as a
// missing value (pandas keeps the column integral with dtype={"order": "Int64"}).
inline constexpr std::string_view no_order = "NA";

// A record of fields, with its line end.
std::string csv_record(const std::vector<std::string>& fields);

// The columns every CSV file of the driver ends with: the build, the machine
// and the date, and their fields.
inline constexpr std::string_view provenance_columns =
    "compiler,compiler_version,build_type,walk,target,flags,revision,cpu_model,cores,kernel,date";
std::vector<std::string> provenance_fields(const BuildFacts& build, const Machine& machine, const std::string& date);

// Those fields, then the run's completion: the "status" column after them.
std::vector<std::string> provenance_and_status(const BuildFacts& build, const Machine& machine, const std::string& date,
                                               Completion completion);

} // namespace loopwalk::report
