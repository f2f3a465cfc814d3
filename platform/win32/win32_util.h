// What the Windows side of the platform layer shares inside itself: UTF-8 names as the wide
// API takes them, the system's error codes as errno values, and the pieces the stop
// handler and the file writes reach in each other.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

// `name` (UTF-8) in UTF-16; nullopt when it is no valid UTF-8.
std::optional<std::wstring> wide_name(const std::string& name);
// UTF-16 text as UTF-8; `length` -1 for a text ended by a null.
std::string utf8_name(const wchar_t* text, int length = -1);
inline std::string utf8_name(const std::wstring& text) {
  return utf8_name(text.c_str(), static_cast<int>(text.size()));
}

// The errno value for a system error code (GetLastError), from one table; EIO for a code it
// does not know.
int errno_of_error(DWORD code);
inline int errno_of_last_error() { return errno_of_error(::GetLastError()); }
// The text of an errno value, also for those the runtime's strerror does not know
// (EOPNOTSUPP, ELOOP, ...).
const char* errno_text(int error);

// Removes the temporary file an atomic write has open, if there is one (file_util.cpp).
void remove_temporary_now();
// The handler remove_temporary_file_on_signals installs: the temporary removed, then the
// program ended as the console's event would have ended it (stop_signals.cpp).
void remove_temporary_and_end(int sig);

// The console's events that have no signal number of the runtime's, as stop signals. Ctrl+C
// is SIGINT and Ctrl+Break SIGBREAK.
inline constexpr int SIGNAL_CONSOLE_CLOSE = 64 + CTRL_CLOSE_EVENT;
inline constexpr int SIGNAL_LOGOFF = 64 + CTRL_LOGOFF_EVENT;
inline constexpr int SIGNAL_SHUTDOWN = 64 + CTRL_SHUTDOWN_EVENT;
// The signal number of a console event (CTRL_C_EVENT, ...); 0 for one it does not know.
int signal_of_console_event(unsigned long event);
// What the console's control handler does with `event`: true when the program took it,
// false when the system's default (the end of the program) follows. For the events after
// which the system ends the program (the close, log-off, shut-down) it returns only when
// the program has served the stop (stop_request_served) or after STOP_EXIT_WAIT_MS.
bool deliver_console_event(unsigned long event);
inline constexpr int STOP_EXIT_WAIT_MS = 10000;
