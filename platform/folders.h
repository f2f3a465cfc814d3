// The folders the programs keep their files in, as this system names them.
#pragma once

#include <string>

// Directory of the running executable, without a trailing slash; "." when it cannot be
// found.
std::string program_directory();

// The user's folder for settings ($XDG_CONFIG_HOME, else ~/.config) and for state that
// outlives a run ($XDG_STATE_HOME, else ~/.local/state), without the suite's own
// subfolder; empty when neither the variable nor the home folder is an absolute path.
std::string user_settings_folder();
std::string user_state_folder();

// The system's folder for settings every user shares (/etc).
std::string system_settings_folder();
