/*
 * Builds ordered lists of directories from the program's own directory and picks the first match
 * in them. The settings lookups take a list the caller has built, so one list can serve both the
 * 7-byte file and rvx.conf, while the help lookup builds its own. The lookups hand back paths
 * only; opening the files is left to the caller.
 */
#include "common/search_path.h"

#include <cstdlib>
#include <filesystem>

#include "platform/file_util.h"
#include "platform/folders.h"
#include "platform/system_names.h"
#include "common/settings.h"

// Set by the build from the install prefix: the data directory, and the same directory
// relative to the directory the programs are installed in.
#ifndef RVX_INSTALL_DATADIR
#define RVX_INSTALL_DATADIR "/usr/local/share"
#endif
#ifndef RVX_BIN_TO_DATADIR
#define RVX_BIN_TO_DATADIR "../share"
#endif

namespace {

constexpr const char* HELP_DIRECTORY_NAME = "HELP";
constexpr const char* INSTALLED_HELP = "rvx/help";

bool is_directory(const std::string& path) { return file_status(path).directory(); }

std::string normal(const std::string& path) {
  // Works on the text alone, so the path need not exist: /opt/rvx/bin/../share becomes
  // /opt/rvx/share.
  return std::filesystem::path(path).lexically_normal().string();
}

// `dir` and `name` joined as the system writes a path, so that --show-config shows the
// settings files as the user would name them.
std::string joined(const std::string& dir, const char* name) { return path_in_folder(dir, name); }

}  // namespace

std::string user_config_directory() {
  const std::string base = user_settings_folder();
  // An empty base stays empty, which settings_directories takes as the sign to leave the entry
  // out.
  return base.empty() ? std::string() : joined(base, CONFIG_SUBDIRECTORY);
}

std::vector<std::string> settings_directories(const std::string& program_dir) {
  std::vector<std::string> dirs{program_dir};
  if (std::string user = user_config_directory(); !user.empty()) dirs.push_back(std::move(user));
  dirs.push_back(joined(system_settings_folder(), CONFIG_SUBDIRECTORY));
  return dirs;
}

std::optional<SettingsFile> find_settings_file(const std::vector<std::string>& directories) {
  for (std::size_t i = 0; i < directories.size(); ++i) {
    // Only index 0 is marked as beside the program, so the caller must keep the program directory
    // first; load_settings_progradio opens that file for update.
    if (auto path = find_nocase(directories[i], SETTINGS_FILE_NAME))
      return SettingsFile{std::move(*path), i == 0};
  }
  return std::nullopt;
}

std::optional<std::string> find_text_settings_file(const std::vector<std::string>& directories) {
  for (const std::string& d : directories) {
    std::string path = joined(d, TEXT_SETTINGS_FILE_NAME);
    // The first entry ends the search even if it later proves unreadable, so it is reported and
    // not passed over for one in /etc/rvx.
    if (link_status(path).exists()) return path;
  }
  return std::nullopt;
}

std::vector<std::string> help_directories(const std::string& program_dir) {
  std::vector<std::string> dirs;
  // The upper-case name stands in when nothing matches, so the list has a front for
  // find_help_directory to fall back on.
  dirs.push_back(find_nocase(program_dir, HELP_DIRECTORY_NAME)
                     .value_or(program_dir + "/" + HELP_DIRECTORY_NAME));
  dirs.push_back(normal(program_dir + "/" + RVX_BIN_TO_DATADIR + "/" + INSTALLED_HELP));
  std::string installed = normal(std::string(RVX_INSTALL_DATADIR) + "/" + INSTALLED_HELP);
  // For programs in /usr/local/bin and the default macros both forms give
  // /usr/local/share/rvx/help, which is then listed once.
  if (installed != dirs.back()) dirs.push_back(std::move(installed));
  return dirs;
}

std::string find_help_directory(const std::string& program_dir) {
  const std::vector<std::string> dirs = help_directories(program_dir);
  for (const std::string& d : dirs)
    if (is_directory(d)) return d;
  return dirs.front();
}
