#include "suite/compare.hpp"

#include "suite/provenance.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>

namespace suite {

namespace {

std::string text_at(const nlohmann::json& json, const char* group, const char* key) {
  if (!json.contains(group) || !json[group].is_object()) {
    return "?";
  }
  const nlohmann::json& value = json[group].value(key, nlohmann::json("?"));
  return value.is_string() ? value.get<std::string>() : value.dump();
}

// The build and machine on one line, as the run that wrote the file printed
// them, with the core count and the date; "?" for what the file lacks.
std::string describe(const nlohmann::json& json) {
  Provenance provenance;
  provenance.compiler = text_at(json, "build", "compiler");
  provenance.compiler_version = text_at(json, "build", "compiler_version");
  provenance.build_type = text_at(json, "build", "build_type");
  provenance.walk = text_at(json, "build", "walk");
  provenance.target = text_at(json, "build", "target");
  provenance.target_choice = text_at(json, "build", "target_choice");
  provenance.revision = text_at(json, "build", "revision");
  provenance.cpu_model = text_at(json, "machine", "cpu_model");
  return build_summary(provenance) + " (" + text_at(json, "machine", "cores") + " cores), " +
         (json.contains("date") && json["date"].is_string() ? json["date"].get<std::string>() : "?");
}

Spread spread_from(const nlohmann::json& json) {
  return {json.at("median").get<double>(), json.at("min").get<double>(),
          json.at("max").get<double>()};
}

ResultEntry entry_from(const nlohmann::json& row) {
  ResultEntry entry;
  entry.program = row.at("program").get<std::string>();
  if (!row.at("order").is_null()) {
    entry.order = row.at("order").get<std::int32_t>();
  }
  entry.passed = row.at("check").get<std::string>() == "ok";
  if (entry.passed && row.contains("wall_seconds")) {
    entry.wall = spread_from(row.at("wall_seconds"));
  }
  return entry;
}

const ResultEntry* find_entry(const ResultSet& set, const ResultEntry& like) {
  const auto found = std::ranges::find_if(set.entries, [&](const ResultEntry& entry) {
    return entry.program == like.program && entry.order == like.order;
  });
  return found == set.entries.end() ? nullptr : &*found;
}

std::string order_text(const ResultEntry& entry) {
  return entry.order ? std::to_string(*entry.order) : "-";
}

void list_unmatched(std::ostream& out, const ResultSet& from, const ResultSet& other,
                    const char* label) {
  for (const ResultEntry& entry : from.entries) {
    if (find_entry(other, entry) == nullptr) {
      out << "only in " << label << ": " << entry.program << ' ' << order_text(entry) << '\n';
    }
  }
}

} // namespace

std::variant<ResultSet, std::string> parse_results(const nlohmann::json& json,
                                                   const std::string& source) {
  if (!json.is_object() || !json.contains("rows") || !json["rows"].is_array()) {
    return source + ": not a results file of the suite (no list of rows)";
  }
  ResultSet set{source, describe(json), text_at(json, "build", "walk"), {}};
  try {
    for (const nlohmann::json& row : json["rows"]) {
      set.entries.push_back(entry_from(row));
    }
  } catch (const nlohmann::json::exception& error) {
    return source + ": a row is malformed: " + error.what();
  }
  return set;
}

std::variant<ResultSet, std::string> load_results(const std::filesystem::path& path) {
  std::ifstream in(path);
  if (!in) {
    return path.string() + ": cannot be read";
  }
  const nlohmann::json json = nlohmann::json::parse(in, nullptr, false);
  if (json.is_discarded()) {
    return path.string() + ": not valid JSON";
  }
  return parse_results(json, path.string());
}

bool ranges_overlap(const Spread& a, const Spread& b) { return a.min <= b.max && b.min <= a.max; }

void print_comparison(std::ostream& out, const ResultSet& a, const ResultSet& b) {
  out << "A: " << a.source << "\n   " << a.description << '\n'
      << "B: " << b.source << "\n   " << b.description << "\n\n";
  if (a.walk != b.walk) {
    out << "A and B are different kinds of build (A: " << a.walk << " walk, B: " << b.walk
        << " walk): only a faithful build walks memory as the programs state.\n\n";
  }
  std::array<char, 160> line{};
  std::snprintf(line.data(), line.size(), "%-18s %5s %12s %12s %8s\n", "program", "order",
                "A median s", "B median s", "B/A");
  out << line.data();
  bool any_apart = false;
  for (const ResultEntry& left : a.entries) {
    const ResultEntry* right = find_entry(b, left);
    if (right == nullptr) {
      continue;
    }
    std::snprintf(line.data(), line.size(), "%-18s %5s", left.program.c_str(),
                  order_text(left).c_str());
    out << line.data();
    if (!left.wall || !right->wall) {
      out << "   failed in " << (left.wall ? "B" : right->wall ? "A" : "A and B") << '\n';
      continue;
    }
    const bool apart = !ranges_overlap(*left.wall, *right->wall);
    any_apart = any_apart || apart;
    std::snprintf(line.data(), line.size(), " %12.4f %12.4f %8.3f%s\n", left.wall->median,
                  right->wall->median, right->wall->median / left.wall->median, apart ? " *" : "");
    out << line.data();
  }
  if (any_apart) {
    out << "* the min-max ranges of A and B do not overlap\n";
  }
  list_unmatched(out, a, b, "A");
  list_unmatched(out, b, a, "B");
}

} // namespace suite
