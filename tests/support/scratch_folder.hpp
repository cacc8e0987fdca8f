// A private temporary folder for one test, removed with its contents.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace testing_support {

// The folder exists from construction to destruction, so a path taken from it must not outlive the
// object.
class ScratchFolder {
public:
  ScratchFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "loopwalk-test-XXXXXX").string();
    // mkdtemp overwrites the six X's in place, so the buffer must be writable and then holds the
    // real name.
    if (::mkdtemp(pattern.data()) == nullptr) {
      throw std::filesystem::filesystem_error("cannot make a scratch folder", pattern,
                                              std::error_code(errno, std::generic_category()));
    }
    path_ = pattern;
  }
  // A copy would hold the same path, and whichever was destroyed first would delete the other's
  // folder.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    // With an error code remove_all reports a failed removal here instead of throwing from the
    // destructor, which would terminate the test program.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

} // namespace testing_support
