// The run sequence shared by every matrix program: read the order, run the
// kernel (or take the zero result for n < 1), write the record, end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace frame {

struct Program {
  std::string_view name;  // the program's name, used in diagnostics
  std::int32_t capacity;  // the largest order its matrices hold
};

using RealKernel = double (*)(std::int32_t n);
using CountKernel = std::int32_t (*)(std::int32_t n);
using RealWriter = std::string (*)(double);
using CountWriter = std::string (*)(std::int32_t);

// Runs the whole program and returns its exit status: 0 once the record has
// been written; otherwise 1, after a one-line diagnostic on standard error and
// with nothing on standard output. The failures are a failed read of standard
// input, an unreadable order, an order above the capacity (the kernel never
// runs) and a record that could not be written (a full device, a closed pipe,
// the file-size limit).
int run(const Program& program, RealKernel kernel, RealWriter writer);
int run(const Program& program, CountKernel kernel, CountWriter writer);

// Makes a write that fails for want of a reader (a closed pipe) or of room
// under the file-size limit end in an error the program reports, not in a
// silent death by SIGPIPE or SIGXFSZ.
void report_failed_writes();

} // namespace frame
