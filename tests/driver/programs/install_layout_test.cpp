// Which programs the driver runs: the x86-64 level of the CPU from its
// flags, and the level folder chosen in an installed tree, or the build
// tree's own programs.
#include "driver/build_config.hpp"
#include "driver/programs/cpu_level.hpp"
#include "driver/programs/install_layout.hpp"

#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Flag names as Linux spells them in /proc/cpuinfo, where pni is SSE3. Each of the three arrays
// holds only what its level adds, so a test builds a full level by joining groups, or an
// impossible CPU by leaving one out.
constexpr std::array<std::string_view, 7> v2_flags{"cx16",   "lahf_lm", "popcnt", "pni",
                                                  "sse4_1", "sse4_2",  "ssse3"};
// abm is the flag under which Linux reports LZCNT. The test below removes these one at a time, so
// a name added here is covered without further change.
constexpr std::array<std::string_view, 9> v3_added{"avx", "avx2", "bmi1",  "bmi2", "f16c",
                                                  "fma", "abm",  "movbe", "xsave"};
constexpr std::array<std::string_view, 5> v4_added{"avx512f", "avx512bw", "avx512cd",
                                                  "avx512dq", "avx512vl"};

// Baseline flags plus the groups given.
loopwalk::CpuFlags flags_of(std::initializer_list<std::span<const std::string_view>> groups) {
  // These four are present in each set built here, so flags_of({}) stands for a plain x86-64
  // processor and not for an empty flag list.
  loopwalk::CpuFlags flags{"fpu", "sse", "sse2", "lm"};
  for (const auto group : groups) {
    flags.insert(group.begin(), group.end());
  }
  return flags;
}

TEST(HighestLevel, NeedsEveryFeatureOfALevelAndOfThoseBelowIt) {
  // An empty set still gives x86-64: that level is the floor, not a sign of failure.
  EXPECT_EQ(loopwalk::highest_level({}), "x86-64");
  EXPECT_EQ(loopwalk::highest_level(flags_of({})), "x86-64");
  EXPECT_EQ(loopwalk::highest_level(flags_of({v2_flags})), "x86-64-v2");
  EXPECT_EQ(loopwalk::highest_level(flags_of({v2_flags, v3_added})), "x86-64-v3");
  EXPECT_EQ(loopwalk::highest_level(flags_of({v2_flags, v3_added, v4_added})), "x86-64-v4");
  // A level's features without those of the level below it do not count.
  EXPECT_EQ(loopwalk::highest_level(flags_of({v3_added, v4_added})), "x86-64");
  // Each single missing feature drops the level.
  for (const std::string_view missing : v3_added) {
    // Built afresh for each name, so exactly one feature is missing each time and the removals do
    // not add up.
    loopwalk::CpuFlags flags = flags_of({v2_flags, v3_added});
    // Erasing by iterator needs the name to be present, since erase of end() is undefined;
    // flags_of has just inserted all of v3_added, so find succeeds.
    flags.erase(flags.find(missing));
    EXPECT_EQ(loopwalk::highest_level(flags), "x86-64-v2") << "without " << missing;
  }
}

TEST(CpuFlags, TakesTheFlagsLineOfTheFirstProcessor) {
  // Two lines are there to mislead: "vmx flags" ends in the wanted key but is another list, and
  // processor 1 has flags of its own. Taking either in would add ept or avx512f and break the
  // comparison of the whole set.
  std::istringstream cpuinfo("processor\t: 0\n"
                             "model name\t: Some CPU\n"
                             "flags\t\t: fpu sse2 avx2\n"
                             "vmx flags\t: ept\n"
                             "bugs\t\t: spectre_v1\n\n"
                             "processor\t: 1\n"
                             "flags\t\t: fpu avx512f\n");
  EXPECT_EQ(loopwalk::cpu_flags(cpuinfo), (loopwalk::CpuFlags{"fpu", "sse2", "avx2"}));
  // Without a flags line the result is an empty set, which highest_level maps to x86-64.
  std::istringstream none("processor\t: 0\n");
  EXPECT_TRUE(loopwalk::cpu_flags(none).empty());
}

