#include "common/state_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/file_util.h"

namespace {

// mkdir -p with mode 0700 for what it makes; an existing directory is fine.
int make_directories(const std::string& path) {
  std::string part;
  std::size_t pos = 0;
  while (pos != std::string::npos) {
    pos = path.find('/', pos + 1);
    part = path.substr(0, pos);
    if (part.empty()) continue;
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::string local_time(std::time_t when, const char* format) {
  std::tm tm{};
  ::localtime_r(&when, &tm);
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, format, &tm);
  return std::string(text, n);
}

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
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  return out;
}

}  // namespace

StateDir state_directory() {
  std::string base;
  const char* xdg = std::getenv("XDG_STATE_HOME");
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {"", ENOENT};
    base = std::string(home) + "/.local/state";
  }
  const std::string dir = base + "/rvx";
  if (const int error = make_directories(dir); error != 0) return {"", error};
  return {dir, 0};
}

BackupResult write_radio_backup(const std::string& what, const std::string& serial,
                                std::span<const std::uint8_t> memory, std::time_t when) {
  const StateDir dir = state_directory();
  if (dir.path.empty()) return {"", dir.error};
  const std::string stem =
      dir.path + "/" + what + "-" + safe_serial(serial) + "-" + local_time(when, "%Y%m%d-%H%M%S");
  for (int n = 1; n < 1000; ++n) {
    const std::string path = stem + (n == 1 ? "" : "-" + std::to_string(n)) + ".img";
    // An older backup is never replaced, and the name only ever shows a complete file.
    const int error = create_file_atomically(path, memory.data(), memory.size(), 0600);
    if (error == EEXIST) continue;
    if (error != 0) return {"", error};
    return {path, 0};
  }
  return {"", EEXIST};
}

std::string log_file_name(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  std::string name = real != nullptr ? real : path;
  std::free(real);
  return name;
}

std::string programming_log_path() {
  const StateDir dir = state_directory();
  return dir.path.empty() ? std::string() : dir.path + "/programming.log";
}

int append_programming_log(const ProgrammingLogEntry& e) {
  const std::string path = programming_log_path();
  if (path.empty()) return state_directory().error;
  std::string line = local_time(e.when, "%Y-%m-%d %H:%M:%S");
  for (const std::string* f : {&e.program, &e.port, &e.identification, &e.serial, &e.software,
                               &e.file, &e.result}) {
    line += '\t';
    line += log_field(*f);
  }
  line += '\n';
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  if (!fd) return errno;
  return write_all(fd.get(), reinterpret_cast<const unsigned char*>(line.data()), line.size());
}
