// Windows names a serial port by its COM number and the settings folders by the variables
// that hold them.
#include "platform/system_names.h"

std::string serial_port_device(int number) { return "COM" + std::to_string(number); }

bool can_name_serial_device(std::string_view text) { return !text.empty(); }
const char* serial_device_example() { return "COM3"; }

const char* user_settings_folder_text() { return "%APPDATA%"; }
const char* system_settings_folder_text() { return "%PROGRAMDATA%"; }
char folder_separator() { return '\\'; }

std::string user_state_folder_text(const std::string& sub) { return "%LOCALAPPDATA%\\" + sub; }

// The console's control events that platform/win32/stop_signals.cpp hands to the program
// (the log-off and the shut-down reach a console program only at times).
const char* stop_requests_text() { return "Ctrl+C, Ctrl+Break and closing the console\nwindow"; }
const char* broken_pipe_text() { return ""; }