TEST(CpuLevel, IsOneOfTheLevels) {
  const auto levels = loopwalk::x86_64_levels();
  // The answer depends on the machine that runs the test, so only membership in the list of levels
  // can be checked.
  EXPECT_NE(std::ranges::find(levels, loopwalk::cpu_level()), levels.end()) << loopwalk::cpu_level();
}

class InstalledTree : public ::testing::Test {
protected:
  // An installed tree: the driver's folder and the given level folders.
  fs::path install(const std::vector<std::string>& levels) {
    // Made even when no level is asked for; create_directories also makes missing parents and
    // accepts folders that already exist.
    fs::create_directories(driver_folder_);
    for (const std::string& level : levels) {
      fs::create_directories(levels_folder_ / level);
    }
    return levels_folder_;
  }

  // Must stay declared before the two paths: members are initialised in declaration order,
  // driver_folder_ reads scratch_, and levels_folder_ reads driver_folder_.
  testing_support::ScratchFolder scratch_;
  const fs::path driver_folder_ = scratch_.path() / "bin";
  // Normalised as text, because path equality compares element by element: a path that still held
  // a ".." would differ from the same folder written without it. This works before the folder
  // exists.
  const fs::path levels_folder_ =
      (driver_folder_ / loopwalk::build_config::programs_from_driver).lexically_normal();
};

TEST_F(InstalledTree, ListsTheLevelFoldersLowestFirst) {
  // Given out of order and with an unknown name, so the result shows both sorting and filtering.
  // Alphabetical order would put native first; it is expected last.
  install({"native", "x86-64-v3", "junk", "x86-64"});
  // The temporary stream closes at the end of this statement, so the file exists before the folder
  // is listed. Its name is a real level, so only its being a file can exclude it.
  std::ofstream(levels_folder_ / "x86-64-v2") << "a file, not a level folder\n";
  EXPECT_EQ(loopwalk::installed_levels(levels_folder_),
            (std::vector<std::string>{"x86-64", "x86-64-v3", "native"}));
  EXPECT_TRUE(loopwalk::installed_levels(scratch_.path() / "none").empty());
}

