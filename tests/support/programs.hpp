// Running the suite's built programs as black boxes from a test.
#pragma once

#include "suite/process.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

inline std::filesystem::path program_path(std::string_view name) {
  return std::filesystem::path(LOOPWALK_BIN_DIR) / name;
}

// Runs the program with the given standard input and captures everything.
inline suite::ProcessResult run_program(std::string_view name, std::string input,
                                        suite::OutputSink sink = suite::OutputSink::capture,
                                        std::filesystem::path output_file = {}) {
  suite::ProcessOptions options;
  options.input = std::move(input);
  options.sink = sink;
  options.output_file = std::move(output_file);
  options.timeout = std::chrono::minutes(5);
  return suite::run_process(program_path(name), options);
}

} // namespace testing_support

#include <gtest/gtest.h>

namespace testing_support {

// The program wrote exactly `record` and a line end, nothing on standard
// error, and ended with status 0.
inline void expect_record(std::string_view name, std::string input, std::string_view record) {
  const suite::ProcessResult run = run_program(name, input);
  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_EQ(run.out, std::string(record) + "\n") << name << " on input \"" << input << '"';
  EXPECT_EQ(run.err, "") << name << " on input \"" << input << '"';
  EXPECT_TRUE(run.exited && run.exit_status == 0)
      << name << " ended with status " << run.exit_status << ", signal " << run.signal;
}

// The program refused: nothing on standard output, a single diagnostic line on
// standard error that names the program, and a non-zero exit status.
inline void expect_refused(const suite::ProcessResult& run, std::string_view name) {
  ASSERT_TRUE(run.started) << run.start_error;
  EXPECT_EQ(run.out, "") << name;
  EXPECT_TRUE(run.err.starts_with(std::string(name) + ": ")) << name << " said: " << run.err;
  EXPECT_TRUE(run.err.ends_with("\n")) << name << " said: " << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << name << " said: " << run.err;
  EXPECT_TRUE(run.exited && run.exit_status != 0)
      << name << " ended with status " << run.exit_status << ", signal " << run.signal;
}

} // namespace testing_support
