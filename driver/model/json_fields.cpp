#include "driver/model/json_fields.hpp"

#include "driver/base/text.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <vector>
#include <system_error>

namespace loopwalk::json_fields {

namespace {

// The files the driver writes nest five levels deep; far deeper is no such
// file, and refused before it costs memory.
constexpr std::size_t deepest_nesting = 64;

// No array of a file the driver writes holds more than its rows, or a row's
// samples; a far longer one is refused as it is read, so that no one array
// takes more than a few tens of megabytes.
constexpr std::size_t longest_array = 1'000'000;

// The library frees an array through a list of its elements, so a parse
// that ran out of memory needs memory again to unwind, and would end the
// driver there. Two blocks are held back while a file is parsed (address
// space only: they are never touched), each enough for the largest
// allocation of an array, or as much as is left where less is, since the
// arrays then fail smaller. An allocation that fails hands back one block
// and is tried again; the parse is then stopped at its next value, and the
// other block is there for the unwinding.
constexpr std::size_t reserve_block = 2 * longest_array * sizeof(Json);
constexpr std::size_t least_block = std::size_t{64} * 1024;

std::array<void*, 2> held_back{};
bool ran_out = false;

void hand_back_reserve() {
  auto* const held = std::ranges::find_if(held_back, [](const void* block) { return block != nullptr; });
  if (held == held_back.end()) {
    throw std::bad_alloc();
  }
  std::free(*held); // NOLINT(cppcoreguidelines-no-malloc)
  *held = nullptr;
  ran_out = true;
}

class UnwindingReserve {
public:
  UnwindingReserve() : previous_(std::set_new_handler(hand_back_reserve)) {
    ran_out = false;
    for (void*& block : held_back) {
      for (std::size_t size = reserve_block; block == nullptr && size >= least_block; size /= 2) {
        block = std::malloc(size); // NOLINT(cppcoreguidelines-no-malloc): raw address space
      }
    }
  }
  UnwindingReserve(const UnwindingReserve&) = delete;
  UnwindingReserve& operator=(const UnwindingReserve&) = delete;
  ~UnwindingReserve() {
    for (void*& block : held_back) {
      std::free(block); // NOLINT(cppcoreguidelines-no-malloc)
      block = nullptr;
    }
    std::set_new_handler(previous_);
  }

private:
  std::new_handler previous_;
};

// Builds the document as the library's own DOM builder does, refusing
// nesting past deepest_nesting, arrays past longest_array and a row's
// "samples" past most_counted_runs as the parser meets them: it counts the
// elements of every open array, and knows the key each sits under. (The
// library's parse with a callback would do the same checks, but scans a
// container's every element as each of its members ends: quadratic in the
// length of an array.)
class BoundedDom {
public:
  using Builder = nlohmann::detail::json_sax_dom_parser<Json>;

  explicit BoundedDom(Json& result) : builder_(result) {}

