// The runner's side of a run's pipes, in one poll loop: it feeds the input,
// keeps the head of each output stream and counts the rest, and reads the
// launcher's records.
#pragma once

#include "driver/process/child.hpp"
#include "driver/process/launch_protocol.hpp"
#include "driver/process/pipes.hpp"
#include "driver/process/termination.hpp"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

namespace loopwalk {

using Clock = std::chrono::steady_clock;

inline timespec as_timespec(Clock::duration duration) {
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

} // namespace loopwalk
