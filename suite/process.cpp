#include "suite/process.hpp"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <system_error>
#include <thread>
#include <vector>

namespace suite {

namespace {

// A pipe whose ends close themselves.
class Pipe {
public:
  Pipe() {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) == 0) {
      read_ = ends[0];
      write_ = ends[1];
    }
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close_read();
    close_write();
  }
  bool valid() const { return read_ >= 0; }
  int read_end() const { return read_; }
  int write_end() const { return write_; }
  void close_read() { close_fd(read_); }
  void close_write() { close_fd(write_); }

private:
  static void close_fd(int& fd) {
    if (fd >= 0) {
      ::close(fd);
      fd = -1;
    }
  }
  int read_ = -1;
  int write_ = -1;
};

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// The pipe ends still open, each with the event that moves data through it.
std::vector<pollfd> open_ends(const Pipe& in, const Pipe* out, const Pipe& err) {
  std::vector<pollfd> fds;
  if (in.write_end() >= 0) {
    fds.push_back({in.write_end(), POLLOUT, 0});
  }
  if (out != nullptr && out->read_end() >= 0) {
    fds.push_back({out->read_end(), POLLIN, 0});
  }
  if (err.read_end() >= 0) {
    fds.push_back({err.read_end(), POLLIN, 0});
  }
  return fds;
}

// Writes what the pipe takes of the input not yet written; closes the pipe
// once all of it is written or the child stopped reading.
void feed(Pipe& in, std::string_view input, std::size_t& written) {
  const ssize_t n = ::write(in.write_end(), input.data() + written, input.size() - written);
  if (n > 0) {
    written += static_cast<std::size_t>(n);
  }
  if (n < 0 || written == input.size()) {
    in.close_write();
  }
}

// Appends what the pipe holds to `text`; closes the pipe at end of file or
// on an error other than an interruption.
void drain(Pipe& pipe, std::string& text, std::array<char, 65536>& buffer) {
  const ssize_t n = ::read(pipe.read_end(), buffer.data(), buffer.size());
  if (n > 0) {
    text.append(buffer.data(), static_cast<std::size_t>(n));
  } else if (n == 0 || errno != EINTR) {
    pipe.close_read();
  }
}

// Moves data between the parent and the child's pipes until both output
// pipes reach end of file or the deadline passes. Returns false on timeout.
bool pump(Pipe& in, std::string_view input, Pipe* out, std::string& out_text, Pipe& err,
          std::string& err_text, std::chrono::steady_clock::time_point deadline) {
  std::size_t written = 0;
  if (input.empty()) {
    in.close_write();
  }
  std::array<char, 65536> buffer{};
  while (true) {
    std::vector<pollfd> fds = open_ends(in, out, err);
    if (fds.empty()) {
      return true;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      return false;
    }
    const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(left.count()));
    if (ready < 0 && errno != EINTR) {
      return false;
    }
    for (const pollfd& fd : fds) {
      if (fd.revents == 0) {
        continue;
      }
      if (fd.fd == in.write_end()) {
        feed(in, input, written);
      } else if (out != nullptr && fd.fd == out->read_end()) {
        drain(*out, out_text, buffer);
      } else {
        drain(err, err_text, buffer);
      }
    }
  }
}

} // namespace

ProcessResult run_process(const std::filesystem::path& program, const ProcessOptions& options) {
  ProcessResult result;
  Pipe in;
  Pipe out;
  Pipe err;
  if (!in.valid() || !out.valid() || !err.valid()) {
    result.start_error = "cannot create pipes: " + std::generic_category().message(errno);
    return result;
  }

  // Writes to a closed pipe must fail in the parent, not kill it.
  std::signal(SIGPIPE, SIG_IGN);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.source == InputSource::closed) {
    posix_spawn_file_actions_addclose(&actions, STDIN_FILENO);
  } else {
    posix_spawn_file_actions_adddup2(&actions, in.read_end(), STDIN_FILENO);
  }
  posix_spawn_file_actions_adddup2(&actions, err.write_end(), STDERR_FILENO);
  if (options.sink == OutputSink::file) {
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, options.output_file.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
  } else {
    posix_spawn_file_actions_adddup2(&actions, out.write_end(), STDOUT_FILENO);
  }

  const std::string path = program.string();
  std::vector<char*> argv{const_cast<char*>(path.c_str())};
  for (const std::string& argument : options.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  // The child starts with SIGPIPE at its default, as from a shell, whatever
  // this process does with it.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t default_signals;
  sigemptyset(&default_signals);
  sigaddset(&default_signals, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &default_signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
  const int spawn_error =
      ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (spawn_error != 0) {
    result.start_error = "cannot start " + path + ": " + std::generic_category().message(spawn_error);
    return result;
  }
  result.started = true;

  in.close_read();
  out.close_write();
  err.close_write();
  if (options.sink != OutputSink::capture) {
    out.close_read();
  }

  const auto deadline = start + options.timeout;
  const std::string_view input =
      options.source == InputSource::closed ? std::string_view{} : options.input;
  if (!pump(in, input, options.sink == OutputSink::capture ? &out : nullptr, result.out,
            err, result.err, deadline)) {
    result.timed_out = true;
    ::kill(pid, SIGKILL);
  }

  int status = 0;
  rusage usage{};
  // Output pipes can reach end of file before the child ends (it may close
  // them), so the deadline also bounds the wait itself.
  while (true) {
    const pid_t reaped = ::wait4(pid, &status, result.timed_out ? 0 : WNOHANG, &usage);
    if (reaped == pid || (reaped < 0 && errno != EINTR)) {
      break;
    }
    if (reaped == 0 && std::chrono::steady_clock::now() >= deadline) {
      result.timed_out = true;
      ::kill(pid, SIGKILL);
    } else if (reaped == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  }
  result.wall_seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  result.user_seconds = seconds(usage.ru_utime);
  result.system_seconds = seconds(usage.ru_stime);
  result.peak_rss_kib = usage.ru_maxrss;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

std::optional<std::filesystem::path> find_in_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
    const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
    if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) {
      return candidate;
    }
  }
  return std::nullopt;
}

} // namespace suite
