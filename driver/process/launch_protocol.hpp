// What the process runner and its launcher (loopwalk-launch) agree on: the
// launcher's command line, the descriptors it is given and the records it
// writes back. Both are built from this header by the same compiler, so the
// records travel as plain bytes.
//
//   loopwalk-launch direct|gated PROGRAM [ARGUMENT...]
//
// Descriptors 0, 1 and 2 are the program's own standard streams, passed
// through untouched. The launcher writes its records to report_fd; when
// gated, the program's process waits before exec for one byte on gate_fd
// (end of file there abandons the start).
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>

namespace loopwalk::launch {

inline constexpr int report_fd = 3;
inline constexpr int gate_fd = 4;

inline constexpr std::string_view direct_mode = "direct";
inline constexpr std::string_view gated_mode = "gated";

enum class RecordKind : std::int32_t {
  created, // the program's process exists and has not yet run the program
  ended,   // the program ended, or could not be started
};

struct Record {
  RecordKind kind = RecordKind::created;
  std::int32_t pid = 0;          // the program's process (created)
  std::int32_t start_error = 0;  // errno of a start that failed, else 0 (ended)
  std::int32_t wait_status = 0;  // as wait4 gives it (ended)
  std::int64_t wall_ns = 0;      // from creating the process to reaping it, less the gate (ended)
  std::int64_t user_us = 0;      // CPU time, from wait4's accounting (ended)
  std::int64_t system_us = 0;
  std::int64_t peak_rss_kib = 0;
};

// One write of a record is atomic on a pipe, so records never interleave or
// arrive in pieces.
static_assert(std::is_trivially_copyable_v<Record> && sizeof(Record) <= 512);

} // namespace loopwalk::launch
