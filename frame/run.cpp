#include "frame/run.hpp"

#include "frame/io.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <system_error>
#include <variant>

namespace frame {

namespace {

int fail(const Program& program, std::string_view problem) {
  std::string line(program.name);
  line += ": ";
  line += problem;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  return 1;
}

// The problem, followed by the system's account of the error number if it
// left one.
std::string with_cause(std::string_view problem, int cause) {
  std::string text(problem);
  if (cause != 0) {
    text += ": ";
    text += std::generic_category().message(cause);
  }
  return text;
}

template <typename Result, typename Kernel, typename Writer>
int run_sequence(const Program& program, Kernel kernel, Writer writer) {
  report_failed_writes();

  // A failed read ends the input as end of file does; it is reported as what
  // it is, whatever the reader made of the characters before it.
  errno = 0;
  const auto order = read_order([] { return std::getc(stdin); });
  if (std::ferror(stdin) != 0) {
    return fail(program, with_cause("cannot read standard input", errno));
  }
  if (const auto* error = std::get_if<OrderError>(&order)) {
    return fail(program, describe(*error));
  }
  const std::int32_t n = std::get<std::int32_t>(order);
  if (n > program.capacity) {
    return fail(program, "order " + std::to_string(n) + " exceeds the capacity " +
                             std::to_string(program.capacity));
  }

  const Result result = n < 1 ? Result{0} : kernel(n);

  errno = 0;
  if (!write_record(stdout, writer(result))) {
    return fail(program, with_cause("cannot write the result to standard output", errno));
  }
  return 0;
}

} // namespace

void report_failed_writes() {
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
}

int run(const Program& program, RealKernel kernel, RealWriter writer) {
  return run_sequence<double>(program, kernel, writer);
}

int run(const Program& program, CountKernel kernel, CountWriter writer) {
  return run_sequence<std::int32_t>(program, kernel, writer);
}

} // namespace frame
