// Where the programs find the files that lie beside them on a DOS-style install and in the
// system's directories once installed: the settings file and the help texts. The program
// directory always comes first, so a built tree or a copied folder keeps working.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/settings.h"

// Settings: the program directory, then the user's configuration directory
// ($XDG_CONFIG_HOME/rvx, else ~/.config/rvx), then the system's (/etc/rvx); the folders
// below rvx come from platform/folders.h.
inline constexpr const char* CONFIG_SUBDIRECTORY = "rvx";

// $XDG_CONFIG_HOME/rvx when XDG_CONFIG_HOME is set to an absolute path, else $HOME/.config/rvx;
// empty when neither can be found.
std::string user_config_directory();

// The directories searched for the settings file, in order.
std::vector<std::string> settings_directories(const std::string& program_dir);

// The settings file in use: the first directory of `directories` that holds it. nullopt when
// none does, and the built-in defaults apply.
std::optional<SettingsFile> find_settings_file(const std::vector<std::string>& directories);

// The text settings file rvx.conf in use: the first directory of `directories` that holds
// an entry of that name (exactly; a directory or FIFO of that name is found, and then
// refused when read). nullopt when none does.
std::optional<std::string> find_text_settings_file(const std::vector<std::string>& directories);

// Help texts: HELP below the program directory (any letter case), then the installed share
// directory beside the program's bin directory (share/rvx/help, which also works for a
// package unpacked anywhere), then the one of the install prefix the programs were built for.
std::vector<std::string> help_directories(const std::string& program_dir);

// The first of help_directories that exists; when none does, HELP below the program
// directory, so that a message names the place a user would look first.
std::string find_help_directory(const std::string& program_dir);
