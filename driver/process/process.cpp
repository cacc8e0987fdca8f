#include "driver/process/process.hpp"

#include "driver/build_config.hpp"
#include "driver/process/launch_protocol.hpp"
#include "driver/process/termination.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <system_error>
#include <utility>

namespace loopwalk {

namespace {

using Clock = std::chrono::steady_clock;

// How long output is still read after the program ended, for descendants
// that hold its pipes open; then they are ended.
constexpr auto straggler_grace = std::chrono::milliseconds(50);

std::string error_text(int error) { return std::generic_category().message(error); }

// A file descriptor that closes itself.
class Descriptor {
public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { close(); }
  int get() const { return fd_; }
  bool is_open() const { return fd_ >= 0; }
  void close() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

private:
  int fd_ = -1;
};

// The launcher's descriptors are placed at 0 to launch::gate_fd; pipe ends
// kept above them are never overwritten while the others are placed, even
// when the runner's own standard streams are closed.
Descriptor above_launcher_fds(int fd) {
  if (fd > launch::gate_fd) {
    return Descriptor(fd);
  }
  const Descriptor low(fd);
  return Descriptor(::fcntl(fd, F_DUPFD_CLOEXEC, launch::gate_fd + 1));
}

struct Pipe {
  Descriptor read;
  Descriptor write;
};

std::optional<Pipe> make_pipe() {
  std::array<int, 2> ends{};
  if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
    return std::nullopt;
  }
  Pipe pipe{above_launcher_fds(ends[0]), above_launcher_fds(ends[1])};
  if (!pipe.read.is_open() || !pipe.write.is_open()) {
    return std::nullopt;
  }
  return pipe;
}

// The runner's end never blocks it: it reads or writes only what the pipe
// holds or takes.
void set_nonblocking(const Descriptor& end) {
  ::fcntl(end.get(), F_SETFL, ::fcntl(end.get(), F_GETFL) | O_NONBLOCK);
}

// Every pipe between the runner and one run.
struct Streams {
  Pipe in;
  Pipe out;
  Pipe err;
  Pipe report;
  Pipe gate;

