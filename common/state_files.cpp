/*
 * Keeps radio memory backups and a programming log in one per-user state directory, which is
 * looked up, and made if missing, on each use rather than cached. A backup is written under a name
 * built from its kind, serial and local time, and for calibration backups that name is later
 * parsed back to tell whose it is and how old. A marker file beside such a backup says it is still
 * unrestored: mark_unrestored makes it, unrestored_backups searches by it, and settle_unrestored
 * removes it along with those of older backups. There is no index, so the file names carry the
 * whole state.
 */
#include "common/state_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "platform/file_util.h"
#include "platform/folders.h"
#include "platform/local_time.h"
#include "platform/system_names.h"

namespace {

// mkdir -p with mode 0700 for what it makes; an existing directory is fine (a drive too).
int make_directories(const std::string& path) {
  std::string part;
  std::size_t pos = 0;
  // Searching from pos + 1 skips a leading separator: "/a/b" gives "/a", then "/a/b", where pos is
  // npos and the loop ends.
  while (pos != std::string::npos) {
    pos = path.find_first_of(std::string{'/', folder_separator()}, pos + 1);
    part = path.substr(0, pos);
    if (part.empty() || file_status(part).directory()) continue;
    // EEXIST passes because another process may have made the directory since the check. If
    // something else holds the name, the next step or the status check after the loop reports it.
    if (const int e = make_private_directory(part); e != 0 && e != EEXIST) return e;
  }
  const FileStatus st = file_status(path);
  if (!st.exists()) return st.error;
  return st.directory() ? 0 : ENOTDIR;
}

std::string local_time(std::time_t when, const char* format) {
  const std::tm tm = to_local_time(when);
  char text[64];
  // strftime returns 0 when the text does not fit, which gives an empty string.
  const std::size_t n = std::strftime(text, sizeof text, format, &tm);
  return std::string(text, n);
}

// Dropping separators and dots keeps a serial from changing the folder or the extension: "AB 12/3"
// becomes "AB123".
std::string safe_serial(const std::string& serial) {
  std::string out;
  for (const char c : serial) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-')
      out += c;
  }
  return out.empty() ? "unknown" : out;
}

std::string log_field(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    // Where char is signed, bytes from 0x80 up would compare below 0x20, and UTF-8 text would be
    // blanked without this cast.
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  return out;
}

}  // namespace

StateDir state_directory() {
  const std::string base = user_state_folder();
  // An empty path always comes with a nonzero error, so callers can test either one.
  if (base.empty()) return {"", ENOENT};
  const std::string dir = path_in_folder(base, "rvx");
  if (const int error = make_directories(dir); error != 0) return {"", error};
  return {dir, 0};
}

BackupResult write_radio_backup(const std::string& what, const std::string& serial,
                                std::span<const std::uint8_t> memory, std::time_t when) {
  const StateDir dir = state_directory();
  if (dir.path.empty()) return {"", FileError::from_errno(dir.error)};
  const std::string stem = path_in_folder(
      dir.path, what + "-" + safe_serial(serial) + "-" + local_time(when, "%Y%m%d-%H%M%S"));
  // The first try has no number, later ones run from "-2" to "-999"; with all of them taken the
  // result is EEXIST.
  for (int n = 1; n < 1000; ++n) {
    std::string path = stem;
    if (n > 1) path += '-' + std::to_string(n);
    path += ".img";
    // An older backup is never replaced, and the name only ever shows a complete file.
    const int error = create_file_atomically(path, memory.data(), memory.size(), 0600);
    if (error == EEXIST) continue;
    if (error != 0) return {"", FileError::from_errno(error)};
    return {path, {}};
  }
  return {"", FileError::from_errno(EEXIST)};
}

std::string log_file_name(const std::string& path) {
  return real_path(path).value_or(path);
}

std::string programming_log_path() {
  const StateDir dir = state_directory();
  return dir.path.empty() ? std::string() : path_in_folder(dir.path, "programming.log");
}

int append_programming_log(const ProgrammingLogEntry& e) {
  const std::string path = programming_log_path();
  // programming_log_path drops the errno, so the directory is asked for again to get it.
  if (path.empty()) return state_directory().error;
  std::string line = local_time(e.when, "%Y-%m-%d %H:%M:%S");
  // Each field gets its tab even when empty, and log_field removes tabs inside it, so a line
  // always has eight columns counting the time.
  for (const std::string* f : {&e.program, &e.port, &e.identification, &e.serial, &e.software,
                               &e.file, &e.result}) {
    line += '\t';
    line += log_field(*f);
  }
  line += '\n';
  FileError opened;
  const UniqueFd fd = open_private_append(path, opened);
  if (!fd) return opened.os_error;
  return write_all(fd, reinterpret_cast<const unsigned char*>(line.data()), line.size());
}

// --- calibration backups and their markers ------------------------------------------------

