/*
 * Decides whether a path may take a personality file, locks an existing one, and writes the
 * record. hold_output and write_personality both go through output_allowed, so the rules are
 * checked again at the time of writing. The lock lives in the HeldOutput returned, which the
 * caller keeps until the write is done.
 */
#include "persedit/output.h"

#include <cerrno>
#include <string>

#include "common/text.h"

std::string output_error_text(const FileError& error) {
  switch (error.kind) {
    case FileError::Kind::exists: return "the file exists (--force replaces it)";
    case FileError::Kind::busy:
      return text_printf("another program is changing the file (waited %d seconds for it)",
                         FILE_LOCK_WAIT_MS / 1000);
    default: return file_error_text(error);
  }
}

FileError output_allowed(const std::string& path, bool replace) {
  const FileError not_regular{FileError::Kind::not_regular, 0};
  const FileStatus st = file_status(path);
  if (!st.exists()) {
    // Only ENOENT means the name is free; another error, such as EACCES on a parent directory, is
    // reported.
    if (st.error != ENOENT) return FileError::from_errno(st.error);
    // A dangling symbolic link would create its target somewhere else.
    if (link_status(path).exists()) return not_regular;
    return {};
  }
  // Tested before `replace`, so --force does not lift the refusal of a directory or device.
  if (!st.regular()) return st.directory() ? FileError::from_errno(EISDIR) : not_regular;
  return replace ? FileError{} : FileError{FileError::Kind::exists, 0};
}

HeldOutput hold_output(const std::string& path, bool replace, const LockWaitNotice& waiting) {
  HeldOutput held;
  held.error = output_allowed(path, replace);
  if (held.error.failed() || !file_status(path).exists()) return held;  // nothing to replace
  FileError why;
  // A wait of 0 first, so `waiting` is called only when the file is busy, before the long wait.
  held.lock = open_locked(path, FileAccess::update, 0, why);
  if (!held.lock && why.kind == FileError::Kind::busy) {
    if (waiting) waiting(path);
    held.lock = open_locked(path, FileAccess::update, FILE_LOCK_WAIT_MS, why);
  }
  if (!held.lock) {
    // The permission bits, as the user's own writes would meet them (root's writes do not).
    if ((why.is_os(EACCES) && write_permission(path) != 0) || why.is_os(EROFS)) {
      held.error = {FileError::Kind::read_only, 0};
    } else if (why.kind == FileError::Kind::busy || why.kind == FileError::Kind::not_regular ||
               why.kind == FileError::Kind::os) {
      held.error = why;
    } else {
      // A kind not listed above becomes EIO, so a failed lock still sets an error.
      held.error = FileError::from_errno(EIO);
    }
    return held;
  }
  if (const FileStatus st = file_status(held.lock); st.exists())
    held.links = static_cast<unsigned long>(st.links);
  return held;
}

FileError write_personality(const std::string& path, const PersonalityRecord& record, bool replace) {
  if (const FileError e = output_allowed(path, replace); e.failed()) return e;
  const auto* data = reinterpret_cast<const unsigned char*>(&record);
  if (replace && file_status(path).exists())
    return FileError::from_errno(replace_file_atomically(path, data, sizeof record, true));
  // A file that appeared since the check gives EEXIST, reported as `exists`.
  const int e = create_file_atomically(path, data, sizeof record, 0666);
  return e == EEXIST ? FileError{FileError::Kind::exists, 0} : FileError::from_errno(e);
}
