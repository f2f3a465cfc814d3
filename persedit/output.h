// How persedit writes a personality file: never half a file, never over another file by
// accident, never into anything but a regular file.
#pragma once

#include <string>

#include "common/personality.h"

// errno-style result of a refusal before anything is written: the name is taken (and may
// not be replaced), or it is not a regular file (a directory, a FIFO, a device).
inline constexpr int OUTPUT_EXISTS = -1;
inline constexpr int OUTPUT_NOT_REGULAR = -2;
const char* output_error_text(int error);

// Whether `path` may receive a new personality: 0 when it does not exist, or exists as a
// regular file and `replace` is set; else OUTPUT_EXISTS or OUTPUT_NOT_REGULAR (or an errno
// of looking at it).
int output_allowed(const std::string& path, bool replace);

// Writes the record to `path`: a new file is created without ever replacing one that
// appears meanwhile; an existing one (only with `replace`) is replaced in one rename by a
// complete file with the same owner, group and mode. 0 or the error; on any error the old
// file is as it was.
int write_personality(const std::string& path, const PersonalityRecord& record, bool replace);
