// What every matrix program does at the limits of its input and output.
#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

using testing_support::expect_record;
using testing_support::expect_refused;
using testing_support::run_program;

struct Program {
  const char* name;
  int capacity;
  const char* zero_record; // the record for n < 1
};

std::ostream& operator<<(std::ostream& out, const Program& program) {
  return out << program.name;
}

const char* const real_zero = "  0.00000000D+00";
const char* const field_zero = "         0";
const char* const free_zero = "           0";

class MatrixProgram : public ::testing::TestWithParam<Program> {};

TEST_P(MatrixProgram, WritesTheZeroResultBelowOrderOne) {
  for (const char* input : {"0", "-4", "-5\n", "-2147483648"}) {
    expect_record(GetParam().name, input, GetParam().zero_record);
  }
}

TEST_P(MatrixProgram, RefusesUnreadableInput) {
  for (const char* input : {"", "  \n", "abc", "3x", "2.5", "2147483648", "-2147483649", "+"}) {
    SCOPED_TRACE(std::string("input \"") + input + '"');
    expect_refused(run_program(GetParam().name, input), GetParam().name);
  }
}

TEST_P(MatrixProgram, RefusesOrdersAboveItsCapacity) {
  for (const int n : {GetParam().capacity + 1, 2147483647}) {
    SCOPED_TRACE("order " + std::to_string(n));
    const auto run = run_program(GetParam().name, std::to_string(n));
    expect_refused(run, GetParam().name);
    EXPECT_NE(run.err.find("capacity"), std::string::npos) << run.err;
  }
}

TEST_P(MatrixProgram, FailsWhenTheRecordCannotBeWritten) {
  {
    SCOPED_TRACE("standard output is /dev/full");
    expect_refused(run_program(GetParam().name, "2", suite::OutputSink::file, "/dev/full"),
                   GetParam().name);
  }
  {
    SCOPED_TRACE("standard output is a closed pipe");
    expect_refused(run_program(GetParam().name, "2", suite::OutputSink::closed_pipe),
                   GetParam().name);
  }
}

INSTANTIATE_TEST_SUITE_P(
    All, MatrixProgram,
    ::testing::Values(Program{"real-direct", 500, real_zero},
                      Program{"maskreal-flipped", 500, real_zero},
                      Program{"maskreal-direct", 500, real_zero},
                      Program{"charmatch-flipped", 2000, field_zero},
                      Program{"charmatch-sweep", 2000, field_zero},
                      Program{"charmatch-direct", 2000, field_zero},
                      Program{"boolprod-direct", 500, free_zero},
                      Program{"boolprod-flipped", 500, free_zero},
                      Program{"boolprod-sweep", 500, free_zero},
                      Program{"boolprod-wide", 500, free_zero}),
    [](const auto& program) {
      std::string name = program.param.name;
      std::erase(name, '-');
      return name;
    });

} // namespace
