// Text laid out for a terminal: tables whose columns line up.
#include "driver/base/text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

TEST(AlignedTable, EachColumnIsAsWideAsItsWidestCell) {
  constexpr std::array<loopwalk::TextColumn, 3> columns{{{"target"}, {"rows", true}, {"machine"}}};
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> rows;
    std::string table;
  };
  const Case cases[] = {
      {"no rows: the headings alone", {}, "target  rows  machine\n"},
      {"a cell longer than its heading",
       {{"native (znver4), the level this build was compiled for", "31", "bench-1"}, {"x86-64", "7", "b"}},
       "target                                                  rows  machine\n"
       "native (znver4), the level this build was compiled for    31  bench-1\n"
       "x86-64                                                     7  b\n"},
      {"characters, not bytes", {{"\xc3\xa9t\xc3\xa9", "1", "h"}, {"abcd", "1000", "h"}},
       "target  rows  machine\n"
       "\xc3\xa9t\xc3\xa9        1  h\n"
       "abcd    1000  h\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(loopwalk::aligned_table(columns, c.rows), c.table) << c.what;
  }
}

} // namespace
