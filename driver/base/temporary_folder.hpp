// A folder of a unique name in the system's temporary folder ($TMPDIR, else
// /tmp), made private to its owner and removed with all it holds when the
// owner goes: at a return, a failure's unwinding, or a signal that the
// command handles by ending its work.
#pragma once

#include <filesystem>
#include <string_view>

namespace loopwalk {

class TemporaryFolder {
public:
  // The folder is named `prefix` and six random characters; throws
  // FileError when it cannot be made.
  explicit TemporaryFolder(std::string_view prefix);
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder();

  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

} // namespace loopwalk
