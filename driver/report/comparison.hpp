// A comparison of timed runs, or of counts, written as a console table, a Markdown
// document, JSON or tidy CSV.
#pragma once

#include "driver/model/comparison.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace loopwalk {

enum class ComparisonFormat { table, markdown, json, csv };

// The format of that name ("table", "markdown", "json", "csv"), if any.
std::optional<ComparisonFormat> comparison_format(std::string_view name);

void write_comparison(std::ostream& out, const Comparison& comparison, ComparisonFormat format);

nlohmann::ordered_json comparison_json(const Comparison& comparison);

// One line per row and file, the base included (and per event, for counts),
// with the order of a program that reads none written as exporter::no_order.
void write_comparison_csv(std::ostream& out, const Comparison& comparison);

} // namespace loopwalk
