// Checks that a kernel's simulated counts show the work its program is
// defined to do: every step run, every element written, a scan stopped early,
// a column skipped. Each is a pure function of the kernel's counts (the run
// at n less the run at n = 0) and the order, named so that a program's entry
// in the registry can name the check that applies to it.
//
// The bounds count what the stated loops read and write, one access per
// element touched, plus a fixed allowance for the kernel's call and loop
// set-up. They separate a faithful build from a broken one once the n^3
// steps outweigh the n^2 phases (from n of about 50); below that a bound can
// hold for a build that skips work.
#pragma once

#include "driver/measures/counts.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace loopwalk {

struct WorkCheck {
  std::string_view name;   // as a registry entry names it
  std::string_view states; // the work it checks, in a few words
  // Why the counts break the stated work, or nothing when they keep it.
  std::optional<std::string> (*violation)(const SimulatedCounts& kernel, std::int32_t n);
};

// Every check, in a fixed order.
std::span<const WorkCheck> all_work_checks();

const WorkCheck* find_work_check(std::string_view name);

} // namespace loopwalk
