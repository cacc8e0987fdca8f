#include "driver/base/text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fmt/format.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace loopwalk {

namespace {

std::string byte_code(unsigned char byte) { return fmt::format("\\x{:02x}", byte); }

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
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += byte_code(byte);
    } else {
      out += c;
    }
  }
  return out;
}

std::string quoted(std::string_view text) { return '"' + escaped(text) + '"'; }

std::string bounded(std::string_view text, std::size_t limit, std::size_t total) {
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

std::string_view first_line(std::string_view text) { return text.substr(0, text.find('\n')); }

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

namespace {

// Continuation lines start `hang` columns right of the line's own lead.
void wrap_line(std::string& out, std::string_view line, std::size_t width, std::size_t indent, std::size_t hang) {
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
