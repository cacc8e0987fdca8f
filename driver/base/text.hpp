// Text taken from a program or a file, made safe to show: on a terminal, in
// a table, in a results file.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk {

// Printable ASCII kept as it is; backslash, double quote, line feed, tab and
// carriage return as \\, \", \n, \t and \r; every other byte as \xNN. The
// result holds no control character and is valid UTF-8.
std::string escaped(std::string_view text);

// The text with every control byte, line ends included, as \xNN and the
// rest as it is: one line that cannot steer a terminal, whatever paths or
// names it holds, and unchanged where they were escaped already.
std::string one_safe_line(std::string_view text);

// The escaped text in double quotes.
std::string quoted(std::string_view text);

// At most `limit` bytes of the text, with "... (N bytes)" after a cut,
// N being `total`, the size of the whole of which `text` is the start.
std::string bounded(std::string_view text, std::size_t limit, std::size_t total);

// The text up to its first line end.
std::string_view first_line(std::string_view text);

// A signal's number and glibc's description: "11 (Segmentation fault)".
std::string signal_text(int number);

// The text's lines wrapped at spaces to at most `width` columns where their
// words allow, each line indented by `indent` spaces and its own leading
// blanks; the continuations of an indented line (an item of a list) by two
// more, so that the item still stands out.
std::string wrapped(std::string_view text, std::size_t width, std::size_t indent);

// One line wrapped at spaces to at most `width` columns where its words
// allow, the continuations indented by two: a labelled line such as
// "Machine: ..." that reads as one item.
std::string hanging(std::string_view line, std::size_t width);

// The bytes in base64 (RFC 4648, padded), as a data: URI holds them.
std::string base64_text(std::string_view bytes);

// The columns of the terminal on that file descriptor, or 80 when it is not
// one.
std::size_t terminal_columns(int descriptor);

// Text between two `quote` characters, each `quote` inside written twice:
// how CSV fields and gnuplot strings are quoted.
std::string doubling_quotes(std::string_view text, char quote);

// A column of a table printed as text: its heading, and whether its cells
// line up on the right, as numbers do.
struct TextColumn {
  std::string_view heading;
  bool right_aligned = false;
};

// The headings, then each row, one a line: every column as wide as its
// widest cell, the columns two spaces apart, the last one unpadded. A cell
// is measured in characters, not bytes, so escaped and UTF-8 text lines up.
std::string aligned_table(std::span<const TextColumn> columns, const std::vector<std::vector<std::string>>& rows);

} // namespace loopwalk
