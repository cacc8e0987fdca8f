// The results as the JSON file suite.json: the model as to_json writes it,
// with the derived figures of each row and the family ratios beside it for
// readers (the reader takes only the model back).
#pragma once

#include "driver/model/results.hpp"
#include "driver/report/written_files.hpp"

#include <string>
#include <string_view>

namespace loopwalk::report {

std::string json_text(const Results& results, const Figures& figures);

} // namespace loopwalk::report