TEST_F(InstalledTree, ChoosesTheLevelToRun) {
  struct Case {
    std::vector<std::string> installed;
    std::string requested, cpu;
    std::string target, choice; // the level chosen and why, or empty and a diagnostic
  };
  const std::vector<std::string> both{"x86-64", "x86-64-v3"};
  // Without a request the choice falls to the best installed level the CPU can run: on x86-64-v2,
  // with x86-64 and x86-64-v3 installed, that is x86-64. A request is met exactly or refused,
  // never lowered. An installed native is preferred even where the CPU level is only x86-64.
  const std::vector<Case> cases{
      {both, "", "x86-64-v3", "x86-64-v3", "the highest level this CPU supports"},
      {both, "", "x86-64-v4", "x86-64-v3", "the highest installed level; this CPU supports x86-64-v4"},
      {both, "", "x86-64-v2", "x86-64", "the highest installed level; this CPU supports x86-64-v2"},
      {both, "x86-64", "x86-64-v3", "x86-64", "chosen with --target"},
      {both, "x86-64-v3", "x86-64-v3", "x86-64-v3", "chosen with --target"},
      {both, "x86-64-v3", "x86-64-v2", "", "this CPU runs x86-64 levels up to x86-64-v2, not x86-64-v3"},
      {both, "x86-64-v2", "x86-64-v3", "", "no programs for target x86-64-v2 are installed"},
      {both, "nonesuch", "x86-64-v3", "", "(installed: x86-64, x86-64-v3)"},
      {{"x86-64-v3"}, "", "x86-64", "", "no programs this CPU runs are installed"},
      {{"x86-64", "native"}, "", "x86-64", "native", "built for the machine that built them"},
      {{}, "", "x86-64-v3", "", "(installed: ; this CPU runs up to x86-64-v3)"},
  };
  for (const Case& c : cases) {
    // A new root for each case keeps one case's folders out of the next. In the case with nothing
    // installed, the levels folder itself does not exist.
    const testing_support::ScratchFolder root;
    const fs::path levels = root.path() / "levels";
    for (const std::string& level : c.installed) {
      fs::create_directories(levels / level);
    }
    // The CPU level is passed in, so the outcomes do not depend on the host.
    const auto chosen = loopwalk::choose_level(levels, c.requested, c.cpu);
    const std::string label = "requested '" + c.requested + "' on " + c.cpu;
    if (c.target.empty()) {
      ASSERT_TRUE(std::holds_alternative<std::string>(chosen)) << label;
      // A diagnostic is matched by a part of its text, while the choice of a successful case below
      // must match in full.
      EXPECT_NE(std::get<std::string>(chosen).find(c.choice), std::string::npos)
          << label << ": " << std::get<std::string>(chosen);
    } else {
      // The std::get in the message is evaluated only when the assertion fails, that is, when the
      // variant holds the diagnostic; on success it would throw.
      ASSERT_TRUE(std::holds_alternative<loopwalk::ProgramSource>(chosen))
          << label << ": " << std::get<std::string>(chosen);
      const auto& source = std::get<loopwalk::ProgramSource>(chosen);
      EXPECT_EQ(source.folder, levels / c.target) << label;
      EXPECT_EQ(source.target, c.target) << label;
      EXPECT_EQ(source.choice, c.choice) << label;
    }
  }
}

TEST_F(InstalledTree, AnInstalledDriverRunsALevelFolder) {
  install({"x86-64", "x86-64-v3"});
  const auto located = loopwalk::locate_programs(driver_folder_, "x86-64-v3", "", "x86-64-v3");
  ASSERT_TRUE(std::holds_alternative<loopwalk::ProgramSource>(located))
      << std::get<std::string>(located);
  EXPECT_EQ(std::get<loopwalk::ProgramSource>(located).folder, levels_folder_ / "x86-64-v3");
  // The build's own level does not matter once the tree holds level folders.
  const auto baseline = loopwalk::locate_programs(driver_folder_, "native", "x86-64", "x86-64-v3");
  ASSERT_TRUE(std::holds_alternative<loopwalk::ProgramSource>(baseline))
      << std::get<std::string>(baseline);
  EXPECT_EQ(std::get<loopwalk::ProgramSource>(baseline).folder, levels_folder_ / "x86-64");
}

TEST_F(InstalledTree, ADriverInItsBuildTreeRunsTheProgramsBesideIt) {
  // No level folder is made, and that is what makes locate_programs treat the driver as being in
  // its build tree.
  fs::create_directories(driver_folder_);
  // The CPU could run x86-64-v3, but the build's own x86-64 is what its folder holds, so that is
  // the target expected.
  const auto located = loopwalk::locate_programs(driver_folder_, "x86-64", "", "x86-64-v3");
  ASSERT_TRUE(std::holds_alternative<loopwalk::ProgramSource>(located))
      << std::get<std::string>(located);
  const auto& source = std::get<loopwalk::ProgramSource>(located);
  EXPECT_EQ(source.folder, driver_folder_);
  EXPECT_EQ(source.target, "x86-64");
  EXPECT_EQ(source.choice, "the level this build was compiled for");
  // Asking for its own level is harmless; asking for another is an error.
  EXPECT_TRUE(std::holds_alternative<loopwalk::ProgramSource>(
      loopwalk::locate_programs(driver_folder_, "x86-64", "x86-64", "x86-64-v3")));
  const auto other = loopwalk::locate_programs(driver_folder_, "x86-64", "x86-64-v3", "x86-64-v3");
  ASSERT_TRUE(std::holds_alternative<std::string>(other));
  EXPECT_NE(std::get<std::string>(other).find("only its x86-64 programs"), std::string::npos);
}

