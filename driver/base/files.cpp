#include "driver/base/files.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <fmt/format.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace loopwalk {

namespace fs = std::filesystem;

namespace {

std::string error_text(int number) { return std::generic_category().message(number); }

[[noreturn]] void fail(const fs::path& path, const std::string& what, int number) {
  throw FileError(fmt::format("cannot {} {}: {}", what, path.string(), error_text(number)));
}

// The temporary files that live, for remove_pending_files_at_exit. A slot
// is free, being named, or holds a name the handler may remove; the handler
// reads these, so they are lock-free atomics and plain characters.
enum SlotState : int { free_slot, naming_slot, named_slot };

struct PendingSlot {
  std::atomic<int> state{free_slot};
  std::array<char, PATH_MAX> name{};
};

constexpr std::size_t pending_capacity = 64;
std::array<PendingSlot, pending_capacity> pending_slots;
static_assert(std::atomic<int>::is_always_lock_free);

// A slot to name a temporary file in, or pending_capacity when all are taken.
std::size_t reserve_slot() {
  for (std::size_t slot = 0; slot < pending_capacity; ++slot) {
    int free = free_slot;
    if (pending_slots[slot].state.compare_exchange_strong(free, naming_slot)) {
      return slot;
    }
  }
  return pending_capacity;
}

// Named before the file is made, so that a signal never finds a file it
// does not know of: removing a name not yet made is harmless.
void name_slot(std::size_t slot, const fs::path& name) {
  if (slot < pending_capacity && name.native().size() < PATH_MAX) {
    PendingSlot& pending = pending_slots[slot];
    pending.state.store(naming_slot);
    std::ranges::copy(name.native(), pending.name.begin());
    pending.name[name.native().size()] = '\0';
    pending.state.store(named_slot);
  }
}

void release_slot(std::size_t& slot) {
  if (slot < pending_capacity) {
    pending_slots[slot].state.store(free_slot);
    slot = pending_capacity;
  }
}

// Writes all of the text to the descriptor; 0, or the errno that stopped it.
int write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(fd, text.data(), text.size());
    if (written < 0 && errno != EINTR) {
      return errno;
    }
    if (written > 0) {
      text.remove_prefix(static_cast<std::size_t>(written));
    }
  }
  return 0;
}

// A name no other process or call picks: hidden, after the target, with this
// process's id and a count. Created exclusively, with the usual permissions.
fs::path create_temporary(const fs::path& target, std::size_t slot) {
  static std::atomic<unsigned> count{0};
  for (;;) {
    fs::path candidate = target.parent_path() / fmt::format(".{}.{}.{}.tmp", target.filename().string(),
                                                                  ::getpid(), count++);
    name_slot(slot, candidate);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
    if (errno != EEXIST) {
      fail(target, "create a file beside", errno);
    }
  }
}

} // namespace

PendingFile::PendingFile(fs::path target) : target_(std::move(target)), slot_(reserve_slot()) {
  try {
    temporary_ = create_temporary(target_, slot_);
  } catch (...) {
    release_slot(slot_);
    throw;
  }
}

PendingFile::~PendingFile() {
  if (!committed_) {
    std::error_code ignored;
    fs::remove(temporary_, ignored);
  }
  release_slot(slot_);
}

void PendingFile::write(std::string_view text) {
  const int fd = ::open(temporary_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    fail(target_, "write", errno);
  }
  int error = write_all(fd, text);
  // A full disk can show only when the data reach it.
  if (error == 0 && ::fsync(fd) != 0) {
    error = errno;
  }
  if (::close(fd) != 0 && error == 0) {
    error = errno;
  }
  if (error != 0) {
    fail(target_, "write", error);
  }
}

void PendingFile::commit() {
  std::error_code error;
  if (fs::file_size(temporary_, error) == 0 || error) {
    throw FileError(fmt::format("cannot write {}: {}", target_.string(),
                                error ? error.message() : "nothing was written"));
  }
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    fail(target_, "write", errno);
  }
  committed_ = true;
  release_slot(slot_);
}

