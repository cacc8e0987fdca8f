// Whole-file writing: a file is replaced whole or left as it was, even when
// the write fails half-way, and no temporary file is left behind.
#include "driver/base/files.hpp"

#include "support/file_text.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Whether `check` holds when run in a child under a file-size limit of 4 KiB,
// with the signal ignored as the driver ignores it, so that a write past the
// limit fails with an error instead of ending the process.
bool holds_under_file_size_limit(const std::function<bool()>& check) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(check() ? 0 : 1);
  }
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

namespace fs = std::filesystem;

using testing_support::text_of;

// Counts the entries directly inside the folder, so a temporary file left beside the target shows
// up as 2 instead of 1.
std::size_t files_in(const fs::path& folder) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

class WholeFile : public ::testing::Test {
protected:
  // Declared before file_, whose initializer asks it for its path: members are initialized in this
  // order.
  testing_support::ScratchFolder scratch_;
  const fs::path file_ = scratch_.path() / "suite.json";
};

TEST_F(WholeFile, ReplacesTheFile) {
  loopwalk::write_whole_file(file_, "first\n");
  loopwalk::write_whole_file(file_, "second, longer\n");
  EXPECT_EQ(text_of(file_), "second, longer\n");
  EXPECT_EQ(files_in(scratch_.path()), 1U);
}

TEST_F(WholeFile, AFailedWriteLeavesThePreviousFileWhole) {
  const std::string previous(10'000, 'p');
  loopwalk::write_whole_file(file_, previous);
  // The new text is larger than the limit.
  EXPECT_TRUE(holds_under_file_size_limit([this] {
    try {
      loopwalk::write_whole_file(file_, std::string(100'000, 'n'));
    } catch (const loopwalk::FileError& error) {
      return std::string(error.what()).find("File too large") != std::string::npos;
    }
    return false;
  }));
  EXPECT_EQ(text_of(file_), previous);
  EXPECT_EQ(files_in(scratch_.path()), 1U);
}

TEST_F(WholeFile, AnEmptyPendingFileIsNotCommitted) {
  loopwalk::write_whole_file(file_, "previous\n");
  {
    loopwalk::PendingFile pending(file_);
    EXPECT_EQ(pending.path().parent_path(), scratch_.path());
    // Nothing was written to the pending file. The enclosing block then ends its life before the
    // folder is counted.
    EXPECT_THROW(pending.commit(), loopwalk::FileError);
  }
  EXPECT_EQ(text_of(file_), "previous\n");
  EXPECT_EQ(files_in(scratch_.path()), 1U);
}

TEST_F(WholeFile, TheOutputFolderIsMadeAndChecked) {
  const fs::path folder = scratch_.path() / "a" / "b";
  loopwalk::prepare_output_folder(folder);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(files_in(folder), 0U);
  // The temporary stream closes at the end of this statement. The plain file then stands first
  // where the folder should be, then where its parent should be.
  std::ofstream(scratch_.path() / "plain") << "x";
  EXPECT_THROW(loopwalk::prepare_output_folder(scratch_.path() / "plain"), loopwalk::FileError);
  EXPECT_THROW(loopwalk::prepare_output_folder(scratch_.path() / "plain" / "below"), loopwalk::FileError);
}

// A link to nothing, as the folder or above it, is named with where it points.
TEST_F(WholeFile, AnOutputFolderAtADanglingLinkNamesTheLink) {
  const fs::path link = scratch_.path() / "link";
  const fs::path nowhere = scratch_.path() / "gone" / "away";
  fs::create_symlink(nowhere, link);
  for (const fs::path& folder : {link, link / "below"}) {
    try {
      loopwalk::prepare_output_folder(folder);
      ADD_FAILURE() << folder << " was made";
    } catch (const loopwalk::FileError& error) {
      EXPECT_EQ(std::string(error.what()), "cannot create the output folder " + folder.string() + ": " +
                                               link.string() + " is a symbolic link to " + nowhere.string() +
                                               ", which does not exist");
    }
  }
  EXPECT_FALSE(fs::exists(nowhere));
}

} // namespace

namespace {

TEST(CopyWholeFile, CopiesBytesAndPermissionsAndNamesWhatStoppedIt) {
  testing_support::ScratchFolder scratch;
  const fs::path from = scratch.path() / "program";
  const std::string bytes = std::string(200'000, 'b') + '\0' + "tail";
  std::ofstream(from, std::ios::binary) << bytes;
  fs::permissions(from, fs::perms::owner_all | fs::perms::group_exec);
  EXPECT_FALSE(loopwalk::copy_whole_file(from, scratch.path() / "copy"));
  EXPECT_EQ(text_of(scratch.path() / "copy"), bytes);
  EXPECT_EQ(fs::status(scratch.path() / "copy").permissions(), fs::perms::owner_all | fs::perms::group_exec);

  struct Case {
    const char* what;
    fs::path from;
    fs::path to;
    std::errc error;
  };
  const std::vector<Case> cases{
      {"no such file", scratch.path() / "none", scratch.path() / "copy-2", std::errc::no_such_file_or_directory},
      {"the copy exists", from, scratch.path() / "copy", std::errc::file_exists},
      {"no folder for the copy", from, scratch.path() / "none" / "copy", std::errc::no_such_file_or_directory},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(loopwalk::copy_whole_file(c.from, c.to), std::make_error_code(c.error)) << c.what;
  }

  // The file is larger than the limit.
  EXPECT_TRUE(holds_under_file_size_limit(
      [&] { return loopwalk::copy_whole_file(from, scratch.path() / "cut") == std::errc::file_too_large; }));
}

} // namespace
