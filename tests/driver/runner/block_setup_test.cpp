// Each block's copies of the programs: fresh files of the same bytes, one
// folder per build, the last block's gone once the next are made, and none
// left when the set-up ends, after a copy that failed too. (Where the
// temporary folder is not there, the driver's tests show.)
#include "driver/runner/block_setup.hpp"

#include "driver/base/files.hpp"
#include "driver/programs/catalog.hpp"
#include "support/file_text.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using testing_support::text_of;

class BlockCopies : public ::testing::Test {
protected:
  // A build's folder holding the named programs, each file's bytes its
  // build's name and its own, executable by its owner only.
  fs::path build(const std::string& name, const std::vector<std::string>& programs) {
    fs::path folder = scratch_.path() / name;
    fs::create_directories(folder);
    for (const std::string& program : programs) {
      std::ofstream(folder / program, std::ios::binary) << name << ' ' << program << '\0' << "\xff";
      fs::permissions(folder / program, fs::perms::owner_all);
    }
    return folder;
  }

  static loopwalk::RowRun row(const std::string& program, int order, const fs::path& bin) {
    return loopwalk::start_row({loopwalk::find_program(program), order}, bin);
  }

  static std::vector<fs::path> held_in(const fs::path& folder) {
    return {fs::directory_iterator(folder), fs::directory_iterator()};
  }

  testing_support::ScratchFolder scratch_;
};

TEST_F(BlockCopies, EachBlockRunsEveryBuildFromFreshCopiesOfItsPrograms) {
  const fs::path a = build("a", {"real-direct", "ratiosum"});
  const fs::path b = build("b", {"real-direct", "ratiosum"});
  std::vector<loopwalk::RowRun> runs{row("real-direct", 0, a), row("real-direct", 0, b), row("real-direct", 100, a),
                                     row("real-direct", 100, b), row("ratiosum", 0, a)};
  loopwalk::BlockSetup setup(7);
  std::vector<fs::path> last_block;
  for (int block = 0; block < 3; ++block) {
    SCOPED_TRACE("block " + std::to_string(block));
    const std::vector<loopwalk::RowRun> before = runs;
    setup.draw(runs);
    for (std::size_t index = 0; index < runs.size(); ++index) {
      const loopwalk::RowRun& run = runs[index];
      const fs::path program = run.runs_from / run.job.program->name;
      EXPECT_EQ(run.bin_dir, before[index].bin_dir) << "the row keeps its build's own folder";
      EXPECT_EQ(run.runs_from.parent_path().parent_path(), setup.copies_folder());
      EXPECT_NE(run.runs_from, before[index].runs_from);
      EXPECT_EQ(text_of(program), text_of(run.bin_dir / run.job.program->name));
      EXPECT_EQ(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
    }
    // One folder per build, whichever row of it.
    EXPECT_EQ(runs[0].runs_from, runs[2].runs_from);
    EXPECT_EQ(runs[0].runs_from, runs[4].runs_from);
    EXPECT_NE(runs[0].runs_from, runs[1].runs_from);
    EXPECT_EQ(runs[1].runs_from, runs[3].runs_from);
    for (const fs::path& folder : last_block) {
      EXPECT_FALSE(fs::exists(folder)) << folder;
    }
    last_block = {runs[0].runs_from, runs[1].runs_from};
    // Every row of the block has the block's one padding.
    ASSERT_EQ(runs[0].environment.size(), 1U);
    for (const loopwalk::RowRun& run : runs) {
      EXPECT_EQ(run.environment, runs[0].environment);
    }
  }
  EXPECT_EQ(held_in(setup.copies_folder()), std::vector<fs::path>{runs[0].runs_from.parent_path()});
}

TEST_F(BlockCopies, NothingIsLeftOnceTheSetUpEnds) {
  const fs::path a = build("a", {"ratiosum"});
  fs::path copies;
  {
    loopwalk::BlockSetup setup(1);
    copies = setup.copies_folder();
    std::vector<loopwalk::RowRun> runs{row("ratiosum", 0, a)};
    setup.draw(runs);
    setup.draw(runs);
    ASSERT_TRUE(fs::exists(runs[0].runs_from / "ratiosum"));
  }
  EXPECT_FALSE(fs::exists(copies));
}

TEST_F(BlockCopies, AProgramTheBuildLacksRunsFromTheBuildsFolderToFailThere) {
  const fs::path a = build("a", {"ratiosum"});
  loopwalk::BlockSetup setup(1);
  std::vector<loopwalk::RowRun> runs{row("ratiosum", 0, a), row("real-direct", 100, a)};
  setup.draw(runs);
  EXPECT_NE(runs[0].runs_from, a);
  EXPECT_EQ(runs[1].runs_from, a);
}

TEST_F(BlockCopies, ACopyThatFailsIsAOneLineFileErrorAndLeavesNothing) {
  const fs::path a = build("a", {"ratiosum"});
  std::vector<loopwalk::RowRun> runs{row("ratiosum", 0, a)};
  fs::path copies;
  {
    loopwalk::BlockSetup setup(1);
    copies = setup.copies_folder();
    // A file where the block's folder goes: its copies cannot be made.
    std::ofstream(setup.copies_folder() / "block-1") << "in the way";
    try {
      setup.draw(runs);
      ADD_FAILURE() << "the copy did not fail";
    } catch (const loopwalk::FileError& error) {
      const std::string message = error.what();
      EXPECT_EQ(message.find('\n'), std::string::npos) << message;
      EXPECT_NE(message.find("cannot copy " + (a / "ratiosum").string()), std::string::npos) << message;
    }
  }
  EXPECT_FALSE(fs::exists(copies));
}

} // namespace
