// A comparison of timed runs, or of counts, written as a console table, a Markdown
// document, JSON, tidy CSV, or an HTML page.
#pragma once

#include "driver/model/comparison.hpp"
#include "driver/report/formats.hpp"

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <string_view>

namespace loopwalk::report {

// Writes the comparison in the format, through one of the writers below.
void write_comparison(std::ostream& out, const Comparison& comparison, ComparisonFormat format);

// The files, the rows with a column group per file, the geometric means and
// how they were judged, aligned for a terminal.
void write_comparison_table(std::ostream& out, const Comparison& comparison);

// The same as a Markdown document.
void write_comparison_markdown(std::ostream& out, const Comparison& comparison);

nlohmann::ordered_json comparison_json(const Comparison& comparison);

// One line per row and file, the base included (and per event, for counts),
// with the order of a program that reads none written as report::no_order.
void write_comparison_csv(std::ostream& out, const Comparison& comparison);

// The files, rows, geometric means, method and notes as one HTML page that
// loads nothing, under the title.
std::string comparison_html(const Comparison& comparison, std::string_view title);

} // namespace loopwalk::report
