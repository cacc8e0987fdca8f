// How a command ends: its exit status and its diagnostics, and the check
// that what it printed on standard output really got there.
#pragma once

#include <string_view>

namespace loopwalk {

// Every row passed; some row failed; the command could not be done.
inline constexpr int status_passed = 0;
inline constexpr int status_failed = 1;
inline constexpr int status_error = 2;
// A comparison whose files ran on a machine that changed between them.
inline constexpr int status_inconclusive = 3;

// The status of a driver stopped by a signal, as a shell reports it.
constexpr int status_for_signal(int signal_number) { return 128 + signal_number; }

// "loopwalk: <message>" on standard error, one line.
void diagnose(std::string_view message);

// Flushes standard output; when that or any earlier write to it failed (a
// full device, a closed output), says so and gives status_error in place of
// a passing or failing `status`; a pipe whose reader has gone gives the
// status without a word.
int with_output_checked(int status);

} // namespace loopwalk
