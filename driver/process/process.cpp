#include "driver/process/process.hpp"

#include "driver/build_config.hpp"
#include "driver/process/exchange.hpp"
#include "driver/process/launch_protocol.hpp"
#include "driver/process/pipes.hpp"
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

// How long output is still read after the program ended, for descendants
// that hold its pipes open; then they are ended.
constexpr auto straggler_grace = std::chrono::milliseconds(50);

std::string error_text(int error) { return std::generic_category().message(error); }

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
    if (!options.working_directory.empty()) {
      posix_spawn_file_actions_addchdir_np(&actions_, options.working_directory.c_str());
    }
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
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    environment.push_back(*entry);
  }
  for (const std::string& entry : options.environment) {
    environment.push_back(const_cast<char*>(entry.c_str()));
  }
  environment.push_back(nullptr);
  const FileActions actions(options, streams);
  const SpawnAttributes attributes;
  pid_t pid = 0;
  const int error = ::posix_spawn(&pid, launcher.c_str(), actions.get(), attributes.get(), argv.data(),
                                  environment.data());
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
  LaunchedGroup(pid_t launcher, WatchedGroup& watched)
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
    result.launch_failed = true;
    return result;
  }
  std::optional<Streams> streams = make_streams(options);
  if (!streams) {
    result.start_error = "cannot create pipes: " + error_text(errno);
    result.launch_failed = true;
    return result;
  }
  // Writes to a closed pipe must fail in the runner, not kill it.
  std::signal(SIGPIPE, SIG_IGN);

  const auto start = Clock::now();
  const auto [pid, spawn_error] = spawn_launcher(program, options, *streams);
  if (spawn_error != 0) {
    result.start_error = "cannot start " + launcher_path().string() + ": " + error_text(spawn_error);
    result.launch_failed = true;
    return result;
  }
  LaunchedGroup group(pid, watched);
  if (!group.pidfd().is_open()) {
    result.start_error = "cannot watch " + program.string() + ": " + error_text(group.pidfd_error());
    result.launch_failed = true;
    return result;
  }
  streams->close_child_ends();
  result.started = true;
  wait_for(group, *streams, program.string(), options, start, result);
  return result;
}

} // namespace loopwalk
