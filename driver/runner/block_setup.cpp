#include "driver/runner/block_setup.hpp"

#include <string>

namespace loopwalk {

// The complement of the seed keeps the paddings' stream apart from the
// rounds' order, which the seed itself gives.
BlockSetup::BlockSetup(std::uint64_t seed) : draws_(~seed) {}

void BlockSetup::draw(std::vector<RowRun>& runs) {
  const std::size_t padding = padding_step * draws_.below(padding_limit / padding_step);
  const std::string entry = std::string(padding_variable) + "=" + std::string(padding, 'x');
  for (RowRun& run : runs) {
    run.environment = {entry};
  }
}

} // namespace loopwalk
