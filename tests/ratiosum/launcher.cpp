// Starts ratiosum under the address-space limit given in bytes as its one
// argument, so that its allocations fail. Exit status 127 means ratiosum
// itself was never reached.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: launcher BYTES\n", stderr);
    return 127;
  }
  const rlim_t bytes = std::strtoull(argv[1], nullptr, 10);
  const rlimit limit{bytes, bytes};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) {
    std::perror("launcher: setrlimit");
    return 127;
  }
  ::execl(RATIOSUM_PATH, RATIOSUM_PATH, static_cast<char*>(nullptr));
  std::perror("launcher: cannot start " RATIOSUM_PATH);
  return 127;
}
