/*
 * Builds the Linux wording for messages and help from fixed text; nothing here reads the
 * environment or the file system.
 */
#include "platform/system_names.h"

// Needs a `number` of 1 or more: 0 would give "/dev/ttyS-1".
std::string serial_port_device(int number) { return "/dev/ttyS" + std::to_string(number - 1); }

// Only the first character counts, so empty text is refused.
bool can_name_serial_device(std::string_view text) { return text.starts_with('/'); }
const char* serial_device_example() { return "/dev/ttyUSB0"; }

const char* user_settings_folder_text() { return "~/.config"; }
const char* system_settings_folder_text() { return "/etc"; }
char folder_separator() { return '/'; }

std::string user_state_folder_text(const std::string& sub) {
  return "$XDG_STATE_HOME/" + sub + " (default ~/.local/state/" + sub + ")";
}

const char* stop_requests_text() {
  return "Ctrl+C, SIGTERM, SIGHUP and every other signal that would end it (SIGUSR1, SIGALRM,\n...)";
}
const char* broken_pipe_text() { return " SIGPIPE is ignored."; }
