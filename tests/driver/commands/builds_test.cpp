// The built driver's builds command, and compare --run building what it
// times: the suite's programs built from this source tree with the
// compilers on PATH, two programs at baseline x86-64 so that each build
// takes seconds, into a cache of the test's own.
#include "driver/commands/compiler_builds.hpp"
#include "driver/model/paired_builds.hpp"
#include "driver/model/paired_views.hpp"
#include "driver/process/process.hpp"
#include "support/file_text.hpp"
#include "support/programs.hpp"
#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testing_support::run_driver;

// Two programs at baseline x86-64: each build takes seconds.
std::vector<std::string> two_programs() { return {"-p", "real-direct,maskreal-direct", "-l", "x86-64"}; }

std::vector<std::string> with(std::vector<std::string> arguments, const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

std::vector<fs::path> lines_of(const std::string& text) {
  std::vector<fs::path> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.emplace_back(line);
  }
  return lines;
}

using testing_support::text_of;

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

bool one_line(const std::string& text) { return std::ranges::count(text, '\n') == 1 && text.back() == '\n'; }

class Builds : public ::testing::Test {
protected:
  void SetUp() override {
    if (!loopwalk::find_in_path("clang++")) {
      GTEST_SKIP() << "clang++ is not installed (tools/install-deps --checks installs it)";
    }
  }
  fs::path cache() const { return scratch_.path() / "cache"; }
  loopwalk::ProcessResult builds(const std::vector<std::string>& arguments) const {
    return run_driver(with({"builds", "--cache", cache().string()}, arguments));
  }

private:
  testing_support::ScratchFolder scratch_;
};

// Each compiler's build once: a second call finds both in the cache and
// builds nothing; beside the programs, what each was made of.
TEST_F(Builds, BuildsEachCompilerOnceAndRecordsWhatItWasMadeOf) {
  const loopwalk::ProcessResult first = builds(with({"-c", "g++,clang++"}, two_programs()));
  ASSERT_TRUE(first.succeeded()) << first.err;
  const std::vector<fs::path> folders = lines_of(first.out);
  ASSERT_EQ(folders.size(), 2U) << first.out;
  EXPECT_EQ(count_of(first.err, ": building into "), 2U) << first.err;
  std::vector<fs::file_time_type> built;
  for (const fs::path& folder : folders) {
    for (const char* program : {"real-direct", "maskreal-direct"}) {
      ASSERT_TRUE(fs::is_regular_file(folder / program)) << folder;
      built.push_back(fs::last_write_time(folder / program));
    }
    EXPECT_FALSE(fs::exists(folder / "boolprod-sweep")) << "a program not asked for";
  }
  const std::string gcc = text_of(folders[0] / loopwalk::provenance_file_name);
  const std::string clang = text_of(folders[1] / loopwalk::provenance_file_name);
  EXPECT_NE(gcc.find("compiler:   GNU "), std::string::npos) << gcc;
  EXPECT_NE(gcc.find("compiler path: " + loopwalk::find_in_path("g++")->string() + "\n"), std::string::npos) << gcc;
  EXPECT_NE(gcc.find("-fno-loop-interchange"), std::string::npos) << "the walk flags: " << gcc;
  EXPECT_NE(clang.find("compiler:   Clang "), std::string::npos) << clang;
  for (const std::string& provenance : {gcc, clang}) {
    EXPECT_NE(provenance.find("walk:       faithful\n"), std::string::npos) << provenance;
    EXPECT_NE(provenance.find("target:     x86-64\n"), std::string::npos) << provenance;
    EXPECT_NE(provenance.find("-ffp-contract=off"), std::string::npos) << provenance;
    EXPECT_NE(provenance.find("\nrevision:   "), std::string::npos) << provenance;
    EXPECT_NE(provenance.find("\nextra flags: none\n"), std::string::npos) << provenance;
  }

  const loopwalk::ProcessResult again = builds(with({"-c", "g++,clang++"}, two_programs()));
  ASSERT_TRUE(again.succeeded()) << again.err;
  EXPECT_EQ(lines_of(again.out), folders);
  EXPECT_EQ(count_of(again.err, ": in the cache, "), 2U) << again.err;
  EXPECT_EQ(count_of(again.err, "building"), 0U) << again.err;
  std::vector<fs::file_time_type> kept;
  for (const fs::path& folder : folders) {
    for (const char* program : {"real-direct", "maskreal-direct"}) {
      kept.push_back(fs::last_write_time(folder / program));
    }
  }
  EXPECT_EQ(kept, built) << "nothing was built again";

  // An extra flag set is a build of its own; unconstrained, it builds
  // without the walk flags.
  const loopwalk::ProcessResult free =
      builds(with({"-c", "g++", "-f", "unconstrained: -fno-tree-vectorize"}, two_programs()));
  ASSERT_TRUE(free.succeeded()) << free.err;
  const std::vector<fs::path> free_folders = lines_of(free.out);
  ASSERT_EQ(free_folders.size(), 2U);
  EXPECT_EQ(free_folders[0], folders[0]);
  const std::string unconstrained = text_of(free_folders[1] / loopwalk::provenance_file_name);
  EXPECT_NE(unconstrained.find("walk:       unconstrained\n"), std::string::npos) << unconstrained;
  EXPECT_EQ(unconstrained.find("-fno-loop-interchange"), std::string::npos) << unconstrained;
  EXPECT_NE(unconstrained.find("-fno-tree-vectorize"), std::string::npos) << unconstrained;
  EXPECT_NE(unconstrained.find("extra flags: unconstrained: -fno-tree-vectorize\n"), std::string::npos);
}

