/*
 * Converts the results to JSON that keeps its fields in insertion order, then to text.
 */
#include "driver/report/counters_json.hpp"

#include "driver/model/json_fields.hpp"

namespace loopwalk::report {

std::string counters_json_text(const CounterResults& results) {
  const nlohmann::ordered_json json = results;
  return json_fields::document(json);
}

} // namespace loopwalk::report
