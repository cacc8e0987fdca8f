/*
 * Looks a program name up in the folders of PATH, in order, and returns the first match that this
 * process may execute.
 */
#include "driver/process/process.hpp"

#include <cstdlib>
#include <unistd.h>

namespace loopwalk {

std::optional<std::filesystem::path> find_in_path(std::string_view name) {
  const char* path = std::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!folders.empty()) {
    const std::size_t colon = folders.find(':');
    const std::string_view folder = folders.substr(0, colon);
    folders = colon == std::string_view::npos ? std::string_view{} : folders.substr(colon + 1);
    const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
    // Directories can pass the X_OK test too, so they are ruled out separately.
    if (::access(candidate.c_str(), X_OK) == 0 && !std::filesystem::is_directory(candidate)) {
      return candidate;
    }
  }
  return std::nullopt;
}

} // namespace loopwalk
