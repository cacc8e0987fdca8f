// Text taken from a program or a file, made safe to show: on a terminal, in
// a table, in a results file. Each kind of output has one safe form here,
// and every writer of that kind uses it: whatever the text holds (line
// ends, quotes, control bytes, invisible or direction-changing characters,
// bytes that are not UTF-8), it reaches the output as data, never as code
// or markup, and leaves the output well-formed.
#pragma once

#include <cstddef>
#include <span>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace loopwalk {

// Printable ASCII kept as it is; backslash, double quote, line feed, tab and
// carriage return as \\, \", \n, \t and \r; every other byte as \xNN. The
// result holds no control character and is valid UTF-8.
std::string escaped(std::string_view text);

// For a terminal, a diagnostic or a comment line: every control byte, line
// ends included, and every byte that is not UTF-8 as \xNN, the C1 controls
// and the invisible or direction-changing characters (U+202E and the like)
// as \uXXXX, and the rest as it is: one line that cannot steer a terminal
// or hide what it says, whatever paths or names it holds, and unchanged
// where they were escaped already.
std::string one_safe_line(std::string_view text);

// A CSV field on one physical line: line ends written as \n and \r, the
// rest as one_safe_line writes it, and in double quotes when it holds a
// comma or a quote.
std::string csv_field(std::string_view text);

// Text for Markdown, a table cell or a line of a list: what one_safe_line
// escapes, escaped the same way, and a backslash before each character
// that Markdown reads as markup (emphasis, code, links, inline HTML,
// entities, the cell's pipe, and a list, quote or heading at its start).
std::string markdown_text(std::string_view text);

// Text for HTML, in an element or a quoted attribute: & < > " ' as
// entities, and what HTML forbids or what would hide or reorder the text
// (control bytes but tab and line feed, invisible or direction-changing
// characters, bytes that are not UTF-8) as U+FFFD.
std::string html_text(std::string_view text);

// Text for a gnuplot script, as one string in single quotes, where gnuplot
// reads no escape, no substitution and no line end: the quote written
// twice, and what one_safe_line escapes escaped the same way, so that the
// string ends where it is meant to, on its own line. "]]>" loses its ">"
// to \x3e, as gnuplot's SVG pictures hold their text as XML character data.
std::string gnuplot_string(std::string_view text);

// A word of a shell command as sh reads it back, whatever it holds: as it
// is when sh would neither split nor expand it, else in single quotes, each
// quote closed, escaped and opened again.
std::string shell_word(std::string_view word);

// Lines of text, each as gnuplot_string writes it, joined by gnuplot's
// line end: one string expression for a label of several lines.
std::string gnuplot_lines(std::initializer_list<std::string_view> lines);

// The pieces of the text between separators, empty ones included: "a,,b"
// gives "a", "", "b"; "" gives one empty piece.
std::vector<std::string_view> pieces_of(std::string_view text, char separator);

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
