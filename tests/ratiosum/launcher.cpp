// Starts ratiosum the way a shell would, with SIGPIPE at its default action:
// the test runner ignores SIGPIPE, and an ignored signal stays ignored across
// exec, which would hide a program that forgets to ignore it itself. With
// RATIOSUM_ADDRESS_LIMIT set (in bytes), ratiosum runs under that
// address-space limit, so that its allocations fail. Exit status 127 means
// ratiosum itself was never reached.
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

int main() {
  std::signal(SIGPIPE, SIG_DFL);
  if (const char* limit_text = std::getenv("RATIOSUM_ADDRESS_LIMIT")) {
    const rlim_t bytes = std::strtoull(limit_text, nullptr, 10);
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
      std::perror("launcher: setrlimit");
      return 127;
    }
  }
  ::execl(RATIOSUM_PATH, RATIOSUM_PATH, static_cast<char*>(nullptr));
  std::perror("launcher: cannot start " RATIOSUM_PATH);
  return 127;
}