  // The child's ends, once the launcher holds its copies.
  void close_child_ends() {
    in.read.close();
    out.write.close();
    err.write.close();
    report.write.close();
    gate.read.close();
  }
};

// The gate only when the start waits for before_exec. An output that is not
// captured has its reading end closed here, before the launcher starts, so
// that a closed pipe is closed whenever the program first writes to it.
std::optional<Streams> make_streams(const ProcessOptions& options) {
  auto in = make_pipe();
  auto out = make_pipe();
  auto err = make_pipe();
  auto report = make_pipe();
  auto gate = options.before_exec ? make_pipe() : std::optional<Pipe>(Pipe{});
  if (!in || !out || !err || !report || !gate) {
    return std::nullopt;
  }
  Streams streams{std::move(*in), std::move(*out), std::move(*err), std::move(*report),
                  std::move(*gate)};
  set_nonblocking(streams.in.write);
  set_nonblocking(streams.out.read);
  set_nonblocking(streams.err.read);
  set_nonblocking(streams.report.read);
  if (options.sink != OutputSink::capture) {
    streams.out.read.close();
  }
  return streams;
}

// Where the launcher's descriptors come from.
class FileActions {
public:
  FileActions(const ProcessOptions& options, const Streams& streams) {
    posix_spawn_file_actions_init(&actions_);
    if (options.source == InputSource::closed) {
      posix_spawn_file_actions_addclose(&actions_, STDIN_FILENO);
    } else {
      posix_spawn_file_actions_adddup2(&actions_, streams.in.read.get(), STDIN_FILENO);
    }
    if (options.sink == OutputSink::file) {
      posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, options.output_file.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
      posix_spawn_file_actions_adddup2(&actions_, streams.out.write.get(), STDOUT_FILENO);
    }
    posix_spawn_file_actions_adddup2(&actions_, streams.err.write.get(), STDERR_FILENO);
    posix_spawn_file_actions_adddup2(&actions_, streams.report.write.get(), launch::report_fd);
    if (streams.gate.read.is_open()) {
      posix_spawn_file_actions_adddup2(&actions_, streams.gate.read.get(), launch::gate_fd);
    }
  }
  FileActions(const FileActions&) = delete;
  FileActions& operator=(const FileActions&) = delete;
  ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
  const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
  posix_spawn_file_actions_t actions_{};
};

// The launcher leads a new process group and starts with every signal at
// its default and none blocked, as from a shell, whatever the runner does
// with them.
class SpawnAttributes {
public:
  SpawnAttributes() {
    posix_spawnattr_init(&attributes_);
    sigset_t signals;
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes_, &signals);
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes_, &signals);
    posix_spawnattr_setpgroup(&attributes_, 0);
    posix_spawnattr_setflags(&attributes_,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  const posix_spawnattr_t* get() const { return &attributes_; }

private:
  posix_spawnattr_t attributes_{};
};

// Starts the launcher on the program; its pid, or the errno of the failure.
std::pair<pid_t, int> spawn_launcher(const std::filesystem::path& program,
                                     const ProcessOptions& options, const Streams& streams) {
  const std::string launcher = launcher_path().string();
  const std::string mode(streams.gate.read.is_open() ? launch::gated_mode : launch::direct_mode);
  const std::string path = program.string();
  std::vector<char*> argv{const_cast<char*>(launcher.c_str()), const_cast<char*>(mode.c_str()),
                          const_cast<char*>(path.c_str())};
  for (const std::string& argument : options.arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  const FileActions actions(options, streams);
  const SpawnAttributes attributes;
  pid_t pid = 0;
  const int error =
      ::posix_spawn(&pid, launcher.c_str(), actions.get(), attributes.get(), argv.data(), environ);
  return {pid, error};
}

// glibc 2.36 declares pidfd_open without C linkage for C++, so the call
// goes through syscall.
int open_pidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// The launcher's process group from its start to the launcher's reaping.
// Whichever way run_process is left, the group is ended and the launcher
// reaped; the launcher stays unreaped until its group has been ended, so
// the group's id cannot pass to another process meanwhile.
class LaunchedGroup {
public:
  LaunchedGroup(pid_t launcher, const WatchedGroup& watched)
      : launcher_(launcher), pidfd_(open_pidfd(launcher)), pidfd_error_(errno) {
    watched.watch(launcher);
  }
  LaunchedGroup(const LaunchedGroup&) = delete;
  LaunchedGroup& operator=(const LaunchedGroup&) = delete;
  ~LaunchedGroup() {
    if (!reaped_) {
      end();
      reap();
    }
  }

  // Readable once the launcher has ended; closed when it cannot be
  // watched, for the reason pidfd_error gives.
  const Descriptor& pidfd() const { return pidfd_; }
  int pidfd_error() const { return pidfd_error_; }

  // Ends every process left in the group.
  void end() const { ::kill(-launcher_, SIGKILL); }

  // Waits for the launcher; its wait status.
  int reap() {
    int status = 0;
    while (::waitpid(launcher_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    return status;
  }

private:
  pid_t launcher_;
  Descriptor pidfd_;
  int pidfd_error_;
  bool reaped_ = false;
};

timespec as_timespec(Clock::duration duration) {
  const auto nanoseconds =
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count());
  return {static_cast<time_t>(nanoseconds / 1'000'000'000), static_cast<long>(nanoseconds % 1'000'000'000)};
}

// Why Exchange::pump returned.
enum class Stop {
  launcher_ended,
  outputs_closed,
  time_up,
  terminated,
};

// What one read or write on a pipe did.
enum class Flow {
  moved, // some bytes
  empty, // nothing for now
  ended, // the pipe is at its end, or failed, and is closed
};

// The runner's side of a run: feeds the input, keeps the head of each
// output stream and counts the rest, and reads the launcher's records.
class Exchange {
public:
  Exchange(Streams& streams, const ProcessOptions& options, ProcessResult& result)
      : streams_(streams), options_(options), result_(result),
        input_(options.source == InputSource::closed ? std::string_view{} : options.input) {
    if (input_.empty()) {
      streams_.in.write.close();
    }
  }

  // Moves data until `until`, and until the launcher ends when it is given,
  // else until both output streams are at their end.
  Stop pump(const Descriptor* launcher, Clock::time_point until) {
    while (launcher != nullptr || streams_.out.read.is_open() || streams_.err.read.is_open()) {
      Watch watch;
      watch.add(streams_.in.write, POLLOUT);
      watch.add(streams_.out.read, POLLIN);
      watch.add(streams_.err.read, POLLIN);
      watch.add(streams_.report.read, POLLIN);
      const std::size_t launcher_slot = launcher != nullptr ? watch.add(*launcher, POLLIN) : Watch::none;
      const std::size_t wake_slot = watch.add(termination_wake_fd(), POLLIN);
      const timespec left = as_timespec(until - Clock::now());
      const int ready = ::ppoll(watch.fds.data(), watch.count, &left, nullptr);
      if (ready < 0 && errno != EINTR) {
        throw std::system_error(errno, std::generic_category(), "cannot wait for a program");
      }
      if (watch.fired(wake_slot)) {
        return Stop::terminated;
      }
      if (ready == 0) {
        return Stop::time_up;
      }
      take_ready(watch);
      if (watch.fired(launcher_slot)) {
        return Stop::launcher_ended;
      }
    }
    return Stop::outputs_closed;
  }

  void stop_feeding() { streams_.in.write.close(); }

  // Takes what the pipes still hold, without waiting for more, and closes them.
  void take_what_is_left() {
    stop_feeding();
    while (streams_.out.read.is_open() && collect_out() == Flow::moved) {
    }
    while (streams_.err.read.is_open() && collect_err() == Flow::moved) {
    }
    while (streams_.report.read.is_open() && read_records() == Flow::moved) {
    }
    streams_.out.read.close();
    streams_.err.read.close();
    streams_.report.read.close();
  }

  // The launcher's last record: how the program ended, once it has.
  const std::optional<launch::Record>& ending() const { return ending_; }

private:
  // One poll set over the descriptors still open.
  struct Watch {
    static constexpr std::size_t none = 6;
    std::array<pollfd, none> fds{};
    std::size_t count = 0;

    // The entry's place in the set, or `none` for a closed descriptor.
    std::size_t add(int fd, short events) {
      if (fd < 0) {
        return none;
      }
      fds.at(count) = pollfd{fd, events, 0};
      return count++;
    }
    std::size_t add(const Descriptor& fd, short events) { return add(fd.get(), events); }
    bool fired(std::size_t slot) const { return slot < count && fds.at(slot).revents != 0; }
  };

  // Serves every pipe that poll found ready; the set was built in the
  // order of the pipes, the closed ones left out.
  void take_ready(const Watch& watch) {
    std::size_t slot = 0;
    const auto fired = [&](const Descriptor& fd) { return fd.is_open() && watch.fired(slot++); };
    if (fired(streams_.in.write)) {
      feed();
    }
    if (fired(streams_.out.read)) {
      collect_out();
    }
    if (fired(streams_.err.read)) {
      collect_err();
    }
    if (fired(streams_.report.read)) {
      read_records();
    }
  }

  // Writes what the pipe takes of the input; closes it once all is written
  // or the program stopped reading.
  void feed() {
    const std::string_view rest = input_.substr(written_);
    const ssize_t n = ::write(streams_.in.write.get(), rest.data(), rest.size());
    if (n > 0) {
      written_ += static_cast<std::size_t>(n);
    }
    if ((n < 0 && errno != EINTR && errno != EAGAIN) || written_ == input_.size()) {
      stop_feeding();
    }
  }

  Flow collect_out() { return collect(streams_.out.read, result_.out, result_.out_bytes_total); }
  Flow collect_err() { return collect(streams_.err.read, result_.err, result_.err_bytes_total); }

  // Reads what the pipe holds: the first capture_limit bytes are kept, all
  // of them counted.
  Flow collect(Descriptor& pipe, std::string& kept, std::size_t& total) {
    const ssize_t n = ::read(pipe.get(), buffer_.data(), buffer_.size());
    if (n > 0) {
      const auto got = static_cast<std::size_t>(n);
      total += got;
      const std::size_t room = options_.capture_limit - std::min(options_.capture_limit, kept.size());
      kept.append(buffer_.data(), std::min(got, room));
      return Flow::moved;
    }
    return end_unless_empty(n, pipe);
  }

  static Flow end_unless_empty(ssize_t result, Descriptor& pipe) {
    if (result < 0 && (errno == EINTR || errno == EAGAIN)) {
      return Flow::empty;
    }
    pipe.close();
    return Flow::ended;
  }

  // Reads the launcher's records, each one whole before the next.
  Flow read_records() {
    const ssize_t n = ::read(streams_.report.read.get(), record_bytes_.data() + record_fill_,
                             record_bytes_.size() - record_fill_);
    if (n <= 0) {
      return end_unless_empty(n, streams_.report.read);
    }
    record_fill_ += static_cast<std::size_t>(n);
    if (record_fill_ == record_bytes_.size()) {
      record_fill_ = 0;
      launch::Record record;
      std::memcpy(&record, record_bytes_.data(), sizeof record);
      take(record);
    }
    return Flow::moved;
  }

  // The program's process exists: before_exec runs, then the gate opens.
  // Or the program ended.
  void take(const launch::Record& record) {
    if (record.kind == launch::RecordKind::ended) {
      ending_ = record;
    } else if (streams_.gate.write.is_open()) {
      options_.before_exec(record.pid);
      const char go = 1;
      while (::write(streams_.gate.write.get(), &go, 1) < 0 && errno == EINTR) {
      }
      streams_.gate.write.close();
    }
  }

  Streams& streams_;
  const ProcessOptions& options_;
  ProcessResult& result_;
  std::string_view input_;
  std::size_t written_ = 0;
  std::array<char, 65536> buffer_{};
  std::array<char, sizeof(launch::Record)> record_bytes_{};
  std::size_t record_fill_ = 0;
  std::optional<launch::Record> ending_;
};

double seconds(std::int64_t count, double per_second) { return static_cast<double>(count) / per_second; }

void take_wait_status(int status, ProcessResult& result) {
  if (WIFEXITED(status)) {
    result.exited = true;
    result.exit_status = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
}

// How the program ended, from the launcher's report.
void take_ending(const launch::Record& ending, const std::string& program, ProcessResult& result) {
  if (ending.start_error != 0) {
    result.started = false;
    result.start_error = "cannot start " + program + ": " + error_text(ending.start_error);
    return;
  }
  take_wait_status(ending.wait_status, result);
  result.wall_seconds = seconds(ending.wall_ns, 1e9);
  result.user_seconds = seconds(ending.user_us, 1e6);
  result.system_seconds = seconds(ending.system_us, 1e6);
  result.peak_rss_kib = static_cast<long>(ending.peak_rss_kib);
}

// How a run without the launcher's report ended: its group was ended, and
// only the runner's own figures are known.
void take_cut_short(int launcher_status, Clock::duration elapsed, ProcessResult& result) {
  if (!result.timed_out && !result.interrupted) {
    result.started = false;
    result.start_error = "the launcher " + launcher_path().string() + " ended without a report";
    return;
  }
  take_wait_status(launcher_status, result);
  result.wall_seconds = std::chrono::duration<double>(elapsed).count();
}

std::string not_started_reason(int signal) {
  const char* name = ::sigabbrev_np(signal);
  return std::string("not started: interrupted by SIG") + (name != nullptr ? name : "?");
}

// Runs a started launcher to its end, its timeout or a termination
// signal, and ends its group.
void wait_for(LaunchedGroup& group, Streams& streams, const std::string& program,
              const ProcessOptions& options, Clock::time_point start, ProcessResult& result) {
  Exchange exchange(streams, options, result);
  const Stop first = exchange.pump(&group.pidfd(), start + options.timeout);
  Stop last = first;
  if (first == Stop::launcher_ended) {
    exchange.stop_feeding();
    last = exchange.pump(nullptr, Clock::now() + straggler_grace);
  }
  result.timed_out = first == Stop::time_up;
  result.interrupted = first == Stop::terminated || last == Stop::terminated;
  group.end();
  exchange.take_what_is_left();
  const int launcher_status = group.reap();
  if (exchange.ending()) {
    take_ending(*exchange.ending(), program, result);
    return;
  }
  // A waiter can see its launcher end a moment before it sees the wake.
  result.interrupted = result.interrupted || termination_signal() != 0;
  take_cut_short(launcher_status, Clock::now() - start, result);
}

// Beside the running executable (a build tree), in the installed programs
// folder reached from it (an installed or unpacked tree), else where this
// build put it.
std::filesystem::path find_launcher() {
  constexpr std::string_view name = "loopwalk-launch";
  std::error_code error;
  const std::filesystem::path own_folder =
      std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
  if (!error) {
    for (const std::filesystem::path& candidate :
         {own_folder / name, own_folder / build_config::programs_from_driver / name}) {
      if (::access(candidate.c_str(), X_OK) == 0) {
        return candidate.lexically_normal();
      }
    }
  }
  return LOOPWALK_LAUNCHER_BUILD_PATH;
}

} // namespace

const std::filesystem::path& launcher_path() {
  static const std::filesystem::path path = find_launcher();
  return path;
}

ProcessResult run_process(const std::filesystem::path& program, const ProcessOptions& options) {
  ProcessResult result;
  if (const int signal = termination_signal(); signal != 0) {
    result.interrupted = true;
    result.start_error = not_started_reason(signal);
    return result;
  }
  WatchedGroup watched;
  if (!watched.reserved()) {
    result.start_error = "cannot start " + program.string() + ": more than " +
                         std::to_string(WatchedGroup::capacity) + " programs running at once";
    return result;
  }
  std::optional<Streams> streams = make_streams(options);
  if (!streams) {
    result.start_error = "cannot create pipes: " + error_text(errno);
    return result;
  }
  // Writes to a closed pipe must fail in the runner, not kill it.
  std::signal(SIGPIPE, SIG_IGN);

  const auto start = Clock::now();
  const auto [pid, spawn_error] = spawn_launcher(program, options, *streams);
  if (spawn_error != 0) {
    result.start_error = "cannot start " + launcher_path().string() + ": " + error_text(spawn_error);
    return result;
  }
  LaunchedGroup group(pid, watched);
  if (!group.pidfd().is_open()) {
    result.start_error = "cannot watch " + program.string() + ": " + error_text(group.pidfd_error());
    return result;
  }
  streams->close_child_ends();
  result.started = true;
  wait_for(group, *streams, program.string(), options, start, result);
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

} // namespace loopwalk
