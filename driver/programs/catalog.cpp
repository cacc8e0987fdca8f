/*
 * Answers lookups in the generated table of programs by linear search, which the single lookups
 * and select_programs each do for themselves. The results point into that table rather than to
 * copies.
 */
#include "driver/programs/catalog.hpp"

#include "driver/programs/catalog_programs.hpp"

#include <algorithm>

namespace loopwalk {

using registered::programs;

std::span<const ProgramInfo> all_programs() { return programs; }

const ProgramInfo* find_program(std::string_view name) {
  const auto* found = std::ranges::find(programs, name, &ProgramInfo::name);
  return found == programs.end() ? nullptr : found;
}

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
  // With no names every mark starts true and the loop below does nothing. Marking by index gives
  // catalog order and drops duplicates: a family named together with one of its programs selects
  // that program once.
  std::vector<bool> chosen(programs.size(), names.empty());
  for (const std::string& name : names) {
    bool known = false;
    for (std::size_t index = 0; index < programs.size(); ++index) {
      // No break here, because a family name has to mark every program of the family.
      if (programs[index].name == name || programs[index].family == name) {
        chosen[index] = true;
        known = true;
      }
    }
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

} // namespace loopwalk
