// What every matrix program does at the limits of its input and output: one
// table of cases, each run against each program as a test of its own.
#include "driver/programs/catalog.hpp"
#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using testing_support::Feed;

// One input and what it must give: the record of `order` with status 0, or,
// without an order, a refusal whose diagnostic holds `mentions`.
struct Case {
  const char* name;
  Feed feed;
  std::optional<std::int32_t> order;
  std::string mentions;
};

Case writes(const char* name, Feed feed, std::int32_t order) {
  return {name, std::move(feed), order, {}};
}

Case refuses(const char* name, Feed feed, std::string mentions) {
  return {name, std::move(feed), std::nullopt, std::move(mentions)};
}

// The table, written once; only the capacity rows depend on the program.
std::vector<Case> cases_for(const loopwalk::ProgramInfo& program) {
  const std::string capacity = std::to_string(program.capacity);
  const std::string not_an_integer = "not an integer";
  const std::string does_not_fit = "does not fit";
  const std::string above_capacity = "capacity " + capacity;
  const std::string cannot_write = "cannot write";
  return {
      // Where the order stands and what ends it.
      writes("MillionBlanksBeforeTheOrder", {std::string(1'000'000, ' ') + "7"}, 7),
      writes("HundredLeadingZeros", {std::string(100, '0') + "7"}, 7),
      writes("PlusSign", {"+7"}, 7),
      writes("EndedByComma", {"7,"}, 7),
      writes("EndedBySlash", {"7/"}, 7),
      writes("EndedByTab", {"7\t"}, 7),
      // Orders below one give the zero record.
      writes("Zero", {"0"}, 0),
      writes("MinusFour", {"-4"}, -4),
      writes("MinusFiveAndLineEnd", {"-5\n"}, -5),
      writes("Int32Minimum", {"-2147483648"}, 0),
      // The capacity, and orders above it.
      writes("Capacity", {capacity}, program.capacity),
      refuses("CapacityPlusOne", {std::to_string(program.capacity + 1)}, above_capacity),
      refuses("Int32Maximum", {"2147483647"}, above_capacity),
      // Input that holds no order.
      refuses("StandardInputClosed", {.source = loopwalk::InputSource::closed},
              "cannot read standard input"),
      refuses("StandardInputEmpty", {""}, "holds no order"),
      refuses("OnlyBlanksAndLineEnd", {"  \n"}, "holds no order"),
      refuses("Letters", {"abc"}, not_an_integer),
      refuses("LetterAfterDigit", {"3x"}, not_an_integer),
      refuses("ThreeAndAHalf", {"3.5"}, not_an_integer),
      refuses("TwoAndAHalf", {"2.5"}, not_an_integer),
      refuses("Exponent", {"1e3"}, not_an_integer),
      refuses("HexadecimalPrefix", {"0x10"}, not_an_integer),
      refuses("DoubleMinus", {"--7"}, not_an_integer),
      refuses("TrailingMinus", {"7-"}, not_an_integer),
      refuses("SignAlone", {"+"}, not_an_integer),
      refuses("Int32MaximumPlusOne", {"2147483648"}, does_not_fit),
      refuses("Int32MinimumMinusOne", {"-2147483649"}, does_not_fit),
      // A record that cannot be written.
      refuses("StandardOutputFull",
              {.input = "2", .sink = loopwalk::OutputSink::file, .output_file = "/dev/full"},
              cannot_write),
      refuses("StandardOutputClosedPipe", {.input = "2", .sink = loopwalk::OutputSink::closed_pipe},
              cannot_write),
      refuses("FileSizeLimitReached",
              {.input = "2", .limit = testing_support::Limit::file_size, .limit_bytes = 0},
              "File too large"),
  };
}

struct Row {
  const loopwalk::ProgramInfo* program; // from the suite's catalog: name, capacity, oracle
  Case input;
};

// Failure messages name the row; the inputs themselves can be long.
void PrintTo(const Row& row, std::ostream* out) {
  *out << row.program->name << ", " << row.input.name;
}

std::vector<Row> every_program_on_every_case() {
  std::vector<Row> rows;
  for (const loopwalk::ProgramInfo& program : loopwalk::all_programs()) {
    if (!program.reads_order()) {
      continue; // ratiosum has a table of its own
    }
    for (Case& input : cases_for(program)) {
      rows.push_back({&program, std::move(input)});
    }
  }
  return rows;
}

class MatrixProgramFault : public ::testing::TestWithParam<Row> {};

TEST_P(MatrixProgramFault, EndsAsDocumented) {
  const auto& [program, input] = GetParam();
  const loopwalk::ProcessResult run = testing_support::run_program(program->name, input.feed);
  if (input.order) {
    testing_support::expect_record(run, program->name, program->record(*input.order));
  } else {
    testing_support::expect_refused(run, program->name, input.mentions);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, MatrixProgramFault,
                         ::testing::ValuesIn(every_program_on_every_case()),
                         [](const auto& row) {
                           return testing_support::test_name_of(row.param.program->name) + '_' +
                                  row.param.input.name;
                         });

} // namespace
