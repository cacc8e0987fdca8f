// Comparing the results files of two timed runs: the ratio of the medians
// program by program and order by order.
#pragma once

#include "suite/measure.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

namespace suite {

struct ResultEntry {
  std::string program;
  std::optional<std::int32_t> order;
  bool passed = false;
  std::optional<Spread> wall; // seconds, for a row that passed
};

struct ResultSet {
  std::string source;      // where it was read from
  std::string description; // build, revision, machine and date, on one line
  std::string walk;        // the kind of build: "faithful", "unconstrained", or "?"
  std::vector<ResultEntry> entries;
};

// Reads the JSON a timed run wrote; returns why it cannot when it cannot.
std::variant<ResultSet, std::string> parse_results(const nlohmann::json& json,
                                                   const std::string& source);
std::variant<ResultSet, std::string> load_results(const std::filesystem::path& path);

// Whether two ranges share at least one value.
bool ranges_overlap(const Spread& a, const Spread& b);

// The table of B's median over A's for every program and order in both, with
// a mark on the rows whose min-max ranges do not overlap; rows found in only
// one of them are listed after it.
void print_comparison(std::ostream& out, const ResultSet& a, const ResultSet& b);

} // namespace suite