// The simulator decodes no AVX-512, so the counts of a level that may use it
// come from the x86-64-v3 programs beside it, in a build tree or an
// installed one; other levels, and programs of unknown build, count as they
// are.
TEST(ProgramsToSimulate, AreTheX8664V3ProgramsBesideALevelWithAvx512) {
  struct Case {
    const char* what;
    std::vector<std::string> folders; // made under the root
    std::string timed;                // the timed programs' folder, under the root
    std::string level;
    bool known_build;
    std::string counted; // the folder counted, under the root; empty: a diagnostic
  };
  // The final slash matters because parent_path() of "x86-64-v4/" is "x86-64-v4" itself, so a
  // plain search for a sibling would look inside the level's folder. In the build tree the
  // x86-64-v3 programs lie below the timed folder, not next to it. The last case has level
  // x86-64-v4 but an unknown build, so its folder is kept.
  const std::vector<Case> cases{
      {"an installed x86-64-v4 level", {"x86-64-v3", "x86-64-v4"}, "x86-64-v4", "x86-64-v4", true, "x86-64-v3"},
      {"an installed level named with a final slash", {"x86-64-v3", "x86-64-v4"}, "x86-64-v4/", "x86-64-v4", true,
       "x86-64-v3"},
      {"a build tree of x86-64-v4", {"bin/x86-64-v3"}, "bin", "x86-64-v4", true, "bin/x86-64-v3"},
      {"an installed x86-64-v3 level", {"x86-64-v3", "x86-64-v4"}, "x86-64-v3", "x86-64-v3", true, "x86-64-v3"},
      {"the baseline", {"x86-64"}, "x86-64", "x86-64", true, "x86-64"},
      {"x86-64-v4 with no x86-64-v3 beside it", {"x86-64-v4"}, "x86-64-v4", "x86-64-v4", true, ""},
      {"programs of --bin-dir", {"mine"}, "mine", "x86-64-v4", false, "mine"},
  };
  for (const Case& c : cases) {
    const testing_support::ScratchFolder root;
    for (const std::string& folder : c.folders) {
      fs::create_directories(root.path() / folder);
    }
    // The choice text "timed" is a marker: it comes back unchanged when the timed programs are
    // themselves the ones to count.
    const loopwalk::ProgramSource timed{root.path() / c.timed, c.level, "timed", c.known_build};
    const auto counted = loopwalk::programs_to_simulate(timed);
    if (c.counted.empty()) {
      ASSERT_TRUE(std::holds_alternative<std::string>(counted)) << c.what;
      EXPECT_NE(std::get<std::string>(counted).find("cannot decode the AVX-512 instructions"), std::string::npos)
          << c.what << ": " << std::get<std::string>(counted);
      // There is no source to inspect in this case, and the std::get further down would throw.
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<loopwalk::ProgramSource>(counted)) << c.what << ": "
                                                                       << std::get<std::string>(counted);
    const auto& source = std::get<loopwalk::ProgramSource>(counted);
    EXPECT_EQ(source.folder.lexically_normal(), (root.path() / c.counted).lexically_normal()) << c.what;
    // Both sides are normalised so that different spellings of one folder compare equal. The same
    // folder must keep its marker; another folder must name x86-64-v3 and say which level it
    // stands in for.
    if (source.folder.lexically_normal() == timed.folder.lexically_normal()) {
      EXPECT_EQ(source.choice, "timed") << c.what;
    } else {
      EXPECT_EQ(source.target, "x86-64-v3") << c.what;
      EXPECT_EQ(source.choice, loopwalk::simulated_in_place_of(c.level)) << c.what;
    }
  }
}

} // namespace
