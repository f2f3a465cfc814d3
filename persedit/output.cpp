#include "persedit/output.h"

#include <cerrno>
#include <string>

#include "common/text.h"

const char* output_error_text(int error) {
  if (error == OUTPUT_EXISTS) return "the file exists (--force replaces it)";
  if (error == OUTPUT_NOT_REGULAR) return "not a regular file";
  if (error == OUTPUT_READ_ONLY) return "the file is read-only";
  if (error == OUTPUT_BUSY) {
    static const std::string busy = text_printf(
        "another program is changing the file (waited %d seconds for it)", FILE_LOCK_WAIT_MS / 1000);
    return busy.c_str();
  }
  return file_error_text(error);
}

int output_allowed(const std::string& path, bool replace) {
  const FileStatus st = file_status(path);
  if (!st.exists()) {
    if (st.error != ENOENT) return st.error;
    // A dangling symbolic link would create its target somewhere else.
    if (link_status(path).exists()) return OUTPUT_NOT_REGULAR;
    return 0;
  }
  if (!st.regular()) return st.directory() ? EISDIR : OUTPUT_NOT_REGULAR;
  return replace ? 0 : OUTPUT_EXISTS;
}

HeldOutput hold_output(const std::string& path, bool replace) {
  HeldOutput held;
  held.error = output_allowed(path, replace);
  if (held.error != 0 || !file_status(path).exists()) return held;  // nothing to replace
  FileError why;
  held.lock = open_locked(path, FileAccess::update, FILE_LOCK_WAIT_MS, why);
  if (!held.lock) {
    // The permission bits, as the user's own writes would meet them (root's writes do not).
    if ((why.is_os(EACCES) && write_permission(path) != 0) || why.is_os(EROFS)) {
      held.error = OUTPUT_READ_ONLY;
    } else if (why.kind == FileError::Kind::busy) {
      held.error = OUTPUT_BUSY;
    } else if (why.kind == FileError::Kind::not_regular) {
      held.error = OUTPUT_NOT_REGULAR;
    } else {
      held.error = why.kind == FileError::Kind::os ? why.os_error : EIO;
    }
    return held;
  }
  if (const FileStatus st = file_status(held.lock); st.exists())
    held.links = static_cast<unsigned long>(st.links);
  return held;
}

int write_personality(const std::string& path, const PersonalityRecord& record, bool replace) {
  if (const int e = output_allowed(path, replace); e != 0) return e;
  const auto* data = reinterpret_cast<const unsigned char*>(&record);
  if (replace && file_status(path).exists()) return replace_file_atomically(path, data, sizeof record, true);
  const int e = create_file_atomically(path, data, sizeof record, 0666);
  return e == EEXIST ? OUTPUT_EXISTS : e;
}
