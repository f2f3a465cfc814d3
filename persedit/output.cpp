#include "persedit/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno != ENOENT) return errno;
    // A dangling symbolic link would create its target somewhere else.
    if (::lstat(path.c_str(), &st) == 0) return OUTPUT_NOT_REGULAR;
    return 0;
  }
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : OUTPUT_NOT_REGULAR;
  return replace ? 0 : OUTPUT_EXISTS;
}

HeldOutput hold_output(const std::string& path, bool replace) {
  HeldOutput held;
  held.error = output_allowed(path, replace);
  struct stat st {};
  if (held.error != 0 || ::stat(path.c_str(), &st) != 0) return held;  // nothing to replace
  FileError why;
  held.lock.reset(open_locked(path, O_RDWR | O_CLOEXEC, FILE_LOCK_WAIT_MS, why));
  if (!held.lock) {
    // The permission bits, as the user's own writes would meet them (root's writes do not).
    if ((why.is_os(EACCES) && ::access(path.c_str(), W_OK) != 0) || why.is_os(EROFS)) {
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
  if (::fstat(held.lock.get(), &st) == 0) held.links = static_cast<unsigned long>(st.st_nlink);
  return held;
}

int write_personality(const std::string& path, const PersonalityRecord& record, bool replace) {
  if (const int e = output_allowed(path, replace); e != 0) return e;
  const auto* data = reinterpret_cast<const unsigned char*>(&record);
  struct stat st {};
  if (replace && ::stat(path.c_str(), &st) == 0) return replace_file_atomically(path, data, sizeof record, true);
  const int e = create_file_atomically(path, data, sizeof record, 0666);
  return e == EEXIST ? OUTPUT_EXISTS : e;
}