  bool null() { return element() && builder_.null(); }
  bool boolean(bool value) { return element() && builder_.boolean(value); }
  bool number_integer(Json::number_integer_t value) { return element() && builder_.number_integer(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return element() && builder_.number_unsigned(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) {
    return element() && builder_.number_float(value, text);
  }
  bool string(Json::string_t& value) { return element() && builder_.string(value); }
  bool binary(Json::binary_t& value) { return element() && builder_.binary(value); }
  bool start_object(std::size_t size) { return open(false) && builder_.start_object(size); }
  bool key(Json::string_t& value) {
    key_ = value;
    return builder_.key(value);
  }
  bool end_object() { return close() && builder_.end_object(); }
  bool start_array(std::size_t size) { return open(true) && builder_.start_array(size); }
  bool end_array() { return close() && builder_.end_array(); }
  template <typename Exception> bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
    return builder_.parse_error(position, token, error);
  }

private:
  struct Open {
    bool array = false;
    std::size_t count = 0; // an array's elements so far
    std::string key;       // the key it is the value of, if any
  };

  // A value or a container starts; a parse that ran out of memory stops here.
  bool element() {
    if (ran_out) {
      throw std::bad_alloc();
    }
    if (open_.size() > deepest_nesting) {
      throw ResultsError(fmt::format("nested deeper than {} levels, as no results file is", deepest_nesting));
    }
    if (!open_.empty() && open_.back().array) {
      count_element();
    }
    return true;
  }

  void count_element() {
    Open& array = open_.back();
    ++array.count;
    if (array.count > longest_array) {
      throw ResultsError(fmt::format("an array of more than {} values, as no results file holds", longest_array));
    }
    if (array.key == "samples" && array.count > static_cast<std::size_t>(most_counted_runs)) {
      // The samples of a row, in the list of rows two levels up.
      const std::size_t levels = open_.size();
      const bool in_rows = levels >= 3 && open_[levels - 3].array && open_[levels - 3].key == "rows";
      throw ResultsError(fmt::format("{}\"samples\" holds more than the {} runs a row gets",
                                     in_rows ? fmt::format("row {}: ", open_[levels - 3].count) : "",
                                     most_counted_runs));
    }
  }

  bool open(bool array) {
    element();
    open_.push_back({array, 0, open_.empty() || open_.back().array ? "" : key_});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  Builder builder_;
  std::vector<Open> open_; // the open containers, outermost first
  std::string key_;        // the last key read
};

} // namespace

bool is_own_file(const Json& json) {
  return json.is_object() && json.value(identity_key, Json()) == identity_value;
}

void refuse_other_kinds(const Json& json, std::string_view expected) {
  const Json& kind = json.is_object() ? json.value("kind", Json(std::string(results_kind))) : Json();
  if (kind == expected) {
    return;
  }
  const auto description_of = [](const Json& wanted) -> std::optional<std::string_view> {
    const auto* found = std::ranges::find_if(file_kinds, [&](const FileKind& file) { return wanted == file.kind; });
    return found == file_kinds.end() ? std::nullopt : std::optional(found->description);
  };
  const std::string_view wanted = *description_of(Json(std::string(expected)));
  if (const std::optional<std::string_view> description = description_of(kind)) {
    throw ResultsError(fmt::format("is {}, not {}", *description, wanted));
  }
  throw ResultsError(fmt::format("is a loopwalk file of the kind {}, which this loopwalk does not read, not {}",
                                 loopwalk::quoted(kind.is_string() ? kind.get<std::string>() : kind.dump()), wanted));
}

const Json& member(const Json& object, std::string_view key) {
  if (!object.is_object()) {
    throw ResultsError(fmt::format("an object is expected where \"{}\" should be", key));
  }
  const auto found = object.find(key);
  if (found == object.end()) {
    throw ResultsError(fmt::format("no \"{}\"", key));
  }
  return *found;
}

std::string text_at(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (!value.is_string()) {
    throw ResultsError(fmt::format("\"{}\" is not text", key));
  }
  return value.get<std::string>();
}

double number_at(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (!value.is_number()) {
    throw ResultsError(fmt::format("\"{}\" is not a number", key));
  }
  return value.get<double>();
}

bool flag_at(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (!value.is_boolean()) {
    throw ResultsError(fmt::format("\"{}\" is not true or false", key));
  }
  return value.get<bool>();
}

const Json& array_at(const Json& object, std::string_view key) {
  const Json& value = member(object, key);
  if (!value.is_array()) {
    throw ResultsError(fmt::format("\"{}\" is not a list", key));
  }
  return value;
}

double seconds_at(const Json& object, std::string_view key, Time time) {
  const double seconds = number_at(object, key);
  const auto refuse = [&](std::string_view why) {
    throw ResultsError(fmt::format("\"{}\" is {}: {}", key, seconds, why));
  };
  if (!std::isfinite(seconds)) {
    refuse("not a time");
  }
  if (seconds < 0) {
    refuse("a time is never negative");
  }
  if (time == Time::taken && seconds < shortest_measured_seconds) {
    refuse(fmt::format("a run takes time, at least {} s", shortest_measured_seconds));
  }
  if (seconds > longest_run_seconds) {
    refuse(fmt::format("beyond the longest run, {} s", longest_run_seconds));
  }
  return seconds;
}

void refuse_repeated_rows(const std::vector<std::string>& keys) {
  std::map<std::string_view, std::size_t> first_row;
  for (std::size_t index = 0; index < keys.size(); ++index) {
    const auto [found, first] = first_row.try_emplace(keys[index], index);
    if (!first) {
      throw ResultsError(fmt::format("row {} repeats row {} ({})", index + 1, found->second + 1, keys[index]));
    }
  }
}

std::int64_t integer_of(const Json& value, std::string_view key, std::int64_t low, std::int64_t high) {
  if (!value.is_number_integer()) {
    throw ResultsError(fmt::format("\"{}\" is not an integer", key));
  }
  const bool fits = value.is_number_unsigned()
                        ? value.get<std::uint64_t>() <= static_cast<std::uint64_t>(high)
                        : value.get<std::int64_t>() >= low && value.get<std::int64_t>() <= high;
  if (!fits) {
    throw ResultsError(fmt::format("\"{}\" is out of range ({} to {})", key, low, high));
  }
  return value.get<std::int64_t>();
}

Json read_file(const std::filesystem::path& path) {
  const std::string name = path.string();
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    throw ResultsError(name + ": is a folder, not a results file");
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw ResultsError(name + ": cannot be read: " + std::generic_category().message(errno));
  }
  try {
    const UnwindingReserve reserve;
    Json result;
    BoundedDom builder(result);
    Json::sax_parse(in, &builder);
    return result;
  } catch (const ResultsError& nested) {
    throw ResultsError(name + ": " + nested.what());
  } catch (const Json::parse_error& parse) {
    // Without the library's "[json.exception...] " tag, which says nothing to a user.
    const std::string_view what = parse.what();
    const std::size_t tag_end = what.find("] ");
    throw ResultsError(name + ": not valid JSON: " +
                       std::string(what.substr(tag_end == std::string_view::npos ? 0 : tag_end + 2)));
  } catch (const std::ios_base::failure& failure) {
    throw ResultsError(name + ": cannot be read: " + failure.code().message());
  } catch (const std::bad_alloc&) {
    throw ResultsError(name + ": too large to read into memory");
  }
}

std::string document(const Json& json) { return json.dump(2, ' ', true, Json::error_handler_t::replace) + '\n'; }

} // namespace loopwalk::json_fields
