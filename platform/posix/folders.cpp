/*
 * Finds the folders for settings and state and the one that holds the running program. The user
 * folders are read from the environment at each call; an empty string means that neither the XDG
 * variable nor HOME held an absolute path.
 */
#include "platform/folders.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>

#include "platform/file_util.h"

namespace {

bool is_absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// The variable `xdg` when it holds an absolute path, else `fallback` under the home folder.
std::string xdg_folder(const char* xdg, const char* fallback) {
  const char* set = std::getenv(xdg);
  if (is_absolute(set)) return set;
  const char* home = std::getenv("HOME");
  if (is_absolute(home)) return std::string(home) + "/" + fallback;
  return {};
}

}  // namespace

std::string program_directory() {
  char buf[PATH_MAX];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink adds no terminator, so n sets the string's length.
  if (n <= 0) return ".";
  return directory_of(std::string(buf, static_cast<std::size_t>(n)));
}

std::string user_settings_folder() { return xdg_folder("XDG_CONFIG_HOME", ".config"); }

std::string user_state_folder() { return xdg_folder("XDG_STATE_HOME", ".local/state"); }

std::string system_settings_folder() { return "/etc"; }
