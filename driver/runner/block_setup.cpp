#include "driver/runner/block_setup.hpp"

#include "driver/base/files.hpp"

#include <algorithm>
#include <string>
#include <system_error>

namespace loopwalk {

namespace fs = std::filesystem;

namespace {

// The folder the program runs from in the block: `into`, where it is
// copied with its permissions unless an earlier row of its build copied it;
// for a program its build's folder does not hold, that folder, so that its
// row fails naming the program as it is missing.
fs::path block_folder_of(const fs::path& program, const fs::path& into) {
  std::error_code error;
  if (!fs::is_regular_file(program, error)) {
    return program.parent_path();
  }
  const fs::path copy = into / program.filename();
  if (fs::exists(copy, error)) {
    return into;
  }
  fs::create_directories(into, error);
  if (!error) {
    error = copy_whole_file(program, copy);
  }
  if (error) {
    throw FileError("cannot copy " + program.string() + " into " + into.string() +
                    " for a block of runs: " + error.message());
  }
  return into;
}

} // namespace

// The complement of the seed keeps the paddings' stream apart from the
// rounds' order, which the seed itself gives.
BlockSetup::BlockSetup(std::uint64_t seed) : draws_(~seed), copies_(copies_folder_prefix) {}

void BlockSetup::draw(std::vector<RowRun>& runs) {
  const std::size_t padding = padding_step * draws_.below(padding_limit / padding_step);
  const std::string entry = std::string(padding_variable) + "=" + std::string(padding, 'x');
  // Made before the last block's copies go, so that none of the new files
  // is simply given the pages the old ones just freed.
  const fs::path block = copies_.path() / ("block-" + std::to_string(++blocks_));
  std::vector<fs::path> builds;
  for (RowRun& run : runs) {
    auto build = std::ranges::find(builds, run.bin_dir);
    if (build == builds.end()) {
      builds.push_back(run.bin_dir);
      build = builds.end() - 1;
    }
    run.environment = {entry};
    run.runs_from = block_folder_of(run.bin_dir / run.job.program->name,
                                    block / ("build-" + std::to_string(build - builds.begin() + 1)));
  }
  std::error_code ignored;
  fs::remove_all(copies_.path() / ("block-" + std::to_string(blocks_ - 1)), ignored);
}

} // namespace loopwalk
