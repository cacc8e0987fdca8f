// Every file the timed run and the counters write into their folder, named
// once: the commands clear them before they write, the help lists them.
#pragma once

#include "driver/base/files.hpp"
#include "driver/report/counters_csv.hpp"
#include "driver/report/counters_json.hpp"
#include "driver/report/counters_plot.hpp"
#include "driver/report/csv.hpp"
#include "driver/report/html_report.hpp"
#include "driver/report/json.hpp"
#include "driver/report/plot.hpp"

#include <array>
#include <string_view>

namespace loopwalk::report {

inline constexpr std::array<std::string_view, 3> results_file_names{json_file_name, csv_file_name, html_file_name};
inline constexpr auto timed_run_files = joined_names(results_file_names, plot_file_names);

inline constexpr std::array<std::string_view, 2> counters_file_names{counters_json_name, counters_csv_name};
inline constexpr auto counters_files = joined_names(counters_file_names, misses_plot_names);

} // namespace loopwalk::report
