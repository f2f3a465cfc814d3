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

// The user's folder for state (platform/folders.h) with the subfolder `sub`, as a help text
// says it: "$XDG_STATE_HOME/rvx (default ~/.local/state/rvx)"; on Windows "%LOCALAPPDATA%\rvx".
std::string user_state_folder_text(const std::string& sub);
