/*
 * Only formats text: the caller picks the failed rows and supplies the counts, and nothing here
 * compares the two.
 */
#include "driver/report/verify_console.hpp"

#include <string>

namespace loopwalk::report {

void print_failed_checks(std::ostream& out, const std::vector<Row>& failed) {
  for (const Row& row : failed) {
    // A row without an order prints a dash in its place, before the colon.
    out << row.program << ' ' << (row.order ? std::to_string(*row.order) : "-") << ": " << row.reason << '\n';
  }
}

void print_verified(std::ostream& out, const VerifiedCount& count) {
  out << "Verified " << count.runs << " runs of " << count.programs << " programs on " << count.workers
      << " workers: "
      << (count.failed == 0 ? "every record is the expected one" : std::to_string(count.failed) + " failed") << ".\n";
}

} // namespace loopwalk::report
