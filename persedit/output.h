// How persedit writes a personality file: never half a file, never over another file by
// accident, never into anything but a regular file, never over a read-only one, and never
// while another program changes it.
#pragma once

#include <functional>
#include <string>

#include "platform/file_util.h"
#include "common/personality.h"

// What persedit says of a file it will not write: the name is taken (and may not be
// replaced: exists, which --force lifts), it is not a regular file (a directory, a FIFO, a
// device), the file may not be written (read_only: its permission bits say so for this
// user), another program held it for longer than persedit waits (busy), or the system's
// error.
std::string output_error_text(const FileError& error);

// Whether `path` may receive a new personality: none when it does not exist, or exists as
// a regular file and `replace` is set; else exists or not_regular (or the system's error
// of looking at it).
FileError output_allowed(const std::string& path, bool replace);

// The file a command is about to replace (or, with nothing at the name, nothing), held from
// before it is read until it is replaced: opened for update, so that a file the user may not
// write is refused as read-only as the programmer refuses it, and locked (open_locked), so
// that two edits of one file take turns and the second one reads what the first wrote.
struct HeldOutput {
  UniqueFd lock;          // the file locked; closed, so unlocked, when this ends
  FileError error;        // why the file may not be replaced (output_allowed's, or the above)
  unsigned long links = 1;  // the file's hard links, the name included
};
// Called once, with the file's name, when another program holds the file and the wait for it
// begins (an editor holds its file for as long as it is open), so that the user learns why
// nothing seems to happen.
using LockWaitNotice = std::function<void(const std::string& path)>;
HeldOutput hold_output(const std::string& path, bool replace, const LockWaitNotice& waiting = {});

// Writes the record to `path`: a new file is created without ever replacing one that
// appears meanwhile; an existing one (only with `replace`) is replaced in one rename by a
// complete file with the same owner, group and mode (refused when the owner and group
// cannot be kept). None or the error; on any error the old file is as it was.
FileError write_personality(const std::string& path, const PersonalityRecord& record, bool replace);
