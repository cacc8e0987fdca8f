// What one block of rounds draws afresh, so that its runs differ from the
// other blocks' as separate invocations of the driver differ: a padding of
// the environment, which moves where the programs' stacks begin. Where the
// kernel randomises every process's stack this adds little to what each
// run draws anyway; where that is off, it is the only draw of the stack's
// place. The blocks also spread each row's runs over the whole run, so
// that the machine's drift within it shows between blocks.
#pragma once

#include "driver/measures/seeded.hpp"
#include "driver/runner/run.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace loopwalk {

// The variable that carries the padding; its value is only its length.
inline constexpr std::string_view padding_variable = "LOOPWALK_BLOCK_PADDING";

// The padding is a whole number of 16-byte steps below one page, so that
// over the blocks the stack's start takes every alignment within a page.
inline constexpr std::size_t padding_step = 16;
inline constexpr std::size_t padding_limit = 4096;

class BlockSetup {
public:
  // The paddings are drawn from the seed, in a stream of their own.
  explicit BlockSetup(std::uint64_t seed);

  // Gives every row the next block's padding.
  void draw(std::vector<RowRun>& runs);

private:
  SeededDraws draws_;
};

} // namespace loopwalk
