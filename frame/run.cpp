#include "frame/run.hpp"

#include "frame/io.hpp"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <variant>

namespace frame {

namespace {

int fail(const Program& program, std::string_view problem) {
  std::cerr << program.name << ": " << problem << '\n';
  return 1;
}

template <typename Result, typename Kernel, typename Writer>
int run_sequence(const Program& program, Kernel kernel, Writer writer) {
  // A closed pipe on standard output must surface as a failed write that is
  // reported, not as a silent death by signal.
  std::signal(SIGPIPE, SIG_IGN);

  const auto order = read_order(std::cin);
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
    const int cause = errno;
    return fail(program, std::string("cannot write the result to standard output") +
                             (cause != 0 ? std::string(": ") + std::strerror(cause) : ""));
  }
  return 0;
}

} // namespace

int run(const Program& program, RealKernel kernel, RealWriter writer) {
  return run_sequence<double>(program, kernel, writer);
}

int run(const Program& program, CountKernel kernel, CountWriter writer) {
  return run_sequence<std::int32_t>(program, kernel, writer);
}

} // namespace frame
