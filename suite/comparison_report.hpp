// A comparison of timed runs written as a console table, a Markdown
// document, JSON or tidy CSV.
#pragma once

#include "suite/comparison.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace suite {

enum class ComparisonFormat { table, markdown, json, csv };

// The format of that name ("table", "markdown", "json", "csv"), if any.
std::optional<ComparisonFormat> comparison_format(std::string_view name);

void write_comparison(std::ostream& out, const Comparison& comparison, ComparisonFormat format);

nlohmann::ordered_json comparison_json(const Comparison& comparison);

// One line per row and file, the base included. A program that reads no
// order has NA as its order, which pandas and R read as missing (pandas
// keeps the column integral with dtype={"order": "Int64"}).
void write_comparison_csv(std::ostream& out, const Comparison& comparison);

// A CSV field on one physical line: backslashes doubled, line ends written
// as \n and \r, and in double quotes when it holds a comma or a quote.
std::string one_line_csv_field(std::string_view text);

} // namespace suite
