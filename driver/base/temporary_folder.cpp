/*
 * Ties a directory's life to an object: the constructor creates it under the chosen parent or
 * throws, and the destructor deletes the tree.
 */
#include "driver/base/temporary_folder.hpp"

#include "driver/base/files.hpp"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

namespace loopwalk {

namespace {

// $TMPDIR where it is set, as POSIX has it, else /tmp.
std::filesystem::path temporary_parent() {
  const char* const named = std::getenv("TMPDIR");
  return named != nullptr && *named != '\0' ? std::filesystem::path(named) : std::filesystem::path("/tmp");
}

} // namespace

TemporaryFolder::TemporaryFolder(std::string_view prefix) {
  const std::filesystem::path parent = temporary_parent();
  // mkdtemp overwrites the six X's in place, so the pattern must be writable and holds the real
  // name afterwards.
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw FileError("cannot make a temporary folder in " + parent.string() + ": " + std::generic_category().message(errno));
  }
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  // With an error code, a failed removal is not thrown from the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

} // namespace loopwalk
