// Starts a program under one resource limit, so that what the limit denies
// it can be seen to fail cleanly:
//   limited_launcher address-space BYTES PROGRAM   its allocations fail
//   limited_launcher file-size BYTES PROGRAM       its standard output is an
//                                                  unnamed regular file that
//                                                  may not grow past BYTES
// Exit status 127 means the program itself was never reached.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int refuse(const char* what) {
  std::perror(what);
  return 127;
}

// Standard output onto a regular file of its own, removed once closed: the
// file-size limit applies to regular files only.
bool output_to_unnamed_file() {
  const int file = ::open("/tmp", O_TMPFILE | O_WRONLY, 0600);
  return file >= 0 && ::dup2(file, STDOUT_FILENO) == STDOUT_FILENO && ::close(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: limited_launcher address-space|file-size BYTES PROGRAM\n", stderr);
    return 127;
  }
  const bool file_size = std::strcmp(argv[1], "file-size") == 0;
  if (!file_size && std::strcmp(argv[1], "address-space") != 0) {
    std::fprintf(stderr, "limited_launcher: unknown limit %s\n", argv[1]);
    return 127;
  }
  if (file_size && !output_to_unnamed_file()) {
    return refuse("limited_launcher: cannot open an unnamed file in /tmp");
  }
  const rlim_t bytes = std::strtoull(argv[2], nullptr, 10);
  const rlimit limit{bytes, bytes};
  if (::setrlimit(file_size ? RLIMIT_FSIZE : RLIMIT_AS, &limit) != 0) {
    return refuse("limited_launcher: setrlimit");
  }
  ::execl(argv[3], argv[3], static_cast<char*>(nullptr));
  return refuse("limited_launcher: cannot start the program");
}
