/*
 * Decides which programs run at which orders and turns that into a list of jobs. A static table
 * ties each size class to its name and candidate orders; parsing, help text and orders_for all
 * read it. plan_jobs combines programs with either a listed set of orders or a callback that
 * supplies them per program, and collects notes on what it dropped. with_startup_jobs can then
 * extend a job list with order 0 runs. Jobs hold pointers to the caller's ProgramInfo objects,
 * which must outlive them.
 */
#include "driver/programs/plan.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>

namespace loopwalk {

namespace {

struct SizeTable {
  SizeClass size;
  std::string_view name;
  // Candidate orders; each program keeps those within its capacity, and the
  // capacity itself is among them for the standard and full classes. A
  // counters run counts the same orders, so that its counts stand beside the
  // timed run's times: the simulator takes about two minutes on two cores for
  // the default class, most of it the character programs at 2000.
  std::span<const std::int32_t> orders;
};

constexpr std::array<std::int32_t, 2> quick_orders{50, 100};
constexpr std::array<std::int32_t, 5> standard_orders{100, 250, 500, 1000, 2000};
constexpr std::array<std::int32_t, 14> full_orders{10,  16,  25,  40,  63,  100,  160,
                                                   250, 400, 500, 630, 1000, 1600, 2000};

// Needs one row per SizeClass value, since table_of relies on finding one. The row order is also
// the order of the names and the help text. The spans view the constant arrays above, so the rows
// own nothing.
constexpr std::array size_tables{
    SizeTable{SizeClass::quick, "quick", quick_orders},
    SizeTable{SizeClass::standard, "default", standard_orders},
    SizeTable{SizeClass::full, "full", full_orders},
};

const SizeTable& table_of(SizeClass size) {
  // Dereferenced without a test for the end: a SizeClass value lacking a row would read past the
  // table.
  return *std::ranges::find(size_tables, size, &SizeTable::size);
}

} // namespace

std::optional<SizeClass> parse_size_class(std::string_view name) {
  const auto* found = std::ranges::find(size_tables, name, &SizeTable::name);
  if (found == size_tables.end()) {
    return std::nullopt;
  }
  return found->size;
}

std::string_view name_of(SizeClass size) { return table_of(size).name; }

std::vector<std::string_view> size_class_names() {
  std::vector<std::string_view> names;
  names.reserve(size_tables.size());
  for (const SizeTable& table : size_tables) {
    names.push_back(table.name);
  }
  return names;
}

// Each line starts with its newline and the last has none after it, so the text can follow
// directly on a heading.
std::string describe_size_classes() {
  std::string text;
  for (const SizeTable& table : size_tables) {
    text += "\n  " + std::string(table.name) + ":";
    for (const std::int32_t order : table.orders) {
      text += " " + std::to_string(order);
    }
  }
  return text;
}


// Filters by the upper limit only: the sequence and any repeats are kept, and orders below 1 pass
// through.
std::vector<std::int32_t> orders_within_capacity(const std::vector<std::int32_t>& orders,
                                                 const ProgramInfo& program) {
  std::vector<std::int32_t> kept;
  for (const std::int32_t order : orders) {
    if (order <= program.capacity) {
      kept.push_back(order);
    }
  }
  return kept;
}

std::vector<std::int32_t> orders_for(SizeClass size, const ProgramInfo& program) {
  const std::span<const std::int32_t> candidates = table_of(size).orders;
  return orders_within_capacity({candidates.begin(), candidates.end()}, program);
}

// Up to a capacity of 500 each order is listed. Above that come 1 to 66, then 100, 197, 294 and so
// on below the capacity, then the top orders. For a capacity of 2000 the spread ends at 1943 and
// the top adds 1991, 1999 and 2000.
std::vector<std::int32_t> verification_orders(const ProgramInfo& program) {
  constexpr std::int32_t every_order_up_to = 500;
  constexpr std::int32_t dense_start = 66;
  constexpr std::int32_t spread_start = 100;
  constexpr std::int32_t spread_step = 97;
  std::vector<std::int32_t> orders;
  const std::int32_t dense_end =
      program.capacity <= every_order_up_to ? program.capacity : dense_start;
  for (std::int32_t n = 1; n <= dense_end; ++n) {
    orders.push_back(n);
  }
  if (program.capacity > every_order_up_to) {
    for (std::int32_t n = spread_start; n < program.capacity; n += spread_step) {
      orders.push_back(n);
    }
    // The top: a multiple of 11 and the two largest orders.
    const std::int32_t top_multiple_of_11 = program.capacity / 11 * 11;
    // The top orders can coincide with each other or with the spread, and can fall below its last
    // order. With a capacity of 2041 the spread ends at 2040: 2035 is appended after it, 2040 is
    // already there and is skipped, and 2041 is added. Hence the search here and the sort below.
    for (const std::int32_t n : {top_multiple_of_11, program.capacity - 1, program.capacity}) {
      if (std::ranges::find(orders, n) == orders.end()) {
        orders.push_back(n);
      }
    }
    std::ranges::sort(orders);
  }
  return orders;
}

namespace {

// The listed orders, each once, where it first appears; a note names those
// listed more than once, as one row per program and order is what the
// results hold.
std::vector<std::int32_t> distinct_orders(const std::vector<std::int32_t>& listed, std::vector<std::string>& notes) {
  std::vector<std::int32_t> distinct;
  std::vector<std::int32_t> repeated;
  for (const std::int32_t order : listed) {
    // The second search keeps an order listed three times from being named twice: 500, 100, 500,
    // 500 gives 500, 100 and a note naming 500 once.
    if (std::ranges::find(distinct, order) == distinct.end()) {
      distinct.push_back(order);
    } else if (std::ranges::find(repeated, order) == repeated.end()) {
      repeated.push_back(order);
    }
  }
  if (!repeated.empty()) {
    std::string names;
    for (const std::int32_t order : repeated) {
      names += (names.empty() ? "" : ", ") + std::to_string(order);
    }
    notes.push_back((repeated.size() == 1 ? "order " : "orders ") + names +
                    " listed more than once: each runs once");
  }
  return distinct;
}

} // namespace

Plan plan_jobs(const std::vector<const ProgramInfo*>& programs,
               const std::optional<std::vector<std::int32_t>>& listed_orders,
               const std::function<std::vector<std::int32_t>(const ProgramInfo&)>& default_orders) {
  Plan plan;
  // Repeats are removed once, before the loop, so their note appears a single time and ahead of
  // the per-program ones. A list that is present but empty still counts as listed and gives
  // order-reading programs no jobs.
  const std::optional<std::vector<std::int32_t>> listed =
      listed_orders ? std::optional(distinct_orders(*listed_orders, plan.notes)) : std::nullopt;
  for (const ProgramInfo* program : programs) {
    if (!program->reads_order()) {
      plan.jobs.push_back({program, std::nullopt});
      continue;
    }
    const std::vector<std::int32_t> orders =
        listed ? orders_within_capacity(*listed, *program) : default_orders(*program);
    // Because repeats are already gone, a shorter list can only mean orders above the capacity. A
    // program that fits none of them gets this note and no job.
    if (listed && orders.size() < listed->size()) {
      plan.notes.push_back(std::string(program->name) + ": orders above its capacity " +
                           std::to_string(program->capacity) + " are skipped");
    }
    for (const std::int32_t order : orders) {
      plan.jobs.push_back({program, order});
    }
  }
  return plan;
}

// Programs are matched by address. For A at 100, A at 250 and a program B that reads no order, the
// result is A at 0, A at 100, A at 250, then B unchanged.
std::vector<Job> with_startup_jobs(const std::vector<Job>& jobs) {
  std::vector<Job> all;
  for (const Job& job : jobs) {
    const auto same_program = [&](const Job& other) { return other.program == job.program; };
    const bool first_of_program = std::ranges::none_of(all, same_program);
    // Searches the whole input, not just the jobs already copied, so an order 0 that comes later
    // in the list also prevents a second start-up job. It then stays at its listed place.
    const bool has_startup = std::ranges::any_of(
        jobs, [&](const Job& other) { return same_program(other) && other.order == 0; });
    if (first_of_program && job.program->reads_order() && !has_startup) {
      all.push_back({job.program, 0});
    }
    all.push_back(job);
  }
  return all;
}

} // namespace loopwalk
