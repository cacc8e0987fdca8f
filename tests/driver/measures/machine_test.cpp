// The machine reader on fake /proc and /sys trees written by the tests.
#include "driver/measures/machine.hpp"

#include "support/scratch_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace fs = std::filesystem;

// Each test writes just the files it needs under a scratch folder of its own and hands that folder
// to read_machine as the root, where a real run would use "/". GoogleTest builds a new fixture for
// each test, so one test's files never show up in another's tree.
class FakeMachine : public testing::Test {
protected:
  // The path must not start with a slash: joining an absolute path with operator/ would drop the
  // root and write outside the scratch folder. Writing the same path again replaces the text,
  // which later tests use to change one file of the typical machine.
  void write(const fs::path& relative, const std::string& text) const {
    const fs::path file = root() / relative;
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // reader opens the file.
    std::ofstream(file) << text;
  }

  // The values are strings so that a test can pass malformed ones, such as level "one". Line size
  // and ways are the same for every cache.
  void write_cache(int index, const std::string& level, const std::string& type,
                   const std::string& size, const std::string& shared) const {
    const fs::path folder = fs::path("sys/devices/system/cpu/cpu0/cache") / ("index" + std::to_string(index));
    write(folder / "level", level + "\n");
    write(folder / "type", type + "\n");
    write(folder / "size", size + "\n");
    write(folder / "coherency_line_size", "64\n");
    write(folder / "ways_of_associativity", "8\n");
    write(folder / "shared_cpu_list", shared + "\n");
  }

  // A small x86 machine with AVX2, two levels of cache and everything else
  // readable.
  void write_typical_machine() const {
    write("proc/cpuinfo", "processor\t: 0\nvendor_id\t: AuthenticAMD\n"
                          "model name\t: Example CPU 3000\n"
                          "flags\t\t: fpu sse sse2 ssse3 sse4_1 sse4_2 avx fma avx2 bmi2\n\n"
                          "processor\t: 1\nmodel name\t: Example CPU 3000\n");
    write("proc/meminfo", "MemTotal:       16384000 kB\nMemFree:         1000 kB\n");
    write("proc/sys/kernel/hostname", "bench-7\n");
    write("proc/sys/kernel/osrelease", "6.1.0-13-amd64\n");
    write("proc/loadavg", "0.52 0.58 0.59 1/467 12345\n");
    // Four processors, although cpuinfo above lists two; the expected core count of 4 follows this
    // list.
    write("sys/devices/system/cpu/online", "0-3\n");
    write("sys/devices/system/cpu/cpu0/cpufreq/scaling_governor", "performance\n");
    write("sys/devices/system/cpu/cpufreq/boost", "0\n");
    write_cache(0, "1", "Data", "32K", "0");
    write_cache(1, "1", "Instruction", "32K", "0");
    // Index 3 is written before index 2, yet the test expects level 2 ahead of level 3, so the
    // result must not depend on the order in which the folders were made.
    write_cache(3, "3", "Unified", "16384K", "0-3");
    write_cache(2, "2", "Unified", "512K", "0,2");
  }

  const fs::path& root() const { return scratch_.path(); }

private:
  testing_support::ScratchFolder scratch_;
};

