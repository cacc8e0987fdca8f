// The formats compare and export write, under the names the command line
// takes; its help and its refusals list them from here.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace loopwalk::report {

enum class ComparisonFormat { table, markdown, json, csv };
enum class ExportFormat { gbench, hyperfine, markdown };

template <typename Format> struct NamedFormat {
  std::string_view name;
  Format format;
};

// The first is the default where there is one.
inline constexpr std::array<NamedFormat<ComparisonFormat>, 4> comparison_formats{{
    {"table", ComparisonFormat::table},
    {"markdown", ComparisonFormat::markdown},
    {"json", ComparisonFormat::json},
    {"csv", ComparisonFormat::csv},
}};

inline constexpr std::array<NamedFormat<ExportFormat>, 3> export_formats{{
    {"gbench", ExportFormat::gbench},
    {"hyperfine", ExportFormat::hyperfine},
    {"markdown", ExportFormat::markdown},
}};

// The format of that name, if any.
template <typename Format, std::size_t Size>
std::optional<Format> format_named(const std::array<NamedFormat<Format>, Size>& formats, std::string_view name) {
  const auto* const found = std::ranges::find(formats, name, &NamedFormat<Format>::name);
  return found == formats.end() ? std::nullopt : std::optional(found->format);
}

// The names from `first` on as a sentence lists them: "a, b or c".
template <typename Format, std::size_t Size>
std::string format_names(const std::array<NamedFormat<Format>, Size>& formats, std::size_t first = 0) {
  std::string text;
  for (std::size_t index = first; index < Size; ++index) {
    text += (index == first ? "" : index + 1 == Size ? " or " : ", ") + std::string(formats[index].name);
  }
  return text;
}

} // namespace loopwalk::report
