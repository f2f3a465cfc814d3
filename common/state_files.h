// Files the programs keep per user, outside any personality or program directory: backups
// of whole radio memories taken before a write, and the programming log (one line per
// write to a radio). Both live in the state directory $XDG_STATE_HOME/rvx, or
// ~/.local/state/rvx when XDG_STATE_HOME is unset or not an absolute path.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>

struct StateDir {
  std::string path;  // empty when no directory could be made
  int error = 0;     // errno of the failure
};

// The state directory, made (mode 0700) with its parents when missing.
StateDir state_directory();

struct BackupResult {
  std::string path;  // the file written; empty on failure
  int error = 0;     // errno of the failure
};

// Writes `memory` (a whole radio image) as a new file in the state directory, named
// "<what>-<serial>-<YYYYMMDD-HHMMSS>.img" from the local time `when`; a name already taken
// gets "-2", "-3", ... so an older backup is never overwritten. The serial number is kept
// to letters, digits and '-'; an empty one is written as "unknown". The file is complete
// (written, flushed to disk) before its name appears.
BackupResult write_radio_backup(const std::string& what, const std::string& serial,
                                std::span<const std::uint8_t> memory, std::time_t when);

// One write to a radio, as the programming log records it.
struct ProgrammingLogEntry {
  std::time_t when = 0;
  std::string program;         // "progradio", "maint", "radioimage"
  std::string port;            // device path
  std::string identification;  // the radio's identification text
  std::string serial;
  std::string software;        // software revision
  std::string file;            // what was written (a personality, an image); may be empty
  std::string result;          // "verified", "failed: ...", ...
};

// What the log names a file by: its real path when it resolves, else the path as given.
std::string log_file_name(const std::string& path);

// Path of the log, "<state dir>/programming.log" (empty when there is no state directory).
std::string programming_log_path();

// Appends one tab-separated line (local time as YYYY-MM-DD HH:MM:SS, then the fields in the
// order above; tabs and control characters in a field become spaces). Returns 0 or an
// errno; callers treat a failure as a warning, never as a failure of the run.
int append_programming_log(const ProgrammingLogEntry& entry);
