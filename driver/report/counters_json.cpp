/*
 * Turns a counters run into indented JSON text, replacing invalid UTF-8 instead of throwing.
 */
#include "driver/report/counters_json.hpp"

namespace loopwalk::report {

std::string counters_json_text(const CounterResults& results) {
  const nlohmann::ordered_json json = results;
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + '\n';
}

} // namespace loopwalk::report
