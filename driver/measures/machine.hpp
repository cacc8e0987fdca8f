// The state of the machine the figures were taken on, read from /proc and
// /sys: what explains where a loop order slows down (the caches, the vector
// width) and what makes figures vary (the frequency governor, boost, load).
// Anything that cannot be read is unknown, never an error.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace loopwalk {

// One cache of processor 0, from /sys/devices/system/cpu/cpu0/cache/index*/.
struct Cache {
  int level = 0;
  std::string type;              // "Data", "Instruction" or "Unified"
  std::uint64_t size_bytes = 0;
  int line_bytes = 0;
  int ways = 0;
  std::string shared_cpu_list;   // the processors that share it, e.g. "0-7"
  int shared_by = 0;             // how many they are
};

struct LoadAverage {
  double one_minute = 0;
  double five_minutes = 0;
  double fifteen_minutes = 0;
};

struct Machine {
  std::optional<std::string> cpu_model;
  std::vector<std::string> cpu_flags; // those of interest that the processor has
  int vector_bits = 0;                // widest vector registers the flags allow; 0: none known
  int cores = 0;                      // logical processors online
  std::vector<Cache> caches;          // by level, then type
  std::optional<std::uint64_t> memory_bytes;
  std::optional<std::string> host;
  std::optional<std::string> kernel;   // release
  std::optional<std::string> governor; // processor 0's frequency governor
  std::optional<bool> boost;           // clock boost above base frequency
  std::optional<LoadAverage> load;
};

// Reads everything under `root`, which is "/" except in tests.
Machine read_machine(const std::filesystem::path& root = "/");

// The load average alone, for reading again at the end of a run.
std::optional<LoadAverage> read_load_average(const std::filesystem::path& root = "/");

// The number of processors in a list such as "0-3,8,10-11"; nothing when
// the list is malformed.
std::optional<int> count_cpu_list(const std::string& list);

// What makes this machine's figures less steady or less comparable, each
// warning a sentence saying what it means for the figures and what to do:
// a governor other than "performance", boost on, a high load.
std::vector<std::string> machine_warnings(const Machine& machine);

// The load warning alone: more than half the processors busy on average
// over the last minute, so the programs share the caches and the memory
// bandwidth with other work even when they have a core to themselves.
std::optional<std::string> load_warning(const LoadAverage& load, int cores);

void to_json(nlohmann::ordered_json& json, const Cache& cache);
void from_json(const nlohmann::ordered_json& json, Cache& cache);
void to_json(nlohmann::ordered_json& json, const LoadAverage& load);
void from_json(const nlohmann::ordered_json& json, LoadAverage& load);
// Unknown fields are null.
void to_json(nlohmann::ordered_json& json, const Machine& machine);
void from_json(const nlohmann::ordered_json& json, Machine& machine);

} // namespace loopwalk
