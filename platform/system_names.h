// How this system names the devices and folders the programs' messages and help speak of.
#pragma once

#include <string>

// The device of the PC's serial port `number` (1 for COM1, 2 for COM2): /dev/ttyS0 and
// /dev/ttyS1 on Linux, COM1 and COM2 on Windows.
std::string serial_port_device(int number);

// The folders of platform/folders.h as a user writes them: the user's settings folder
// ("~/.config") and the one every user shares ("/etc"), and the character between a folder
// and a name ('/').
const char* user_settings_folder_text();
const char* system_settings_folder_text();
char folder_separator();
