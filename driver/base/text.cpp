#include "driver/base/text.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fmt/format.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <utility>

namespace loopwalk {

namespace {

std::string byte_code(unsigned char byte) { return fmt::format("\\x{:02x}", byte); }

// What a character of outside text is to a writer.
enum class Character {
  printable, // shown as it is; ASCII from space to tilde, or any other valid UTF-8 character
  control,   // a C0 control or DEL: one byte
  hidden,    // a C1 control, or a character that is invisible or changes the direction of the text
  invalid,   // a byte that starts no valid UTF-8 sequence there
};

// The characters invisible or direction-changing in display, which can
// make a text read as something else (U+202E reverses what follows), and
// the two noncharacters XML forbids.
bool hidden(char32_t code) {
  return (code >= 0x80 && code <= 0x9f) || code == 0x061c || code == 0x180e || (code >= 0x200b && code <= 0x200f) ||
         (code >= 0x2028 && code <= 0x202e) || (code >= 0x2060 && code <= 0x2064) ||
         (code >= 0x2066 && code <= 0x206f) || code == 0xfeff || (code >= 0xfff9 && code <= 0xfffb) ||
         code == 0xfffe || code == 0xffff || (code >= 0xe0000 && code <= 0xe007f);
}

// The length of the valid UTF-8 sequence at the start of `text`, and its
// character; 0 when none starts there (a stray, overlong or truncated one,
// a surrogate, or past U+10FFFF).
std::pair<std::size_t, char32_t> utf8_sequence(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const std::size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                             : lead >= 0xe0 && lead <= 0xef ? 3
                             : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                            : 0;
  if (length == 0 || text.size() < length) {
    return {0, 0};
  }
  char32_t code = lead & (0x7fU >> length);
  for (std::size_t at = 1; at < length; ++at) {
    const auto next = static_cast<unsigned char>(text[at]);
    if ((next & 0xc0U) != 0x80) {
      return {0, 0};
    }
    code = (code << 6U) | (next & 0x3fU);
  }
  constexpr std::array<char32_t, 5> least{0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || (code >= 0xd800 && code <= 0xdfff) || code > 0x10ffff) {
    return {0, 0};
  }
  return {length, code};
}

// Calls `take(kind, bytes, code)` for each character of the text in order:
// its kind, its bytes and, for a valid one, its code point.
template <typename Take> void for_each_character(std::string_view text, Take take) {
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x80) {
      take(byte < 0x20 || byte == 0x7f ? Character::control : Character::printable, text.substr(at, 1), char32_t{byte});
      ++at;
      continue;
    }
    const auto [length, code] = utf8_sequence(text.substr(at));
    if (length == 0) {
      take(Character::invalid, text.substr(at, 1), char32_t{byte});
      ++at;
      continue;
    }
    take(hidden(code) ? Character::hidden : Character::printable, text.substr(at, length), code);
    at += length;
  }
}

// How one_safe_line shows a character that is not printable.
std::string visible_code(Character kind, char32_t code) {
  return kind == Character::hidden ? fmt::format("\\u{:04x}", static_cast<std::uint32_t>(code))
                                   : byte_code(static_cast<unsigned char>(code));
}

// Text between two `quote` characters, each `quote` inside written twice.
std::string doubling_quotes(std::string_view text, char quote) {
  std::string out(1, quote);
  for (const char c : text) {
    out += c;
    if (c == quote) {
      out += quote;
    }
  }
  return out + quote;
}

} // namespace

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
    case '\n': out += "\\n"; break;
    case '\t': out += "\\t"; break;
    case '\r': out += "\\r"; break;
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    default: {
      const auto byte = static_cast<unsigned char>(c);
      // Bytes from 0x80 up become codes as well, so an é in UTF-8 comes out as \xc3\xa9.
      if (byte < 0x20 || byte >= 0x7f) {
        out += byte_code(byte);
      } else {
        out += c;
      }
    }
    }
  }
  return out;
}

std::string one_safe_line(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_character(text, [&](Character kind, std::string_view bytes, char32_t code) {
    out += kind == Character::printable ? std::string(bytes) : visible_code(kind, code);
  });
  return out;
}

