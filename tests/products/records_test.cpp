// The records of every program: one table of known records, each checked
// against the suite's oracle in-process and against the built program as a
// process, and a sweep of orders over which every program must write what the
// oracle gives.
#include "driver/programs/catalog.hpp"
#include "frame/io.hpp"
#include "support/programs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace {

// What a program, or every program of a family, writes at order n. The
// character and the truth-value families each form one product in several
// orders of work, so all their programs write the same record.
struct Known {
  std::string_view programs; // a program's or a family's name
  std::int32_t n;
  std::string record;
};

std::vector<Known> known_records() {
  const auto truth_count = frame::free_form_integer;
  return {
      {"real-direct", 0, "  0.00000000D+00"},
      {"real-direct", -4, "  0.00000000D+00"},
      {"real-direct", 1, "  0.25000000D+00"},
      {"real-direct", 2, "  0.34000000D+02"},
      {"real-direct", 3, "  0.56475000D+03"},
      {"real-direct", 4, "  0.41760000D+04"},
      {"real-direct", 5, "  0.19781250D+05"},
      {"real-direct", 9, "  0.12006022D+07"},  // 1,200,602.25: a tie, to even
      {"real-direct", 10, "  0.25082500D+07"},
      {"real-direct", 11, "  0.48851028D+07"}, // 4,885,102.75: a tie, up to even
      {"real-direct", 30, "  0.54695228D+10"}, // 5,469,522,750: a tie, to even
      {"real-direct", 100, "  0.25000833D+14"},
      {"real-direct", 190, "  0.22347000D+16"}, // 2,234,699,981,086,750: a carry
      {"real-direct", 499, "  0.19259473D+19"},
      {"real-direct", 500, "  0.19531276D+19"},

      // Exact ties at the eighth digit, rounded to even: 11,471,548.5 (n = 47)
      // and 185,534,635 (n = 82).
      {"maskreal-flipped", 0, "  0.00000000D+00"},
      {"maskreal-flipped", -4, "  0.00000000D+00"},
      {"maskreal-flipped", 1, "  0.50000000D+00"},
      {"maskreal-flipped", 2, "  0.30000000D+01"},
      {"maskreal-flipped", 3, "  0.10500000D+02"},
      {"maskreal-flipped", 4, "  0.60000000D+02"},
      {"maskreal-flipped", 5, "  0.18750000D+03"},
      {"maskreal-flipped", 7, "  0.83650000D+03"},
      // A mask read along the rows instead of down the columns gives 4550.
      {"maskreal-flipped", 10, "  0.50000000D+04"},
      {"maskreal-flipped", 11, "  0.86515000D+04"},
      {"maskreal-flipped", 16, "  0.53200000D+05"},
      {"maskreal-flipped", 20, "  0.16000000D+06"}, // n^5 / 20 for multiples of 10
      {"maskreal-flipped", 47, "  0.11471548D+08"},
      {"maskreal-flipped", 82, "  0.18553464D+09"},
      {"maskreal-flipped", 85, "  0.22200619D+09"},
      {"maskreal-flipped", 99, "  0.47593166D+09"},
      {"maskreal-flipped", 100, "  0.50000000D+09"},
      {"maskreal-flipped", 290, "  0.10255574D+12"},
      {"maskreal-flipped", 450, "  0.92264062D+12"},
      {"maskreal-flipped", 499, "  0.15469933D+13"},
      {"maskreal-flipped", 500, "  0.15625000D+13"},

      // Exact ties at the eighth digit, rounded to even: 1,109,109,750
      // (n = 85), 2,377,232,550 (n = 99) and 512,778,725,000 (n = 290).
      {"maskreal-direct", 0, "  0.00000000D+00"},
      {"maskreal-direct", -4, "  0.00000000D+00"},
      {"maskreal-direct", 1, "  0.00000000D+00"},
      {"maskreal-direct", 2, "  0.80000000D+01"},
      {"maskreal-direct", 3, "  0.54000000D+02"},
      {"maskreal-direct", 4, "  0.25600000D+03"},
      {"maskreal-direct", 5, "  0.75000000D+03"},
      {"maskreal-direct", 7, "  0.41160000D+04"},
      {"maskreal-direct", 10, "  0.25000000D+05"},
      {"maskreal-direct", 11, "  0.39930000D+05"},
      {"maskreal-direct", 16, "  0.26214400D+06"},
      {"maskreal-direct", 47, "  0.57310296D+08"},
      {"maskreal-direct", 82, "  0.92684961D+09"},
      {"maskreal-direct", 85, "  0.11091098D+10"},
      {"maskreal-direct", 99, "  0.23772326D+10"},
      {"maskreal-direct", 100, "  0.25000000D+10"},
      {"maskreal-direct", 290, "  0.51277872D+12"},
      {"maskreal-direct", 450, "  0.46132031D+13"},
      {"maskreal-direct", 499, "  0.77346558D+13"},
      {"maskreal-direct", 500, "  0.78125000D+13"},

      {"char", 0, "         0"},
      {"char", -4, "         0"},
      {"char", 1, "         1"}, // the single pair a, a
      {"char", 2, "         2"},
      {"char", 3, "         3"}, // up to n = 10 only the diagonal is true
      {"char", 7, "         7"},
      {"char", 10, "        10"},
      {"char", 11, "       121"}, // every row is the whole alphabet
      {"char", 12, "        14"}, // rows 1 and 12 are equal as well
      {"char", 13, "        17"},
      {"char", 22, "       484"},
      {"char", 23, "        49"},
      {"char", 33, "      1089"},
      {"char", 45, "       185"},
      {"char", 100, "       910"},
      {"char", 2000, "    363638"}, // the capacity

      {"bool", 0, truth_count(0)},
      {"bool", -4, truth_count(0)},
      {"bool", 1, truth_count(0)},
      {"bool", 2, truth_count(2)},
      {"bool", 3, truth_count(4)},
      {"bool", 4, truth_count(6)},
      {"bool", 5, truth_count(11)},
      {"bool", 6, truth_count(36)},
      {"bool", 7, truth_count(25)},
      {"bool", 8, truth_count(22)},
      {"bool", 9, truth_count(41)},
      {"bool", 10, truth_count(34)},
      {"bool", 11, truth_count(61)},
      {"bool", 12, truth_count(144)},
      {"bool", 13, truth_count(85)},
      {"bool", 14, truth_count(66)},
      {"bool", 30, truth_count(900)},
      {"bool", 60, truth_count(3600)},
      // A multiple of 6: every row of x is alike and holds a true element, so
      // every element of the product is true.
      {"bool", 498, truth_count(498 * 498)},
      {"bool", 499, truth_count(124501)},
      {"bool", 500, truth_count(83334)},

      {"ratiosum", 0, "result: 702.847938"}, // it reads no order
  };
}

