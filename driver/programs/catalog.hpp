// The programs of the suite: their families, capacities, record formats,
// which one is the family's direct-order baseline, and the oracle that gives
// their records. Each program states these once, where the build adds it
// (cmake/Programs.cmake); the table is generated from there.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace loopwalk {

struct ProgramInfo {
  std::string_view name;
  std::string_view family;        // "real", "char", "bool" or "vector"
  std::int32_t capacity;          // the largest order; 0 for a program that reads none
  std::uint64_t position_bytes;   // of one element position over its matrices; 0 without matrices
  std::string_view record_format; // as documented: "(D16.8)", "free form", "result: %f"
  bool baseline;                  // the family's direct-order program
  std::string (*record)(std::int32_t n); // the oracle's record for order n
  std::string_view work_check;    // the stated-work check of its counts (work_checks.hpp), or empty

  bool reads_order() const { return capacity > 0; }
};

// Every program, grouped by family in the order of registration.
std::span<const ProgramInfo> all_programs();

const ProgramInfo* find_program(std::string_view name);

// The family's baseline, or nullptr for a family without one.
const ProgramInfo* baseline_of(std::string_view family);

// The whole standard output a correct run prints: the record and a line end.
// Programs that read no order ignore n.
std::string expected_output(const ProgramInfo& program, std::int32_t n);

// Resolves a list of program and family names into programs, in catalog order
// and each once; an empty list selects every program. Returns the first
// unknown name instead when there is one.
std::variant<std::vector<const ProgramInfo*>, std::string>
select_programs(const std::vector<std::string>& names);

} // namespace loopwalk
