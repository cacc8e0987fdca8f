#include "suite/compare.hpp"

#include "suite/outcome.hpp"
#include "suite/text.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <iostream>

namespace suite {

namespace {

// The build and machine on one line, with the core count and the date.
std::string describe(const Results& results) {
  return escaped(fmt::format("{} ({} cores), {}, {}", build_summary(results.build, results.machine),
                             results.machine.cores, results.date, name_of(results.completion)));
}

const Row* find_row(const Results& results, const Row& like) {
  const auto found = std::ranges::find_if(results.rows, [&](const Row& row) {
    return row.program == like.program && row.order == like.order;
  });
  return found == results.rows.end() ? nullptr : &*found;
}

std::string order_text(const Row& row) { return row.order ? std::to_string(*row.order) : "-"; }

void list_unmatched(std::ostream& out, const Results& from, const Results& other, const char* label) {
  for (const Row& row : from.rows) {
    if (find_row(other, row) == nullptr) {
      out << "only in " << label << ": " << escaped(row.program) << ' ' << order_text(row) << '\n';
    }
  }
}

} // namespace

bool ranges_overlap(const stats::Summary& a, const stats::Summary& b) { return a.min <= b.max && b.min <= a.max; }

void print_comparison(std::ostream& out, const std::string& a_source, const Results& a,
                      const std::string& b_source, const Results& b) {
  out << "A: " << escaped(a_source) << "\n   " << describe(a) << '\n'
      << "B: " << escaped(b_source) << "\n   " << describe(b) << "\n\n";
  if (a.build.walk != b.build.walk) {
    out << "A and B are different kinds of build (A: " << escaped(a.build.walk)
        << " walk, B: " << escaped(b.build.walk)
        << " walk): only a faithful build walks memory as the programs state.\n\n";
  }
  out << fmt::format("{:<18} {:>5} {:>12} {:>12} {:>8}\n", "program", "order", "A median s",
                     "B median s", "B/A");
  bool any_apart = false;
  for (const Row& left : a.rows) {
    const Row* right = find_row(b, left);
    if (right == nullptr) {
      continue;
    }
    out << fmt::format("{:<18} {:>5}", escaped(left.program), order_text(left));
    const std::optional<Summary> first = summary_of(left);
    const std::optional<Summary> second = summary_of(*right);
    if (!first || !second) {
      out << "   failed in " << (first ? "B" : second ? "A" : "A and B") << '\n';
      continue;
    }
    const bool apart = !ranges_overlap(first->wall, second->wall);
    any_apart = any_apart || apart;
    out << fmt::format(" {:12.4f} {:12.4f} {:8.3f}{}\n", first->wall.median, second->wall.median,
                       second->wall.median / first->wall.median, apart ? " *" : "");
  }
  if (any_apart) {
    out << "* the min-max ranges of A and B do not overlap\n";
  }
  list_unmatched(out, a, b, "A");
  list_unmatched(out, b, a, "B");
}

int compare_command(const CompareOptions& options) {
  try {
    const Results a = load_results(options.first);
    const Results b = load_results(options.second);
    print_comparison(std::cout, options.first.string(), a, options.second.string(), b);
  } catch (const ResultsError& error) {
    diagnose(error.what());
    return status_error;
  }
  return status_passed;
}

} // namespace suite
