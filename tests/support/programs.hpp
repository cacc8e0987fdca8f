// Running the suite's built programs as black boxes from a test.
#pragma once

#include "driver/process/process.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace testing_support {

inline std::filesystem::path program_path(std::string_view name) {
  return std::filesystem::path(LOOPWALK_BIN_DIR) / name;
}

// The program as the simulator counts it: the same sources built for a
// level valgrind decodes, where this build's own target has AVX-512.
inline std::filesystem::path simulated_program_path(std::string_view name) {
  return std::filesystem::path(LOOPWALK_SIMULATED_BIN_DIR) / name;
}

// The program as built for the named level whose counts are recorded as
// figures: the same code whichever machine builds it.
inline std::filesystem::path figures_program_path(std::string_view name) {
  return std::filesystem::path(LOOPWALK_FIGURES_BIN_DIR) / name;
}

// A program's name as part of a test's name, which holds no hyphen.
inline std::string test_name_of(std::string_view program) {
  std::string name(program);
  std::erase(name, '-');
  return name;
}

// A resource limit the program runs under, set by the limited launcher.
enum class Limit {
  none,
  address_space, // its allocations fail past limit_bytes
  file_size,     // standard output is a regular file that cannot grow past limit_bytes
};

// What a program is given: its standard input, where its standard output
// goes, and the limit it runs under.
struct Feed {
  std::string input{};
  loopwalk::InputSource source = loopwalk::InputSource::text;
  loopwalk::OutputSink sink = loopwalk::OutputSink::capture;
  std::filesystem::path output_file{}; // for loopwalk::OutputSink::file
  Limit limit = Limit::none;
  std::size_t limit_bytes = 0;
};

// Runs the program on the feed and captures everything.
inline loopwalk::ProcessResult run_program(std::string_view name, const Feed& feed) {
  loopwalk::ProcessOptions options;
  options.input = feed.input;
  options.source = feed.source;
  options.sink = feed.sink;
  options.output_file = feed.output_file;
  options.timeout = std::chrono::minutes(5);
  if (feed.limit == Limit::none) {
    return loopwalk::run_process(program_path(name), options);
  }
  options.arguments = {feed.limit == Limit::address_space ? "address-space" : "file-size",
                       std::to_string(feed.limit_bytes), program_path(name).string()};
  return loopwalk::run_process(LOOPWALK_LIMITED_LAUNCHER, options);
}

// Runs the built driver with these arguments, and these variables added to
// its environment, and captures everything.
inline loopwalk::ProcessResult run_driver(std::vector<std::string> arguments,
                                          std::vector<std::string> environment = {}) {
  loopwalk::ProcessOptions options;
  options.arguments = std::move(arguments);
  options.environment = std::move(environment);
  options.timeout = std::chrono::minutes(5);
  return loopwalk::run_process(program_path("loopwalk"), options);
}

// How the run ended, for failure messages.
inline std::string describe_end(const loopwalk::ProcessResult& run) {
  if (run.timed_out) {
    return "killed after running past its time limit";
  }
  if (!run.exited) {
    return "ended by signal " + std::to_string(run.signal);
  }
  return "ended with status " + std::to_string(run.exit_status);
}

// Nothing ends with status 0 without its full record: status 0 comes with
// exactly the record and a line end on standard output and nothing on
// standard error; any other end leaves standard output empty.
inline void expect_all_or_nothing(const loopwalk::ProcessResult& run, std::string_view name,
                                  std::string_view record) {
  if (run.exited && run.exit_status == 0) {
    EXPECT_EQ(run.out, std::string(record) + "\n") << name << " ended with status 0";
    EXPECT_EQ(run.err, "") << name << " ended with status 0";
  } else {
    EXPECT_EQ(run.out, "") << name << ' ' << describe_end(run);
  }
}

// The program wrote exactly `record` and a line end, nothing on standard
// error, and ended with status 0.
inline void expect_record(const loopwalk::ProcessResult& run, std::string_view name,
                          std::string_view record) {
  ASSERT_TRUE(run.started) << run.start_error;
  expect_all_or_nothing(run, name, record);
  EXPECT_TRUE(run.exited && run.exit_status == 0)
      << name << ' ' << describe_end(run) << ", said: " << run.err;
}

// Runs the program on `input` and expects the record, as above.
inline void expect_record(std::string_view name, std::string input, std::string_view record) {
  SCOPED_TRACE(std::string(name) + " on input \"" + input + '"');
  expect_record(run_program(name, Feed{std::move(input)}), name, record);
}

// The program refused: nothing on standard output, a single diagnostic line on
// standard error that names the program (and holds `mentions`), and a non-zero
// exit status, not a death by signal.
inline void expect_refused(const loopwalk::ProcessResult& run, std::string_view name,
                           std::string_view mentions = {}) {
  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_EQ(run.out, "") << name << ' ' << describe_end(run);
  EXPECT_TRUE(run.err.starts_with(std::string(name) + ": ")) << name << " said: " << run.err;
  EXPECT_TRUE(run.err.ends_with("\n")) << name << " said: " << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << name << " said: " << run.err;
  EXPECT_TRUE(run.err.find(mentions) != std::string::npos)
      << name << " said: " << run.err << "which does not hold \"" << mentions << '"';
  EXPECT_TRUE(run.exited && run.exit_status != 0) << name << ' ' << describe_end(run);
}

} // namespace testing_support
