// Files the programs keep per user, outside any personality or program directory: backups
// of whole radio memories taken before a write, and the programming log (one line per
// write to a radio). Both live in the state directory $XDG_STATE_HOME/rvx, or
// ~/.local/state/rvx when XDG_STATE_HOME is unset or not an absolute path.
#pragma once

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "platform/file_util.h"

struct StateDir {
  std::string path;  // empty when no directory could be made
  int error = 0;     // errno of the failure
};

// The state directory, made (mode 0700) with its parents when missing.
StateDir state_directory();

struct BackupResult {
  std::string path;  // the file written; empty on failure
  FileError error;   // why it could not be written
};

// Writes `memory` (a whole radio image) as a new file in the state directory, named
// "<what>-<serial>-<YYYYMMDD-HHMMSS>.img" from the local time `when`; a name already taken
// gets "-2", "-3", ... so an older backup is never overwritten. The serial number is kept
// to letters, digits and '-'; an empty one is written as "unknown". The file is complete
// (written, flushed to disk) before its name appears.
BackupResult write_radio_backup(const std::string& what, const std::string& serial,
                                std::span<const std::uint8_t> memory, std::time_t when);

// Calibration backups: write_radio_backup(CALIBRATION_BACKUP_WHAT, radio key, ...), each
// with a marker, the backup's name followed by UNRESTORED_SUFFIX, from before the radio is
// written until a verified write puts its channels back.
inline constexpr const char* CALIBRATION_BACKUP_WHAT = "calibration";
inline constexpr const char* UNRESTORED_SUFFIX = ".unrestored";

// Makes the marker of `backup_path`, on disk (flushed) when no error comes back.
FileError mark_unrestored(const std::string& backup_path);

// The calibration backups of the radio `radio_key` in the state directory whose marker is
// there, oldest first.
std::vector<std::string> unrestored_backups(const std::string& radio_key);

// After a verified write of the calibration backup `backup_path` (or of the channels it
// replaced): its marker and the marker of every older backup of the same radio beside it
// are removed; the backups themselves stay. A file not named as a calibration backup, or
// without a marker of its own, settles nothing. Returns the markers removed.
int settle_unrestored(const std::string& backup_path);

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
