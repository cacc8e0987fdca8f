// Results files that are whole or absent: each is written to a temporary
// file beside it and renamed into place, so that a full disk, a kill or a
// second run writing the same folder never leaves half a file.
#pragma once

#include <algorithm>
#include <array>
#include <filesystem>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace loopwalk {

// A file that could not be written, with a one-line reason naming it.
class FileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A temporary file in the folder of `target` that becomes `target` on
// commit(), and is removed if it never does.
class PendingFile {
public:
  explicit PendingFile(std::filesystem::path target);
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();

  // Where to write, e.g. for another program to fill.
  const std::filesystem::path& path() const { return temporary_; }

  // Writes the text to the temporary file, whole, and flushes it to disk.
  void write(std::string_view text);

  // Renames the temporary file over the target; throws FileError when the
  // file is empty (a writer that failed silently) or the rename fails.
  void commit();

private:
  std::filesystem::path target_;
  std::size_t slot_;
  std::filesystem::path temporary_;
  bool committed_ = false;
};

// Removes the temporary file of every PendingFile that lives, for a signal
// handler that ends the process at once and so runs no destructor: only
// async-signal-safe calls. Up to 64 files at once are known to it, far more
// than a command writes side by side.
void remove_pending_files_at_exit();

// Replaces `path` with `text`, whole; throws FileError.
void write_whole_file(const std::filesystem::path& path, std::string_view text);

// Creates the folder when needed and checks that files can be made in it;
// throws FileError.
void prepare_output_folder(const std::filesystem::path& folder);

// Copies the file's bytes and permissions into a new file `to`, which must
// not exist yet; the error that stopped it, a full disk or a file-size limit
// included (std::filesystem::copy_file reports a copy cut short as an
// input/output error only). A copy that failed may be left in part.
std::error_code copy_whole_file(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes those of the named files that are in the folder; throws FileError.
void remove_files(const std::filesystem::path& folder, std::span<const std::string_view> names);

// A 64-bit FNV-1a digest of the bytes, as 16 hex digits.
std::string text_fingerprint(std::string_view text);

// The text_fingerprint of the file's bytes: the same for the same contents,
// whatever the name; empty when it cannot be read.
std::string content_fingerprint(const std::filesystem::path& path);

// The lists of names one after the other, e.g. every file a command writes.
template <std::size_t... Sizes>
constexpr std::array<std::string_view, (Sizes + ...)> joined_names(const std::array<std::string_view, Sizes>&... lists) {
  std::array<std::string_view, (Sizes + ...)> names{};
  auto next = names.begin();
  ((next = std::ranges::copy(lists, next).out), ...);
  return names;
}

// The names as a help text lists them, one pattern per stem in the order
// they come: "suite.*, times.*".
std::string name_patterns(std::span<const std::string_view> names);

} // namespace loopwalk