void remove_pending_files_at_exit() {
  for (PendingSlot& pending : pending_slots) {
    if (pending.state.load() == named_slot) {
      ::unlink(pending.name.data());
    }
  }
}

void write_whole_file(const fs::path& path, std::string_view text) {
  PendingFile file(path);
  file.write(text);
  file.commit();
}

namespace {

// The folder or a folder above it that is a symbolic link to nothing, which
// no folder can be made at; none when there is none.
std::optional<fs::path> dangling_link_in(const fs::path& folder) {
  for (fs::path part = folder; !part.empty() && part != part.root_path(); part = part.parent_path()) {
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(part, error)) && !fs::exists(part, error)) {
      return part;
    }
  }
  return std::nullopt;
}

} // namespace

void prepare_output_folder(const fs::path& folder) {
  if (const std::optional<fs::path> link = dangling_link_in(folder)) {
    std::error_code error;
    throw FileError(fmt::format("cannot create the output folder {}: {} is a symbolic link to {}, which does not exist",
                                folder.string(), link->string(), fs::read_symlink(*link, error).string()));
  }
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) {
    throw FileError(fmt::format("cannot create the output folder {}: {}", folder.string(), error.message()));
  }
  if (!fs::is_directory(folder)) {
    throw FileError(fmt::format("the output folder {} is not a folder", folder.string()));
  }
  // Writable: a file can be made, filled and renamed there.
  PendingFile probe(folder / ".loopwalk-probe");
  probe.write("probe\n");
}

std::error_code copy_whole_file(const fs::path& from, const fs::path& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    return {errno, std::generic_category()};
  }
  struct stat status {};
  int error = ::fstat(in, &status) == 0 ? 0 : errno;
  const int out = error != 0 ? -1 : ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (error == 0 && out < 0) {
    error = errno;
  }
  std::array<char, 1 << 16> buffer{};
  while (error == 0) {
    const ssize_t read = ::read(in, buffer.data(), buffer.size());
    if (read == 0) {
      break;
    }
    if (read < 0) {
      error = errno == EINTR ? 0 : errno;
    } else {
      error = write_all(out, std::string_view(buffer.data(), static_cast<std::size_t>(read)));
    }
  }
  // The permissions as the file has them, not as the umask leaves them.
  if (error == 0 && ::fchmod(out, status.st_mode & 07777) != 0) {
    error = errno;
  }
  if (out >= 0 && ::close(out) != 0 && error == 0) {
    error = errno;
  }
  ::close(in);
  return {error, std::generic_category()};
}

void remove_files(const fs::path& folder, std::span<const std::string_view> names) {
  for (const std::string_view name : names) {
    std::error_code error;
    fs::remove(folder / name, error);
    if (error) {
      throw FileError(fmt::format("cannot remove {}: {}", (folder / name).string(), error.message()));
    }
  }
}

std::string name_patterns(std::span<const std::string_view> names) {
  std::vector<std::string_view> stems;
  for (const std::string_view name : names) {
    const std::string_view stem = name.substr(0, name.find('.'));
    if (std::ranges::find(stems, stem) == stems.end()) {
      stems.push_back(stem);
    }
  }
  std::string text;
  for (const std::string_view stem : stems) {
    text += (text.empty() ? "" : ", ") + std::string(stem) + ".*";
  }
  return text;
}

std::string text_fingerprint(std::string_view text) {
  constexpr std::uint64_t offset_basis = 14695981039346656037ULL;
  constexpr std::uint64_t prime = 1099511628211ULL;
  std::uint64_t digest = offset_basis;
  for (const char byte : text) {
    digest = (digest ^ static_cast<unsigned char>(byte)) * prime;
  }
  return fmt::format("{:016x}", digest);
}

std::string content_fingerprint(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return {};
  }
  const std::string contents{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return in.bad() ? std::string() : text_fingerprint(contents);
}

} // namespace loopwalk