// A known record of one program.
struct Row {
  const loopwalk::ProgramInfo* program;
  std::int32_t n;
  std::string record;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.program->name << " n = " << row.n; }

std::vector<Row> known_rows() {
  std::vector<Row> rows;
  for (const Known& known : known_records()) {
    const auto selected = loopwalk::select_programs({std::string(known.programs)});
    if (std::holds_alternative<std::string>(selected)) {
      throw std::invalid_argument("the table names " + std::string(known.programs) +
                                  ", which is no program or family");
    }
    for (const loopwalk::ProgramInfo* program : std::get<0>(selected)) {
      rows.push_back({program, known.n, known.record});
    }
  }
  return rows;
}

class KnownRecord : public ::testing::TestWithParam<Row> {};

TEST_P(KnownRecord, IsTheOraclesRecord) {
  const auto& [program, n, record] = GetParam();
  EXPECT_EQ(program->record(n), record);
  EXPECT_EQ(loopwalk::expected_output(*program, n), record + "\n");
}

TEST_P(KnownRecord, IsWhatTheProgramWrites) {
  const auto& [program, n, record] = GetParam();
  testing_support::expect_record(program->name, std::to_string(n) + "\n", record);
}

INSTANTIATE_TEST_SUITE_P(Table, KnownRecord, ::testing::ValuesIn(known_rows()),
                         [](const auto& row) {
                           const std::int32_t n = row.param.n;
                           return testing_support::test_name_of(row.param.program->name) +
                                  (n < 0 ? "_nminus" : "_n") + std::to_string(n < 0 ? -n : n);
                         });

// The records' layouts by the format text the programs register: the real
// form of eight digits, the integer field, the free-form integer and the
// line of ratiosum.
struct Layout {
  std::string_view format;
  std::size_t width; // 0 for a record of any width
  const char* pattern;
};

constexpr Layout layouts[] = {
    {"(D16.8)", 16, " *-?0\\.[0-9]{8}D[+-][0-9]{2}"},
    {"(d16.8)", 16, " *-?0\\.[0-9]{8}D[+-][0-9]{2}"},
    {"(i10)", 10, " *-?[0-9]+"},
    {"free form", 12, " +-?[0-9]+"},
    {"result: %f", 0, "result: -?[0-9]+\\.[0-9]{6}"},
};

TEST(KnownRecords, HaveTheLayoutOfTheirProgramsRegisteredFormat) {
  for (const auto& [program, n, record] : known_rows()) {
    SCOPED_TRACE(std::string(program->name) + " n = " + std::to_string(n));
    const auto* layout = std::ranges::find(layouts, program->record_format, &Layout::format);
    ASSERT_NE(layout, std::end(layouts)) << "no layout known for " << program->record_format;
    EXPECT_TRUE(std::regex_match(record, std::regex(layout->pattern)))
        << '"' << record << "\" is not of the form " << program->record_format;
    if (layout->width != 0) {
      EXPECT_EQ(record.size(), layout->width) << '"' << record << '"';
    }
  }
}

// Every order up to 120, where the patterns of the fills (periods 6, 10 and
// 11) all repeat several times; every 7th order to 190, up to which the real
// totals are reached without a rounded addition; and every 13th to 500. The
// capacity itself is a row of the fault table (limits_test.cpp). A program
// that reads no order runs once.
std::vector<std::int32_t> sweep_orders(const loopwalk::ProgramInfo& program) {
  if (!program.reads_order()) {
    return {0};
  }
  std::vector<std::int32_t> orders;
  for (std::int32_t n = 1; n <= std::min(program.capacity, 500); ++n) {
    if (n <= 120 || (n <= 190 && n % 7 == 1) || n % 13 == 6) {
      orders.push_back(n);
    }
  }
  return orders;
}

class EveryProgram : public ::testing::TestWithParam<std::string_view> {};

TEST_P(EveryProgram, WritesTheOraclesRecordOverASweepOfOrders) {
  const loopwalk::ProgramInfo& program = *loopwalk::find_program(GetParam());
  for (const std::int32_t n : sweep_orders(program)) {
    SCOPED_TRACE("n = " + std::to_string(n));
    testing_support::expect_record(program.name, std::to_string(n), program.record(n));
  }
}

std::vector<std::string_view> every_program() {
  std::vector<std::string_view> names;
  for (const loopwalk::ProgramInfo& program : loopwalk::all_programs()) {
    names.push_back(program.name);
  }
  return names;
}

INSTANTIATE_TEST_SUITE_P(Sweep, EveryProgram, ::testing::ValuesIn(every_program()),
                         [](const auto& name) { return testing_support::test_name_of(name.param); });

} // namespace