TEST_F(FakeMachine, ReadsEveryPart) {
  write_typical_machine();
  const loopwalk::Machine machine = loopwalk::read_machine(root());
  EXPECT_EQ(machine.cpu_model, "Example CPU 3000");
  // The reader keeps a selection in its own order: fpu and bmi2 are dropped, and fma comes last
  // although the file has it before avx2.
  EXPECT_EQ(machine.cpu_flags, (std::vector<std::string>{"sse2", "sse4_2", "avx", "avx2", "fma"}));
  EXPECT_EQ(machine.vector_bits, 256);
  EXPECT_EQ(machine.cores, 4);
  EXPECT_EQ(machine.memory_bytes, 16384000ULL * 1024);
  EXPECT_EQ(machine.host, "bench-7");
  EXPECT_EQ(machine.kernel, "6.1.0-13-amd64");
  EXPECT_EQ(machine.governor, "performance");
  // Comparing the optional with false fails when it is empty, so this checks that boost is known
  // and off.
  EXPECT_EQ(machine.boost, false);
  ASSERT_TRUE(machine.load);
  EXPECT_DOUBLE_EQ(machine.load->one_minute, 0.52);
  EXPECT_DOUBLE_EQ(machine.load->fifteen_minutes, 0.59);

  // ASSERT rather than EXPECT, because the lines below index into the list.
  ASSERT_EQ(machine.caches.size(), 4U);
  const loopwalk::Cache& l1d = machine.caches[0];
  EXPECT_EQ(l1d.level, 1);
  EXPECT_EQ(l1d.type, "Data");
  EXPECT_EQ(l1d.size_bytes, 32U * 1024);
  EXPECT_EQ(l1d.line_bytes, 64);
  EXPECT_EQ(l1d.ways, 8);
  EXPECT_EQ(machine.caches[1].type, "Instruction");
  EXPECT_EQ(machine.caches[2].level, 2);
  EXPECT_EQ(machine.caches[2].shared_by, 2);
  EXPECT_EQ(machine.caches[3].size_bytes, 16384U * 1024);
  EXPECT_EQ(machine.caches[3].shared_cpu_list, "0-3");
  EXPECT_EQ(machine.caches[3].shared_by, 4);
  // Governor "performance", boost off and a load of 0.52 on 4 processors give no reason to warn.
  EXPECT_TRUE(loopwalk::machine_warnings(machine).empty());
}

TEST_F(FakeMachine, AnEmptyTreeIsUnknownNotAnError) {
  const loopwalk::Machine machine = loopwalk::read_machine(root());
  EXPECT_FALSE(machine.cpu_model);
  EXPECT_TRUE(machine.cpu_flags.empty());
  EXPECT_EQ(machine.vector_bits, 0);
  EXPECT_EQ(machine.cores, 0);
  EXPECT_TRUE(machine.caches.empty());
  EXPECT_FALSE(machine.memory_bytes);
  EXPECT_FALSE(machine.host);
  EXPECT_FALSE(machine.governor);
  // On an optional this asks whether a value is present, so it means unknown here, not switched
  // off.
  EXPECT_FALSE(machine.boost);
  EXPECT_FALSE(machine.load);
  EXPECT_TRUE(loopwalk::machine_warnings(machine).empty());
  EXPECT_FALSE(loopwalk::read_load_average(root()));
}

TEST_F(FakeMachine, SkipsMalformedFiles) {
  write("proc/loadavg", "high\n");
  write("proc/meminfo", "MemTotal: lots\n");
  write("sys/devices/system/cpu/online", "3-1\n");
  // A level or size that is not a number drops the whole cache, so indexes 0 and 1 vanish.
  write_cache(0, "one", "Data", "32K", "0");
  write_cache(1, "2", "Unified", "big", "0");
  // A bad shared list costs only the count: this cache stays, with shared_by 0.
  write_cache(2, "3", "Unified", "8M", "nonsense");
  const loopwalk::Machine machine = loopwalk::read_machine(root());
  EXPECT_FALSE(machine.load);
  EXPECT_FALSE(machine.memory_bytes);
  EXPECT_EQ(machine.cores, 0);
  ASSERT_EQ(machine.caches.size(), 1U);
  EXPECT_EQ(machine.caches[0].size_bytes, 8U * 1024 * 1024);
  EXPECT_EQ(machine.caches[0].shared_by, 0);
}

TEST_F(FakeMachine, ReadsArmFeaturesAndWideVectors) {
  write("proc/cpuinfo", "processor\t: 0\nFeatures\t: fp asimd evtstrm crc32\n");
  EXPECT_EQ(loopwalk::read_machine(root()).vector_bits, 128);
  // Replaces the Arm file, so the second read sees only these flags.
  write("proc/cpuinfo", "flags\t: sse2 avx avx2 avx512f avx512bw\n");
  const loopwalk::Machine machine = loopwalk::read_machine(root());
  EXPECT_EQ(machine.vector_bits, 512);
  EXPECT_EQ(machine.cpu_flags, (std::vector<std::string>{"sse2", "avx", "avx2", "avx512f", "avx512bw"}));
}

