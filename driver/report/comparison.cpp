/*
 * Picks the writer for the requested format and hands it the stream and the comparison; JSON alone
 * is built as a value first and serialised here.
 */
#include "driver/report/comparison.hpp"

namespace loopwalk::report {

void write_comparison(std::ostream& out, const Comparison& comparison, ComparisonFormat format) {
  switch (format) {
  case ComparisonFormat::table:
    write_comparison_table(out, comparison);
    return;
  case ComparisonFormat::markdown:
    write_comparison_markdown(out, comparison);
    return;
  case ComparisonFormat::json:
    // A string with invalid UTF-8 gets replacement characters; the library's default handler would
    // throw instead.
    out << comparison_json(comparison).dump(2, ' ', false,
                                            nlohmann::ordered_json::error_handler_t::replace)
        << '\n';
    return;
  case ComparisonFormat::csv:
    write_comparison_csv(out, comparison);
    return;
  }
}

} // namespace loopwalk::report
