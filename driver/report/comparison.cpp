/*
 * Hands a comparison to the writer of the chosen format. JSON alone is built as a value first and
 * made into text here; the other writers fill the stream themselves.
 */
#include "driver/report/comparison.hpp"

#include "driver/model/json_fields.hpp"

namespace loopwalk::report {

void write_comparison(std::ostream& out, const Comparison& comparison, ComparisonFormat format) {
  // A format outside these four cases writes nothing.
  switch (format) {
  case ComparisonFormat::table:
    write_comparison_table(out, comparison);
    return;
  case ComparisonFormat::markdown:
    write_comparison_markdown(out, comparison);
    return;
  case ComparisonFormat::json:
    out << json_fields::document(comparison_json(comparison));
    return;
  case ComparisonFormat::csv:
    write_comparison_csv(out, comparison);
    return;
  }
}

} // namespace loopwalk::report