// compare --run builds what it is given by compiler (from the cache when it
// is there) and times it beside a prebuilt folder; the run names each
// build by what its provenance says, though no driver stands beside them.
TEST_F(Builds, CompareRunTimesTheBuildsOfAListBesideAPrebuiltFolder) {
  const loopwalk::ProcessResult prebuilt = builds(with({"-c", "clang++"}, two_programs()));
  ASSERT_TRUE(prebuilt.succeeded()) << prebuilt.err;
  const fs::path output = cache().parent_path() / "run";
  const loopwalk::ProcessResult run =
      run_driver(with({"compare", "--run", "-c", "g++", "--cache", cache().string(), "-s", "quick", "-o",
                       output.string(), lines_of(prebuilt.out).front().string()},
                      two_programs()));
  ASSERT_TRUE(run.succeeded()) << run.err;
  EXPECT_NE(run.out.find("B/A cpu"), std::string::npos) << run.out;
  loopwalk::PairedBuilds saved;
  loopwalk::from_json(nlohmann::ordered_json::parse(text_of(output / "builds.json")), saved);
  ASSERT_EQ(saved.list.size(), 2U);
  EXPECT_NE(saved.list[0].version.find("compiler:   GNU "), std::string::npos) << saved.list[0].version;
  EXPECT_NE(saved.list[1].version.find("compiler:   Clang "), std::string::npos) << saved.list[1].version;
  const std::vector<loopwalk::RunView> views = loopwalk::views_of(saved, "builds.json");
  EXPECT_EQ(views[0].fact("compiler"), "GNU");
  EXPECT_EQ(views[1].fact("compiler"), "Clang");
  EXPECT_EQ(views[1].fact("target"), "x86-64");
}

// A tree with a file git would add is another tree: its own build; put back
// as it was, the tree's build is in the cache again.
TEST_F(Builds, ADirtyTreeIsABuildOfItsOwn) {
  const std::vector<std::string> one{"-c", "g++", "-p", "real-direct", "-l", "x86-64"};
  const loopwalk::ProcessResult clean = builds(one);
  ASSERT_TRUE(clean.succeeded()) << clean.err;
  const fs::path untracked = fs::path(LOOPWALK_SOURCE_DIR) / "tests" / ("builds-test-" + std::to_string(::getpid()));
  std::ofstream(untracked) << "a change\n";
  const loopwalk::ProcessResult dirty = builds(one);
  fs::remove(untracked);
  ASSERT_TRUE(dirty.succeeded()) << dirty.err;
  EXPECT_NE(lines_of(dirty.out), lines_of(clean.out));
  EXPECT_NE(dirty.err.find("building into"), std::string::npos) << dirty.err;
  const loopwalk::ProcessResult restored = builds(one);
  ASSERT_TRUE(restored.succeeded()) << restored.err;
  EXPECT_EQ(lines_of(restored.out), lines_of(clean.out));
  EXPECT_NE(restored.err.find("in the cache"), std::string::npos) << restored.err;
}

// What cannot be built is said on one line, before any build starts: a
// compiler that is not installed with the Debian package that brings it, a
// flag the compiler refuses with the log of the step that failed.
TEST_F(Builds, WhatCannotBeBuiltIsNamedOnOneLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const std::vector<Case> cases{
      {{"-c", "g++,g++-4"},
       "loopwalk: g++-4: no such compiler; Debian's package g++-4 brings it (tools/install-deps --compilers g++-4)"},
      {{"-c", "clang++-99"}, "loopwalk: clang++-99: no such compiler; Debian's package clang-99 brings it"},
      {{"-c", "no-such-cc"}, "loopwalk: no-such-cc: no such compiler, and no Debian package is known to bring it"},
      {{"-c", "/nonexistent/g++"}, "loopwalk: /nonexistent/g++: no such compiler"},
  };
  for (const Case& c : cases) {
    const loopwalk::ProcessResult run = builds(with(c.arguments, two_programs()));
    EXPECT_TRUE(run.exited && run.exit_status == 2) << c.message << ": " << run.err;
    EXPECT_TRUE(run.err.starts_with(c.message)) << run.err;
    EXPECT_TRUE(one_line(run.err)) << run.err;
    EXPECT_FALSE(fs::exists(cache())) << "built before every compiler was found";
  }
  const loopwalk::ProcessResult refused = builds(with({"-c", "g++", "-f", "-fno-such-option"}, two_programs()));
  EXPECT_TRUE(refused.exited && refused.exit_status == 2) << refused.err;
  const std::string last_line = refused.err.substr(refused.err.rfind('\n', refused.err.size() - 2) + 1);
  EXPECT_NE(last_line.find("g++ x86-64 -fno-such-option: the "), std::string::npos) << refused.err;
  EXPECT_NE(last_line.find(" failed; its output is in "), std::string::npos) << refused.err;
  EXPECT_EQ(refused.out, "") << "no folder of a build that failed";
}

} // namespace
