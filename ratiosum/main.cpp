// ratiosum: sums the clamped relative differences of a fixed 500000-element
// vector and prints the sum as "result: %f".
#include "frame/run.hpp"
#include "ratiosum/ratiosum.hpp"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>
#include <system_error>

namespace {

// The one text literal: the format of the result line, line feed included.
constexpr char message[] = "result: %f\n";
constexpr std::int32_t message_length = sizeof message - 1;

} // namespace

int main() {
  frame::report_failed_writes();

  double* x = nullptr;
  std::int32_t* x__rc = nullptr;
  ratiosum::create_array(&x, &x__rc, ratiosum::vector_length);
  for (std::int32_t j = 0; j < ratiosum::vector_length; ++j) {
    x[j] = static_cast<double>(j) + 0.5;
  }

  double* r = nullptr;
  std::int32_t* r__rc = nullptr;
  ratiosum::logd3(&r, &r__rc, x, x__rc);
  const double sum = ratiosum::plusreduce(r, r__rc);

  char* format = nullptr;
  std::int32_t* format__rc = nullptr;
  ratiosum::create_array(&format, &format__rc, message_length);
  ratiosum::String2Array(format, message);

  char* str = nullptr;
  std::int32_t* str__rc = nullptr;
  ratiosum::to_string(&str, &str__rc, format, format__rc, message_length);

  // printf buffers; a full device or a closed pipe shows only at the flush.
  errno = 0;
  const int printed = std::printf(str, sum);
  const bool written = printed >= 0 && std::fflush(stdout) == 0;
  const int cause = errno;
  ratiosum::release(str, str__rc);

  if (!written) {
    const std::string reason = cause != 0 ? ": " + std::generic_category().message(cause) : "";
    std::fprintf(stderr, "ratiosum: cannot write the result to standard output%s\n",
                 reason.c_str());
    return 1;
  }
  return 0;
}
