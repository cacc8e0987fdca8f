// Text laid out for a terminal, and the safe form of outside text for each
// kind of output: what each form keeps, what it escapes and how.
#include "driver/base/text.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The heading counts towards a column's width, and two spaces part the columns. The last column
// gets no padding, so no line ends in blanks.
TEST(AlignedTable, EachColumnIsAsWideAsItsWidestCell) {
  // The true sets a column flush right, so 31 and 7 end under the last letter of rows; the others
  // are flush left.
  constexpr std::array<loopwalk::TextColumn, 3> columns{{{"target"}, {"rows", true}, {"machine"}}};
  struct Case {
    const char* what;
    std::vector<std::vector<std::string>> rows;
    std::string table;
  };
  // In the last case the accented word is 3 characters in 5 bytes. It takes 3 spaces to fill the 6
  // of target, 2 between the columns and 3 before the right-set 1: eight in all. A width counted
  // in bytes would give six.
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

using namespace std::string_literals;

struct Case {
  std::string text;
  // Control characters and bytes that are not UTF-8 become \x and two hex digits. A backslash of
  // the text stays single, so the form is for reading and cannot be turned back with certainty.
  std::string line;     // one_safe_line
  // Line ends become the two characters \n or \r, so they alone call for no quotes; a comma or a
  // quote does, and a quote inside is doubled.
  std::string csv;      // csv_field
  // Marks are escaped where Markdown could act on them: the underscores inside l1d_read_misses
  // stay bare, the one that opens _e_ does not, and the point in "12. item" is escaped but not
  // those in 12.2.0.
  std::string markdown; // markdown_text
  // Each byte that is not UTF-8 becomes its own U+FFFD, so the nine bad bytes around the slash
  // give nine. A newline is kept, a carriage return is not.
  std::string html;     // html_text
  // Single-quoted, with a quote inside doubled. In these cases > turns into \x3e just after ]],
  // the sequence that ends a CDATA section in XML.
  std::string gnuplot;  // gnuplot_string
};

TEST(SafeText, EachFormShowsEveryTextAsDataInItsOwnWay) {
  // Literals are split after a hex escape when a hex digit follows, as between \x9f and e:
  // unsplit, the e would join the escape. The s suffix keeps the zero byte, where a plain literal
  // would end at it.
  const Case cases[] = {
      {"plain text", "plain text", "plain text", "plain text", "plain text", "'plain text'"},
      {"", "", "", "", "", "''"},
      {"gr\xc3\xb6\xc3\x9f" "e", "gr\xc3\xb6\xc3\x9f" "e", "gr\xc3\xb6\xc3\x9f" "e", "gr\xc3\xb6\xc3\x9f" "e",
       "gr\xc3\xb6\xc3\x9f" "e", "'gr\xc3\xb6\xc3\x9f" "e'"},
      {"-O3 -DNDEBUG, and more", "-O3 -DNDEBUG, and more", "\"-O3 -DNDEBUG, and more\"", "-O3 -DNDEBUG, and more",
       "-O3 -DNDEBUG, and more", "'-O3 -DNDEBUG, and more'"},
      {R"(it's "so")", R"(it's "so")", R"("it's ""so""")", R"(it's "so")", "it&#39;s &quot;so&quot;", R"('it''s "so"')"},
      {"a\\\n\" 0); system('x') #", R"(a\\x0a" 0); system('x') #)", R"("a\\n"" 0); system('x') #")",
       R"(a\\\n" 0); system('x') #)", "a\\\n&quot; 0); system(&#39;x&#39;) #", R"('a\\x0a" 0); system(''x'') #')"},
      {"two\nlines\r\n", R"(two\x0alines\x0d\x0a)", R"(two\nlines\r\n)", R"(two\nlines\x0d\n)", "two\nlines\uFFFD\n",
       R"('two\x0alines\x0d\x0a')"},
      {"abc-]]>x&y<z", "abc-]]>x&y<z", "abc-]]>x&y<z", R"(abc-\]\]\>x\&y\<z)", "abc-]]&gt;x&amp;y&lt;z",
       R"('abc-]]\x3ex&y<z')"},
      {"</script>", "</script>", "</script>", R"(\</script\>)", "&lt;/script&gt;", "'</script>'"},
      {"\x1b[2J\x07", R"(\x1b[2J\x07)", R"(\x1b[2J\x07)", R"(\x1b\[2J\x07)", "\uFFFD[2J\uFFFD", R"('\x1b[2J\x07')"},
      {"a\0b"s, R"(a\x00b)", R"(a\x00b)", R"(a\x00b)", "a\uFFFDb", R"('a\x00b')"},
      // NOLINTNEXTLINE(misc-misleading-bidirectional): the case is that character
      {"ab\xe2\x80\xae" "cd\xc2\x85", R"(ab\u202ecd\u0085)", R"(ab\u202ecd\u0085)", R"(ab\u202ecd\u0085)", "ab\uFFFDcd\uFFFD",
       R"('ab\u202ecd\u0085')"},
      // Bytes that are not UTF-8: a stray continuation, an overlong "/", a
      // surrogate and a sequence cut short by the end.
      {"\xff\x80/\xc0\xaf\xed\xa0\x80\xe2\x80", R"(\xff\x80/\xc0\xaf\xed\xa0\x80\xe2\x80)",
       R"(\xff\x80/\xc0\xaf\xed\xa0\x80\xe2\x80)", R"(\xff\x80/\xc0\xaf\xed\xa0\x80\xe2\x80)",
       "\uFFFD\uFFFD/\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", R"('\xff\x80/\xc0\xaf\xed\xa0\x80\xe2\x80')"},
      {"a|b\\c *d* _e_ `f` [g](h) ~i~", "a|b\\c *d* _e_ `f` [g](h) ~i~", "a|b\\c *d* _e_ `f` [g](h) ~i~",
       R"(a\|b\\c \*d\* \_e_ \`f\` \[g\](h) \~i\~)", "a|b\\c *d* _e_ `f` [g](h) ~i~", "'a|b\\c *d* _e_ `f` [g](h) ~i~'"},
      {"l1d_read_misses", "l1d_read_misses", "l1d_read_misses", "l1d_read_misses", "l1d_read_misses",
       "'l1d_read_misses'"},
      // What starts a heading, a list item or a quote at the start of a line.
      {"# h", "# h", "# h", R"(\# h)", "# h", "'# h'"},
      {"12. item", "12. item", "12. item", R"(12\. item)", "12. item", "'12. item'"},
      {"- item", "- item", "- item", R"(\- item)", "- item", "'- item'"},
      {"---", "---", "---", R"(\---)", "---", "'---'"},
      {"12.2.0", "12.2.0", "12.2.0", "12.2.0", "12.2.0", "'12.2.0'"},
      {"> q + r", "> q + r", "> q + r", R"(\> q + r)", "&gt; q + r", "'> q + r'"},
  };
  for (const Case& one : cases) {
    EXPECT_EQ(loopwalk::one_safe_line(one.text), one.line) << one.text;
    EXPECT_EQ(loopwalk::csv_field(one.text), one.csv) << one.text;
    EXPECT_EQ(loopwalk::markdown_text(one.text), one.markdown) << one.text;
    EXPECT_EQ(loopwalk::html_text(one.text), one.html) << one.text;
    EXPECT_EQ(loopwalk::gnuplot_string(one.text), one.gnuplot) << one.text;
  }
}

TEST(SafeText, AShellWordIsQuotedUnlessShWouldReadItAsItIs) {
  EXPECT_EQ(loopwalk::shell_word("/opt/bin/real-direct"), "/opt/bin/real-direct");
  EXPECT_EQ(loopwalk::shell_word(""), "''");
  EXPECT_EQ(loopwalk::shell_word("a b$(x)`y`"), "'a b$(x)`y`'");
  // Nothing can be escaped between single quotes, so the word closes them, adds an escaped quote
  // and opens them again.
  EXPECT_EQ(loopwalk::shell_word("it's"), R"('it'\''s')");
}

TEST(SafeText, GnuplotLinesJoinsItsLinesWithGnuplotsOwnLineEnd) {
  // The dot is gnuplot's concatenation. The joining \n stands in double quotes, where gnuplot
  // reads it as a newline; the newline inside the second text is data and becomes \x0a.
  EXPECT_EQ(loopwalk::gnuplot_lines({"a'b", "c\nd"}), R"('a''b'."\n".'c\x0ad')");
  EXPECT_EQ(loopwalk::gnuplot_lines({"only"}), "'only'");
  EXPECT_EQ(loopwalk::gnuplot_lines({}), "''");
}

} // namespace
