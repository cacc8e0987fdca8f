#include "driver/report/markdown.hpp"

#include <array>
#include <cstdio>

namespace loopwalk::report {

namespace {

std::string milliseconds(double seconds) {
  std::array<char, 48> text{};
  std::snprintf(text.data(), text.size(), "%.3f", seconds * 1000.0);
  return text.data();
}

std::string interval_text(const ViewRow& row) {
  return row.interval ? milliseconds(row.interval->low) + " – " + milliseconds(row.interval->high)
                      : "–";
}

} // namespace

std::string markdown_cell(std::string_view text) {
  std::string cell;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '|' || c == '\\') {
      cell += '\\';
      cell += c;
    } else if (c == '\n') {
      cell += "\\n";
    } else if (byte < 0x20 || byte == 0x7f) {
      std::array<char, 8> escape{};
      std::snprintf(escape.data(), escape.size(), "\\x%02x", byte);
      cell += escape.data();
    } else {
      cell += c;
    }
  }
  return cell;
}

void write_markdown(std::ostream& out, const RunView& run) {
  out << "# loopwalk results: " << markdown_cell(run.source) << "\n\n";
  for (const auto& [key, value] : run.provenance) {
    out << "- " << markdown_cell(key) << ": " << markdown_cell(value) << '\n';
  }
  out << "\n| program | family | order | median (ms) | 95 % interval (ms) | min (ms) | max (ms) "
         "| runs | check |\n"
         "|---|---|--:|--:|--:|--:|--:|--:|---|\n";
  for (const ViewRow& row : run.rows) {
    out << "| " << markdown_cell(row.program) << " | " << markdown_cell(row.family) << " | "
        << order_text(row) << " | ";
    if (row.passed()) {
      out << milliseconds(row.median_seconds) << " | " << interval_text(row) << " | "
          << milliseconds(row.min_seconds) << " | " << milliseconds(row.max_seconds) << " | "
          << row.samples.size() << " | ok |\n";
    } else {
      out << "– | – | – | – | " << row.samples.size() << " | failed: " << markdown_cell(row.failure)
          << " |\n";
    }
  }
}

} // namespace loopwalk::report