namespace {

bool ends_with(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A calibration backup's name split into the radio key and when it was taken:
// "calibration-<key>-<YYYYMMDD>-<HHMMSS>[-<n>].img".
struct BackupName {
  std::string key;
  std::string stamp;  // YYYYMMDD-HHMMSS
  int sequence = 1;   // 2, 3, ... for a second backup within one second
};

// Works from the end of the name, because the key may itself contain dashes. With
// "03Z-01020304-YYYYMMDD-120000-2" left between prefix and ".img", it takes off "2", the time and
// the date, and the key "03Z-01020304" remains. Any part of the wrong shape, or an empty key,
// gives nullopt.
std::optional<BackupName> parse_backup_name(std::string_view name) {
  const std::string prefix = std::string(CALIBRATION_BACKUP_WHAT) + "-";
  if (name.rfind(prefix, 0) != 0 || !ends_with(name, ".img")) return std::nullopt;
  std::string_view rest = name.substr(prefix.size(), name.size() - prefix.size() - 4);
  BackupName b;
  // An optional "-n" after the time: the time is the last two parts of 8 and 6 digits.
  const auto last_part = [&rest]() {
    const std::size_t dash = rest.rfind('-');
    return dash == std::string_view::npos ? std::string_view{} : rest.substr(dash + 1);
  };
  // Fewer than six digits means a sequence number; six would be the time itself. Non-empty digits
  // also prove that a dash was found, so removing one more character stays in range.
  if (const std::string_view n = last_part(); all_digits(n) && n.size() < 6) {
    b.sequence = std::atoi(std::string(n).c_str());
    rest.remove_suffix(n.size() + 1);
  }
  const std::string_view time = last_part();
  if (time.size() != 6 || !all_digits(time)) return std::nullopt;
  // Six digits or eight, plus the dash before them. The views time and date stay valid, since this
  // only shortens rest.
  rest.remove_suffix(7);
  const std::string_view date = last_part();
  if (date.size() != 8 || !all_digits(date)) return std::nullopt;
  rest.remove_suffix(9);
  if (rest.empty()) return std::nullopt;
  b.key = std::string(rest);
  b.stamp = std::string(date) + "-" + std::string(time);
  return b;
}

// Stamps have a fixed width with the year first, so comparing them as text orders them by time.
// The sequence is compared as a number, which puts "-10" after "-2".
bool older_or_same(const BackupName& a, const BackupName& b) {
  return a.stamp != b.stamp ? a.stamp < b.stamp : a.sequence <= b.sequence;
}

// The backups in `dir` of the radio `key` whose marker is there, with their names.
std::vector<std::pair<BackupName, std::string>> marked_backups(const std::string& dir,
                                                               const std::string& key) {
  std::vector<std::pair<BackupName, std::string>> found;
  for (const std::string& entry : directory_entries(dir)) {
    const std::string_view name = entry;
    // The search goes from marker to backup, so a backup without a marker is not found, and a
    // marker whose backup is no regular file is passed over.
    if (!ends_with(name, UNRESTORED_SUFFIX)) continue;
    const std::string backup(name.substr(0, name.size() - std::strlen(UNRESTORED_SUFFIX)));
    const auto parsed = parse_backup_name(backup);
    if (!parsed || parsed->key != key) continue;
    const std::string path = path_in_folder(dir, backup);
    if (file_status(path).regular()) found.emplace_back(*parsed, path);
  }
  // std::sort needs a strict order, and older_or_same is true for equal names; asking both ways
  // leaves only "older".
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
    return older_or_same(a.first, b.first) && !older_or_same(b.first, a.first);
  });
  return found;
}

}  // namespace

FileError mark_unrestored(const std::string& backup_path) {
  const std::string marker = backup_path + UNRESTORED_SUFFIX;
  FileError opened;
  const UniqueFd fd = open_private_file(marker, opened);
  if (!fd) return opened;
  if (const int error = sync_file(fd); error != 0) return FileError::from_errno(error);
  // The file's own flush does not cover its directory entry, so the directory is synced too.
  sync_directory(directory_of(backup_path));
  return {};
}

std::vector<std::string> unrestored_backups(const std::string& radio_key) {
  std::vector<std::string> paths;
  const StateDir dir = state_directory();
  // No state directory gives the same empty list as no marked backups.
  if (dir.path.empty()) return paths;
  for (auto& [name, path] : marked_backups(dir.path, radio_key)) paths.push_back(std::move(path));
  return paths;
}

int settle_unrestored(const std::string& backup_path) {
  const auto own = parse_backup_name(name_in_path(backup_path));
  // Without its own marker nothing is settled, so older markers stay even if they are there.
  if (!own || !file_status(backup_path + UNRESTORED_SUFFIX).exists()) return 0;
  const std::string dir = directory_of(backup_path);
  int removed = 0;
  // The folder searched is the backup's own, not the state directory. The comparison includes the
  // backup itself: settling "-2" also clears the unnumbered one of that second but leaves "-3".
  // Only markers really removed are counted.
  for (const auto& [name, path] : marked_backups(dir, own->key))
    if (older_or_same(name, *own)) removed += remove_file(path + UNRESTORED_SUFFIX) == 0;
  if (removed > 0) sync_directory(dir);
  return removed;
}
