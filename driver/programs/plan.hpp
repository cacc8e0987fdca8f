// Which programs run at which orders: the named size classes of a timed run,
// the spread of a verification run, and the jobs they make.
#pragma once

#include "driver/programs/catalog.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk {

enum class SizeClass {
  quick,    // a smoke test in seconds
  standard, // the default: every program at its capacity and below it
  full,     // a log-spaced sweep for the plot
};

std::optional<SizeClass> parse_size_class(std::string_view name);
std::string_view name_of(SizeClass size);

// Every size class's name, in the order of the help text.
std::vector<std::string_view> size_class_names();

// The classes and their candidate orders, one line each, for the help text.
std::string describe_size_classes();

// The orders of a size class that fit the program's capacity, ascending;
// a counters run counts the same orders as a timed run.
std::vector<std::int32_t> orders_for(SizeClass size, const ProgramInfo& program);


// The orders a verification run checks: every order from 1 to the capacity
// up to 500, and beyond that every order to 66 (all residues modulo 11, and
// several times over) then a spread in steps of 97 with the top orders.
std::vector<std::int32_t> verification_orders(const ProgramInfo& program);

// The orders of an explicit list that fit the program's capacity.
std::vector<std::int32_t> orders_within_capacity(const std::vector<std::int32_t>& orders,
                                                 const ProgramInfo& program);

// One program at one order; a program that reads no order runs once, without.
struct Job {
  const ProgramInfo* program = nullptr;
  std::optional<std::int32_t> order;
};

struct Plan {
  std::vector<Job> jobs;
  std::vector<std::string> notes; // which listed orders repeat, and which some program skips
};

// The jobs of the programs, in their order: each at the listed orders that
// fit its capacity, each order once, when orders are listed, else at
// `default_orders` of it.
Plan plan_jobs(const std::vector<const ProgramInfo*>& programs,
               const std::optional<std::vector<std::int32_t>>& listed,
               const std::function<std::vector<std::int32_t>(const ProgramInfo&)>& default_orders);

// The jobs with each program that reads an order also at order 0, its
// start-up, placed before its other jobs unless the list has it already.
std::vector<Job> with_startup_jobs(const std::vector<Job>& jobs);

} // namespace loopwalk
