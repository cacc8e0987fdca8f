// What one block of rounds draws afresh, so that its runs differ from the
// other blocks' as separate invocations of the driver differ.
//
// A padding of the environment, which moves where the programs' stacks
// begin. Where the kernel randomises every process's stack this adds little
// to what each run draws anyway; where that is off, it is the only draw of
// the stack's place.
//
// The programs' placement: each block runs every build's programs from a
// fresh copy of them, in a folder the run owns. How a program starts
// depends on the file as the system holds it, not only on its bytes: the
// programs of a folder the linker has just written start several percent
// slower than the same bytes copied (and as fast once the file is dropped
// from the page cache and read back), so a run that kept each build's own
// files would time one placement per build and take it for a difference
// between builds. Every timed run does this, a single build's too, so that
// separate invocations draw afresh as well and their files compare as the
// builds of one run do.
//
// The blocks also spread each row's runs over the whole run, so that the
// machine's drift within it shows between blocks.
#pragma once

#include "driver/base/temporary_folder.hpp"
#include "driver/measures/seeded.hpp"
#include "driver/runner/run.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

namespace loopwalk {

// The variable that carries the padding; its value is only its length.
inline constexpr std::string_view padding_variable = "LOOPWALK_BLOCK_PADDING";

// The padding is a whole number of 16-byte steps below one page, so that
// over the blocks the stack's start takes every alignment within a page.
inline constexpr std::size_t padding_step = 16;
inline constexpr std::size_t padding_limit = 4096;

// The start of the name of the folder that holds a run's copies.
inline constexpr std::string_view copies_folder_prefix = "loopwalk-blocks-";

class BlockSetup {
public:
  // The paddings are drawn from the seed, in a stream of their own; the
  // copies go in a temporary folder that lives as long as this. Throws
  // FileError when it cannot be made.
  explicit BlockSetup(std::uint64_t seed);

  // Gives every row the next block's padding and a fresh copy of its
  // build's programs, one folder per build, and removes the last block's
  // copies. Throws FileError when a program cannot be copied.
  void draw(std::vector<RowRun>& runs);

  // The folder of every block's copies.
  const std::filesystem::path& copies_folder() const { return copies_.path(); }

private:
  SeededDraws draws_;
  TemporaryFolder copies_;
  int blocks_ = 0;
};

} // namespace loopwalk
