#include "driver/base/text.hpp"

#include <cstring>
#include <fmt/format.h>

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

} // namespace loopwalk
