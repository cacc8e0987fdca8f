// Runs the fuzz target once on every file named, and on every file in the
// folders named, for builds without libFuzzer. Each input is copied into a
// buffer of exactly its size, so a sanitized build still sees a read past it.
#include "fuzz_entry.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> inputs_named(const std::vector<fs::path>& arguments) {
  std::vector<fs::path> inputs;
  for (const fs::path& argument : arguments) {
    if (!fs::is_directory(argument)) {
      inputs.push_back(argument);
      continue;
    }
    std::vector<fs::path> folder;
    for (const fs::directory_entry& entry : fs::directory_iterator(argument)) {
      if (entry.is_regular_file()) {
        folder.push_back(entry.path());
      }
    }
    std::sort(folder.begin(), folder.end());
    inputs.insert(inputs.end(), folder.begin(), folder.end());
  }
  return inputs;
}

std::optional<std::vector<char>> contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::error_code error;
  const auto size = fs::file_size(path, error);
  if (!file || error) {
    return std::nullopt;
  }
  std::vector<char> bytes(size);
  if (!file.read(bytes.data(), static_cast<std::streamsize>(size))) {
    return std::nullopt;
  }
  return bytes;
}

} // namespace

int main(int argc, char** argv) {
  const std::vector<fs::path> inputs = inputs_named({argv + 1, argv + argc});
  if (inputs.empty()) {
    std::cerr << "order_reader_fuzz: no inputs; usage: order_reader_fuzz <file or folder>...\n";
    return 2;
  }
  for (const fs::path& input : inputs) {
    const std::optional<std::vector<char>> bytes = contents(input);
    if (!bytes) {
      std::cerr << "order_reader_fuzz: cannot read " << input.string() << '\n';
      return 1;
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
  }
  std::cout << "replayed " << inputs.size() << " inputs\n";
  return 0;
}
