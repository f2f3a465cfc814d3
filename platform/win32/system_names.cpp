// Windows names a serial port by its COM number and the settings folders by the variables
// that hold them.
#include "platform/system_names.h"

std::string serial_port_device(int number) { return "COM" + std::to_string(number); }

const char* user_settings_folder_text() { return "%APPDATA%"; }
const char* system_settings_folder_text() { return "%PROGRAMDATA%"; }
char folder_separator() { return '\\'; }
