#include "driver/programs/work_checks.hpp"

#include "driver/programs/oracle.hpp"

#include <algorithm>
#include <array>

namespace loopwalk {

namespace {

// What a kernel costs besides its loops: the call, the loop set-up, and the
// formatting of a different number than the zero run's.
constexpr std::int64_t fixed_allowance = 1024;

// The most elements one instruction reads or writes: a 64-byte vector of
// one-byte elements. A lower bound divided by it holds for any vector width.
constexpr std::int64_t widest_access = 64;

std::int64_t cube(std::int32_t n) { return std::int64_t{n} * n * n; }
std::int64_t square(std::int32_t n) { return std::int64_t{n} * n; }

// The elements of x that the truth-value fill makes true: fill positions
// p < n^2 with p mod 6 equal to 1 or 2. y is the transpose of x, so this is
// also the number of true y(k, j), each of which runs one inner loop.
std::int64_t true_fill_positions(std::int32_t n) {
  const std::int64_t positions = square(n);
  const auto with_remainder = [positions](std::int64_t remainder) {
    return positions > remainder ? (positions - remainder + 5) / 6 : 0;
  };
  return with_remainder(1) + with_remainder(2);
}

// charmatch-sweep: every step of the sweep writes its element, so the
// kernel makes at least n^3 data writes.
std::optional<std::string> writes_every_step(const SimulatedCounts& kernel, std::int32_t n) {
  if (kernel.data_writes >= cube(n)) {
    return std::nullopt;
  }
  return std::to_string(kernel.data_writes) + " data writes, fewer than the n^3 = " +
         std::to_string(cube(n)) + " steps that must each write their element";
}

// charmatch-direct: the k loop runs all n steps even after an element's first
// unequal pair, so the kernel executes at least one instruction per step.
std::optional<std::string> runs_every_step(const SimulatedCounts& kernel, std::int32_t n) {
  if (kernel.instructions >= cube(n)) {
    return std::nullopt;
  }
  return std::to_string(kernel.instructions) + " instructions, fewer than the n^3 = " +
         std::to_string(cube(n)) + " steps of the k loops: steps that compare nothing were dropped";
}

// charmatch-flipped: a scan stops at its first unequal pair, so the
// instructions grow with the pairs compared, count * n + (n^2 - count), not
// with n^3. The bound allows 16 instructions a comparison and 64 an element
// (fills, transposes, scan set-up, count); a scan of all n pairs costs n^3
// steps, more than that from n of about 50.
//
// Every one of the n^2 scans compares at least one pair, in at least one
// instruction: fewer is a program that prints the count without scanning.
std::optional<std::string> stops_at_first_unequal_pair(const SimulatedCounts& kernel, std::int32_t n) {
  if (kernel.instructions < square(n)) {
    return std::to_string(kernel.instructions) + " instructions, fewer than the n^2 = " + std::to_string(square(n)) +
           " scans that must each compare a pair: the elements were not scanned";
  }
  const std::int64_t count = oracle::charmatch_count(n);
  const std::int64_t comparisons = count * n + (square(n) - count);
  const std::int64_t bound = 16 * comparisons + 64 * square(n) + fixed_allowance;
  if (kernel.instructions <= bound) {
    return std::nullopt;
  }
  return std::to_string(kernel.instructions) + " instructions, more than " + std::to_string(bound) +
         " (16 for each of the " + std::to_string(comparisons) +
         " comparisons, 64 an element): the scans go on past their first unequal pair";
}

// boolprod-sweep, boolprod-wide: the inner loop runs only for a true y(k, j),
// n steps each reading result(i, j), reading x(i, k) where it is false and
// writing result(i, j). Besides the product the stated phases write x, y and
// result once each and read the fill table, x, y and result once each; one
// element more per position covers their loop overhead. An inner loop run
// for a false y(k, j) adds n writes each, about 2 n^3 / 3 in all. The steps
// where y(k, j) is true must each read and write result(i, j), at most
// widest_access of them an instruction: fewer is a program that prints the
// product without forming it.
std::optional<std::string> skips_false_columns(const SimulatedCounts& kernel, std::int32_t n) {
  const std::int64_t steps = true_fill_positions(n) * n;
  const std::int64_t write_bound = steps + 4 * square(n) + fixed_allowance;
  const std::int64_t read_bound = 2 * steps + 5 * square(n) + fixed_allowance;
  const std::int64_t least_accesses = steps / widest_access;
  const std::string stated = " for the " + std::to_string(steps) + " steps where y(k, j) is true";
  if (kernel.data_writes < least_accesses || kernel.data_reads < least_accesses) {
    return std::to_string(kernel.data_reads) + " data reads and " + std::to_string(kernel.data_writes) +
           " writes, fewer than the " + std::to_string(least_accesses) + " each" + stated +
           " need: the product was not formed";
  }
  if (kernel.data_writes > write_bound) {
    return std::to_string(kernel.data_writes) + " data writes, more than " + std::to_string(write_bound) +
           stated + ": elements were written where y(k, j) is false";
  }
  if (kernel.data_reads > read_bound) {
    return std::to_string(kernel.data_reads) + " data reads, more than " + std::to_string(read_bound) +
           stated + ": elements were read where y(k, j) is false";
  }
  return std::nullopt;
}

constexpr std::array checks{
    WorkCheck{"writes-every-step", "at least n^3 data writes", writes_every_step},
    WorkCheck{"runs-every-step", "at least n^3 instructions", runs_every_step},
    WorkCheck{"stops-at-first-unequal-pair", "instructions grow with the pairs compared, at least one a scan",
              stops_at_first_unequal_pair},
    WorkCheck{"skips-false-columns", "no access where y(k, j) is false, and those where it is true",
              skips_false_columns},
};

} // namespace

std::span<const WorkCheck> all_work_checks() { return checks; }

const WorkCheck* find_work_check(std::string_view name) {
  const auto* found = std::ranges::find(checks, name, &WorkCheck::name);
  return found == checks.end() ? nullptr : found;
}

} // namespace loopwalk
