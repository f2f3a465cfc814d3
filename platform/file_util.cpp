// The parts of the file functions that are plain C++, the same on every system: the
// texts of the errors the programs find themselves, the names of temporaries, the search
// for a name without its letters' case, and the wait for a file's lock.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/file_util.h"
#include "platform/system_names.h"
#include "detail/shared.h"

const char* file_error_text(const FileError& error) {
  switch (error.kind) {
    case FileError::Kind::none: return "no error";
    case FileError::Kind::os: return file_error_text(error.os_error);
    case FileError::Kind::not_regular: return "not a regular file";
    case FileError::Kind::changed: return "the file was changed during the run";
    case FileError::Kind::busy: return "another program is changing the file";
    case FileError::Kind::exists: return "the file exists";
    case FileError::Kind::read_only: return "the file is read-only";
  }
  return "unknown error";
}

unsigned long long temporary_writer(std::string_view name) {
  const auto mark = name.rfind(TEMPORARY_MARK);
  if (mark == std::string_view::npos || mark == 0) return 0;
  std::string_view rest = name.substr(mark + std::strlen(TEMPORARY_MARK));
  const auto dash = rest.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash > 10 || rest.size() != dash + 7) return 0;
  unsigned long long pid = 0;
  for (const char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + static_cast<unsigned>(c - '0');
  }
  for (const char c : rest.substr(dash + 1)) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return 0;
  }
  return pid;
}

namespace {
bool equal_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}
}  // namespace

// The spelling the folder keeps wins, so a system whose names ignore case finds the name as
// it is stored; a folder that cannot be listed may still show the exact name. The path is
// joined as the system writes one, since --show-config shows it.
std::optional<std::string> find_nocase(const std::string& dir, const std::string& name) {
  const std::vector<std::string> entries = directory_entries(dir);
  for (const std::string& entry : entries)
    if (entry == name) return path_in_folder(dir, entry);
  for (const std::string& entry : entries)
    if (equal_nocase(entry, name)) return path_in_folder(dir, entry);
  const std::string exact = path_in_folder(dir, name);
  if (file_status(exact).exists()) return exact;
  return std::nullopt;
}

UniqueFd open_locked(const std::string& path, FileAccess access, int wait_ms, FileError& error) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    UniqueFd fd = open_regular(path, access, error);
    if (!fd) return fd;
    for (int e; (e = try_lock_exclusively(fd)) != 0;) {
      if (e != EWOULDBLOCK) {
        error = FileError::from_errno(e);
        return {};
      }
      if (Clock::now() >= deadline) {
        error = FileError{FileError::Kind::busy, 0};
        return {};
      }
      std::this_thread::sleep_for(pause);
      pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
    // Locked: is it still the file the name shows?
    const FileStatus held = file_status(fd);
    if (held.error != 0) {
      error = FileError::from_errno(held.error);
      return {};
    }
    if (held.same_file(file_status(path))) return fd;
    if (Clock::now() >= deadline) {
      error = FileError{FileError::Kind::busy, 0};
      return {};
    }
  }
}