std::string csv_field(std::string_view text) {
  std::string field;
  field.reserve(text.size());
  for_each_character(text, [&](Character kind, std::string_view bytes, char32_t code) {
    if (kind == Character::printable) {
      field += bytes;
    } else {
      field += code == '\n' ? "\\n" : code == '\r' ? "\\r" : visible_code(kind, code);
    }
  });
  return field.find_first_of(",\"") == std::string::npos ? field : doubling_quotes(field, '"');
}

namespace {

// Where the text, standing at the start of a line, would begin a heading, a
// list item, a numbered one or a rule rather than a paragraph: the offset of
// the character a backslash must show as it is, or npos.
std::size_t block_marker(std::string_view text) {
  const auto marker_ends = [&](std::size_t at) { return at == text.size() || text[at] == ' ' || text[at] == '\t'; };
  if (text.starts_with('#') || ((text.starts_with('-') || text.starts_with('+')) &&
                                (marker_ends(1) || text.find_first_not_of("- ") == std::string_view::npos))) {
    return 0;
  }
  constexpr std::size_t longest_number = 9;
  const std::size_t digits = std::min(text.find_first_not_of("0123456789"), text.size());
  if (digits >= 1 && digits <= longest_number && digits < text.size() && (text[digits] == '.' || text[digits] == ')') &&
      marker_ends(digits + 1)) {
    return digits;
  }
  return std::string_view::npos;
}

} // namespace

std::string markdown_text(std::string_view text) {
  // Markup anywhere in a line: emphasis, code, links, inline HTML and
  // entities, strikethrough, a quote and the table's cell border.
  constexpr std::string_view markup = "\\`*[]<>&|~";
  const std::size_t marker = block_marker(text);
  std::string out;
  out.reserve(text.size());
  // An underscore after a letter or digit opens no emphasis (l1d_misses):
  // with every other one escaped, none can be opened.
  bool after_word = false;
  for_each_character(text, [&](Character kind, std::string_view bytes, char32_t code) {
    if (kind != Character::printable) {
      out += code == '\n' ? "\\n" : visible_code(kind, code);
      after_word = false;
      return;
    }
    const char first = bytes.front();
    if (markup.find(first) != std::string_view::npos || (first == '_' && !after_word) ||
        static_cast<std::size_t>(bytes.data() - text.data()) == marker) {
      out += '\\';
    }
    after_word = std::isalnum(static_cast<unsigned char>(first)) != 0 && bytes.size() == 1;
    out += bytes;
  });
  return out;
}

std::string html_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_character(text, [&](Character kind, std::string_view bytes, char32_t code) {
    switch (code) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': out += "&quot;"; return;
    case '\'': out += "&#39;"; return;
    default: break;
    }
    const bool kept = kind == Character::printable || (kind == Character::control && (code == '\t' || code == '\n'));
    out += kept ? std::string(bytes) : std::string("\uFFFD");
  });
  return out;
}

std::string gnuplot_string(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_character(text, [&](Character kind, std::string_view bytes, char32_t code) {
    if (kind != Character::printable) {
      out += visible_code(kind, code);
    } else if (code == '>' && out.ends_with("]]")) {
      out += byte_code('>');
    } else {
      out += bytes;
    }
  });
  return doubling_quotes(out, '\'');
}

std::string shell_word(std::string_view word) {
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+") ==
                           std::string_view::npos) {
    return std::string(word);
  }
  std::string out = "'";
  for (const char c : word) {
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return out + "'";
}

std::string gnuplot_lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (const std::string_view line : lines) {
    text += (text.empty() ? "" : R"(."\n".)") + gnuplot_string(line);
  }
  return text.empty() ? gnuplot_string("") : text;
}

std::vector<std::string_view> pieces_of(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    pieces.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) {
      return pieces;
    }
    start = end + 1;
  }
}

std::string quoted(std::string_view text) { return '"' + escaped(text) + '"'; }

std::string bounded(std::string_view text, std::size_t limit, std::size_t total) {
  // `text` may itself be just the kept start of something longer: 10 bytes with a limit of 20 and
  // a total of 500 still get "... (500 bytes)".
  if (text.size() <= limit && total <= text.size()) {
    return std::string(text);
  }
  return fmt::format("{}... ({} bytes)", text.substr(0, limit), total);
}

