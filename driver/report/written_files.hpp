// Every file the writers write, named once: the timed run's and the
// counters' folders (which the commands clear before they write and the help
// lists), the comparison's plot and the run of builds' results.
#pragma once

#include "driver/base/files.hpp"

#include <array>
#include <string_view>

namespace loopwalk::report {

inline constexpr std::string_view json_file_name = "suite.json";
inline constexpr std::string_view csv_file_name = "suite.csv";
inline constexpr std::string_view html_file_name = "report.html";
inline constexpr std::array<std::string_view, 6> plot_file_names{
    "times.dat", "times.gp", "times.svg", "times.png", "steps.svg", "steps.png"};

// The predicted against the measured time per step, one panel per family.
inline constexpr std::array<std::string_view, 4> explained_plot_names{"explained.dat", "explained.gp",
                                                                      "explained.svg", "explained.png"};

inline constexpr std::string_view counters_json_name = "counters.json";
inline constexpr std::string_view counters_csv_name = "counters.csv";
inline constexpr std::array<std::string_view, 4> misses_plot_names{"misses.dat", "misses.gp", "misses.svg",
                                                                   "misses.png"};

// The stem of the comparison's files: compare.dat, .gp, .svg and .png.
inline constexpr std::string_view comparison_plot_stem = "compare";

inline constexpr std::array<std::string_view, 3> results_file_names{json_file_name, csv_file_name, html_file_name};
inline constexpr auto timed_run_files = joined_names(results_file_names, plot_file_names, explained_plot_names);

inline constexpr std::array<std::string_view, 2> counters_file_names{counters_json_name, counters_csv_name};
inline constexpr auto counters_files = joined_names(counters_file_names, misses_plot_names);

// compare --run: the two builds' rows and pairs, and where each build came from.
inline constexpr std::string_view paired_builds_file_name = "builds.json";
inline constexpr std::array<std::string_view, 1> paired_builds_files{paired_builds_file_name};

} // namespace loopwalk::report
