// How this system names the devices and folders the programs' messages and help speak of.
#pragma once

#include <string>
#include <string_view>

// The device of the PC's serial port `number` (1 for COM1, 2 for COM2): /dev/ttyS0 and
// /dev/ttyS1 on Linux, COM1 and COM2 on Windows.
std::string serial_port_device(int number);

// Whether `text` can name a serial device as this system writes one: an absolute path on
// Linux (/dev/ttyUSB0); on Windows any name (COM3, \\.\COM12, another driver's device),
// which the port's open then finds or refuses. And the device a message gives as an example.
bool can_name_serial_device(std::string_view text);
const char* serial_device_example();

// The folders of platform/folders.h as a user writes them: the user's settings folder
// ("~/.config") and the one every user shares ("/etc"), and the character between a folder
// and a name ('/').
const char* user_settings_folder_text();
const char* system_settings_folder_text();
char folder_separator();

// Whether `c` ends a folder's name in a path: '/' everywhere, and this system's own.
inline bool is_folder_separator(char c) { return c == '/' || c == folder_separator(); }

// `name` in the folder `dir`, joined as this system writes a path (the name a message
// shows); a folder written with a separator at its end takes no second one.
inline std::string path_in_folder(const std::string& dir, std::string_view name) {
  const bool ends = !dir.empty() && is_folder_separator(dir.back());
  return (ends ? dir : dir + folder_separator()) + std::string(name);
}

// The file's own name in `path`: what follows its last folder separator, or all of it.
inline std::string_view name_in_path(std::string_view path) {
  std::size_t start = path.size();
  while (start > 0 && !is_folder_separator(path[start - 1])) --start;
  return path.substr(start);
}

// The user's folder for state (platform/folders.h) with the subfolder `sub`, as a help text
// says it: "$XDG_STATE_HOME/rvx (default ~/.local/state/rvx)"; on Windows "%LOCALAPPDATA%\rvx".
std::string user_state_folder_text(const std::string& sub);
