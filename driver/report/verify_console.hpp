// The outcome of verify on a terminal: each row that failed with its
// reason, then one line for the whole check.
#pragma once

#include "driver/model/results.hpp"

#include <cstddef>
#include <ostream>
#include <vector>

namespace loopwalk::report {

// "real-direct 500: <reason>", a line for each.
void print_failed_checks(std::ostream& out, const std::vector<Row>& failed);

// How many runs of how many programs were checked on how many workers, and
// how many failed.
struct VerifiedCount {
  std::size_t runs = 0;
  std::size_t programs = 0;
  unsigned workers = 0;
  std::size_t failed = 0;
};
void print_verified(std::ostream& out, const VerifiedCount& count);

} // namespace loopwalk::report