TEST_F(FakeMachine, BoostComesFromEitherSwitch) {
  struct Case {
    const char* boost = nullptr;    // cpufreq/boost, or nullptr for none
    const char* no_turbo = nullptr; // intel_pstate/no_turbo, or nullptr
    std::optional<bool> on;
  };
  const Case cases[] = {
      {"1\n", nullptr, true},
      {"0\n", "0\n", false}, // cpufreq's own switch wins
      {nullptr, "0\n", true},
      {nullptr, "1\n", false},
      {nullptr, nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    // A new tree for each case, since a boost file left from an earlier row would override
    // no_turbo in the later ones.
    testing_support::ScratchFolder tree;
    const auto put = [&](const char* relative, const char* text) {
      if (text != nullptr) {
        const fs::path file = tree.path() / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
      }
    };
    put("sys/devices/system/cpu/cpufreq/boost", c.boost);
    put("sys/devices/system/cpu/intel_pstate/no_turbo", c.no_turbo);
    EXPECT_EQ(loopwalk::read_machine(tree.path()).boost, c.on);
  }
}

// Starts from a machine without warnings and spoils three things, so each write accounts for one
// warning, expected in the order governor, boost, load.
TEST_F(FakeMachine, WarnsAboutWhatMakesFiguresVary) {
  write_typical_machine();
  write("sys/devices/system/cpu/cpu0/cpufreq/scaling_governor", "powersave\n");
  write("sys/devices/system/cpu/cpufreq/boost", "1\n");
  write("proc/loadavg", "3.40 2.00 1.00 4/500 999\n");
  const std::vector<std::string> warnings = loopwalk::machine_warnings(loopwalk::read_machine(root()));
  ASSERT_EQ(warnings.size(), 3U);
  EXPECT_NE(warnings[0].find("\"powersave\", not \"performance\""), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("boost is on"), std::string::npos) << warnings[1];
  EXPECT_NE(warnings[2].find("load average is 3.4 on 4 processors"), std::string::npos) << warnings[2];
}

TEST(LoadWarning, StartsAboveHalfTheProcessors) {
  // The limit itself is still allowed: half of 4 is 2.0, and only a load above that warns.
  EXPECT_FALSE(loopwalk::load_warning({2.0, 0, 0}, 4));
  EXPECT_TRUE(loopwalk::load_warning({2.1, 0, 0}, 4));
  // Without this case half of 0 would be 0, and any load at all would warn.
  EXPECT_FALSE(loopwalk::load_warning({9.0, 0, 0}, 0)); // cores unknown
}

TEST(CountCpuList, CountsRangesAndSingles) {
  EXPECT_EQ(loopwalk::count_cpu_list("0"), 1);
  EXPECT_EQ(loopwalk::count_cpu_list("0-14"), 15);
  // Ranges include both ends: 4 + 1 + 2 = 7.
  EXPECT_EQ(loopwalk::count_cpu_list("0-3,8,10-11"), 7);
  // Malformed lists give an empty optional, not a count of 0 or a partial count.
  EXPECT_FALSE(loopwalk::count_cpu_list(""));
  EXPECT_FALSE(loopwalk::count_cpu_list("3-1"));
  EXPECT_FALSE(loopwalk::count_cpu_list("0-"));
  EXPECT_FALSE(loopwalk::count_cpu_list("a"));
}

TEST_F(FakeMachine, SurvivesJsonBothWays) {
  write_typical_machine();
  const loopwalk::Machine machine = loopwalk::read_machine(root());
  const nlohmann::ordered_json json = machine;
  EXPECT_EQ(json.at("caches").at(3).at("size_bytes"), 16384 * 1024);
  const auto back = json.get<loopwalk::Machine>();
  // Compared as JSON, so the test needs no equality operator on Machine.
  EXPECT_EQ(nlohmann::ordered_json(back), json);

  // The folder was never created, so the values are unknown; they must be written as null and read
  // back from null without an error.
  const nlohmann::ordered_json unknown = loopwalk::read_machine(root() / "absent");
  EXPECT_TRUE(unknown.at("governor").is_null());
  EXPECT_TRUE(unknown.at("load").is_null());
  EXPECT_EQ(nlohmann::ordered_json(unknown.get<loopwalk::Machine>()), unknown);
  // The text parses and "load" exists, so the type_error comes from converting an array where an
  // object is expected.
  EXPECT_THROW((void)nlohmann::ordered_json::parse(R"({"load": [1, 2]})").at("load").get<loopwalk::LoadAverage>(),
               nlohmann::ordered_json::type_error);
}

} // namespace
