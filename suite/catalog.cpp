/*
 * Holds a fixed table of programs and answers lookups on it by name, by family or from a list of
 * both. The table lives as long as the process, so the span and pointers handed out stay valid. An
 * entry carries the function that makes its expected record, and expected_output turns that record
 * into a line of text.
 */
#include "suite/catalog.hpp"

#include "suite/oracle.hpp"

#include <algorithm>
#include <array>

namespace suite {

namespace {

// Takes an order it ignores, so that it fits the function type the table entries share.
std::string ratiosum_record(std::int32_t /*n*/) { return oracle::ratiosum(); }

constexpr std::array programs{
    ProgramInfo{"real-direct", "real", 500, true, oracle::real_direct},
    ProgramInfo{"maskreal-flipped", "real", 500, false, oracle::maskreal_flipped},
    ProgramInfo{"maskreal-direct", "real", 500, false, oracle::maskreal_direct},
    ProgramInfo{"charmatch-direct", "char", 2000, true, oracle::charmatch},
    ProgramInfo{"charmatch-flipped", "char", 2000, false, oracle::charmatch},
    ProgramInfo{"charmatch-sweep", "char", 2000, false, oracle::charmatch},
    ProgramInfo{"boolprod-direct", "bool", 500, true, oracle::boolprod},
    ProgramInfo{"boolprod-flipped", "bool", 500, false, oracle::boolprod},
    ProgramInfo{"boolprod-sweep", "bool", 500, false, oracle::boolprod},
    ProgramInfo{"boolprod-wide", "bool", 500, false, oracle::boolprod},
    ProgramInfo{"ratiosum", "vector", 0, false, ratiosum_record},
};

} // namespace

std::span<const ProgramInfo> all_programs() { return programs; }

const ProgramInfo* find_program(std::string_view name) {
  const auto* found = std::ranges::find(programs, name, &ProgramInfo::name);
  return found == programs.end() ? nullptr : found;
}

// The family "vector" has no baseline entry, so it gives null just as an unknown family does.
const ProgramInfo* baseline_of(std::string_view family) {
  const auto* found = std::ranges::find_if(programs, [family](const ProgramInfo& program) {
    return program.family == family && program.baseline;
  });
  return found == programs.end() ? nullptr : found;
}

std::string expected_output(const ProgramInfo& program, std::int32_t n) {
  return program.record(n) + "\n";
}

std::variant<std::vector<const ProgramInfo*>, std::string>
select_programs(const std::vector<std::string>& names) {
  // An empty list of names starts with every program chosen. Flags by index keep the result in
  // table order and drop duplicates: "bool" together with "boolprod-direct" still gives four
  // programs.
  std::vector<bool> chosen(programs.size(), names.empty());
  for (const std::string& name : names) {
    bool known = false;
    for (std::size_t index = 0; index < programs.size(); ++index) {
      if (programs[index].name == name || programs[index].family == name) {
        chosen[index] = true;
        known = true;
      }
    }
    // The first unknown name is returned as the string alternative, and no selection is made.
    if (!known) {
      return name;
    }
  }
  std::vector<const ProgramInfo*> selected;
  for (std::size_t index = 0; index < programs.size(); ++index) {
    if (chosen[index]) {
      selected.push_back(&programs[index]);
    }
  }
  return selected;
}

} // namespace suite