// Rows are checked on several threads at once, so this takes glibc's fixed
// description rather than strsignal's shared buffer.
std::string signal_text(int number) {
  const char* description = ::sigdescr_np(number);
  return std::to_string(number) +
         (description != nullptr ? " (" + std::string(description) + ")" : std::string{});
}

// Without a line end find() gives npos and the whole text is returned. The view points into the
// caller's storage.
std::string_view first_line(std::string_view text) { return text.substr(0, text.find('\n')); }

namespace {

// Continuation lines start `hang` columns right of the line's own lead.
void wrap_line(std::string& out, std::string_view line, std::size_t width, std::size_t indent, std::size_t hang) {
  // For an empty or blank line find_first_not_of() gives npos, which min() turns into the line's
  // size.
  const std::size_t lead = std::min(line.find_first_not_of(' '), line.size());
  if (lead == line.size()) {
    out += '\n';
    return;
  }
  const std::string first(indent + lead, ' ');
  const std::string continued(indent + lead + hang, ' ');
  std::string current = first;
  bool empty = true;
  for (std::size_t at = lead; at < line.size();) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    const std::string_view word = line.substr(at, end - at);
    if (!word.empty()) {
      // The 1 is the space before the word. `empty` skips the test for a line's first word, so a
      // word wider than `width` stands whole on its own line instead of being cut.
      if (!empty && current.size() + 1 + word.size() > width) {
        out += current + '\n';
        current = continued;
        empty = true;
      }
      current += (empty ? "" : " ") + std::string(word);
      empty = false;
    }
    at = end + 1;
  }
  out += current + '\n';
}

} // namespace

std::string wrapped(std::string_view text, std::size_t width, std::size_t indent) {
  std::string out;
  // With `<=` an empty text still gives one empty line, and "a\n" gives "a" and then an empty
  // line.
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    wrap_line(out, line, width, indent, line.starts_with(' ') ? 2 : 0);
    at = end + 1;
  }
  return out;
}

std::string hanging(std::string_view line, std::size_t width) {
  std::string out;
  wrap_line(out, line, width, 0, 2);
  return out;
}

std::size_t terminal_columns(int descriptor) {
  constexpr std::size_t usual_columns = 80;
  winsize size{};
  // A terminal may report 0 columns when its size isn't known, which counts as no answer here.
  if (::isatty(descriptor) == 1 && ::ioctl(descriptor, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
    return size.ws_col;
  }
  return usual_columns;
}

std::string base64_text(std::string_view bytes) {
  constexpr std::string_view digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t index = 0; index < 3; ++index) {
      group = group << 8U | (index < count ? static_cast<unsigned char>(bytes[at + index]) : 0U);
    }
    for (std::size_t index = 0; index < 4; ++index) {
      text += index <= count ? digits[group >> (18 - 6 * index) & 0x3fU] : '=';
    }
  }
  return text;
}

namespace {

// UTF-8 characters: every byte but the continuation ones.
std::size_t characters(std::string_view text) {
  return static_cast<std::size_t>(
      std::ranges::count_if(text, [](char c) { return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U; }));
}

} // namespace

std::string aligned_table(std::span<const TextColumn> columns, const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const TextColumn& column : columns) {
    widths.push_back(characters(column.heading));
  }
  for (const std::vector<std::string>& row : rows) {
    for (std::size_t index = 0; index < row.size() && index < widths.size(); ++index) {
      widths[index] = std::max(widths[index], characters(row[index]));
    }
  }
  const auto line_of = [&](const auto& cells) {
    std::string line;
    for (std::size_t index = 0; index < columns.size(); ++index) {
      const std::string_view cell = index < cells.size() ? std::string_view(cells[index]) : std::string_view();
      const std::string padding(widths[index] - characters(cell), ' ');
      const bool last = index + 1 == columns.size();
      line += columns[index].right_aligned ? padding + std::string(cell) : std::string(cell) + (last ? "" : padding);
      line += last ? "\n" : "  ";
    }
    return line;
  };
  std::vector<std::string_view> headings;
  for (const TextColumn& column : columns) {
    headings.push_back(column.heading);
  }
  std::string text = line_of(headings);
  for (const std::vector<std::string>& row : rows) {
    text += line_of(row);
  }
  return text;
}

} // namespace loopwalk
