// Fuzz target for frame::read_order: every input must give an order or an
// OrderError, and exactly the one that the free-form rules, stated again
// below without frame code, call for.
#include "fuzz_entry.hpp"

#include "frame/io.hpp"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace {

using Order = std::variant<std::int32_t, frame::OrderError>;

// Hands out the caller's bytes one at a time, with no buffer of its own, so
// the reader sees exactly those bytes and then the end of input.
class ByteSource : public std::streambuf {
public:
  explicit ByteSource(std::string_view bytes) : bytes_(bytes) {}

  std::size_t consumed() const { return next_; }

protected:
  int_type underflow() override {
    return next_ < bytes_.size() ? traits_type::to_int_type(bytes_[next_]) : traits_type::eof();
  }

  int_type uflow() override {
    const int_type c = underflow();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      ++next_;
    }
    return c;
  }

private:
  std::string_view bytes_;
  std::size_t next_ = 0;
};

struct Expected {
  Order order;
  std::size_t consumed; // bytes a successful read takes: up to and with the terminator
};

// The free-form rules: skip blanks, tabs, CR and LF; an optional sign, one
// or more decimal digits, then a blank, tab, comma, slash, line end or the
// end of the input. The value must fit a signed 32-bit integer.
Expected expected_read(std::string_view input) {
  const std::size_t start = input.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) {
    return {frame::OrderError::empty_input, 0};
  }
  const std::string_view item = input.substr(start);
  const std::size_t sign_length = item[0] == '+' || item[0] == '-' ? 1 : 0;
  const std::size_t end = std::min(item.find_first_not_of("0123456789", sign_length), item.size());
  const bool terminated = end == item.size() || std::string_view(" \t\r\n,/").find(item[end]) !=
                                                    std::string_view::npos;
  if (end == sign_length || !terminated) {
    return {frame::OrderError::not_an_integer, 0};
  }
  // std::from_chars takes a minus sign but no plus sign.
  const char* first = item.data() + (item[0] == '+' ? 1 : 0);
  std::int32_t value = 0;
  if (std::from_chars(first, item.data() + end, value).ec == std::errc::result_out_of_range) {
    return {frame::OrderError::out_of_range, 0};
  }
  return {value, start + std::min(end + 1, item.size())};
}

std::string escaped(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\t') {
      text += "\\t";
    } else if (c == '\\' || c == '"') {
      text += '\\';
      text += c;
    } else if (c >= ' ' && c <= '~') {
      text += c;
    } else {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(c));
      text += hex;
    }
  }
  return text;
}

std::string shown(const Order& order, std::size_t consumed) {
  if (const auto* value = std::get_if<std::int32_t>(&order)) {
    return std::to_string(*value) + " after " + std::to_string(consumed) + " bytes";
  }
  return std::string("error: ") + std::string(frame::describe(std::get<frame::OrderError>(order)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  ByteSource source(input);
  std::istream in(&source);
  const Order got = frame::read_order([&in] { return in.get(); });

  const Expected expected = expected_read(input);
  const bool read_wrong_amount =
      std::holds_alternative<std::int32_t>(got) && source.consumed() != expected.consumed;
  if (got != expected.order || read_wrong_amount) {
    std::cerr << "read_order(\"" << escaped(input) << "\") gave " << shown(got, source.consumed())
              << "; expected " << shown(expected.order, expected.consumed) << '\n';
    __builtin_trap();
  }
  return 0;
}
