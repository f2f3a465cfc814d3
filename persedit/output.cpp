/*
 * Decides whether a path may receive a personality, and puts the record there whole or not at all.
 * write_personality asks output_allowed first, then either renames a finished copy over the
 * existing file or creates a new one, which fails if the name was taken meanwhile. Results are 0,
 * a positive errno or one of two negative codes, so the two kinds of error cannot be confused, and
 * output_error_text turns either into words.
 */
#include "persedit/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "common/file_util.h"

const char* output_error_text(int error) {
  if (error == OUTPUT_EXISTS) return "the file exists (--force replaces it)";
  if (error == OUTPUT_NOT_REGULAR) return "not a regular file";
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

namespace {

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// A complete copy beside the file, with its owner, group and mode, renamed over it.
int replace_keeping_owner(const std::string& path, const unsigned char* data, std::size_t size) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return errno;
  const std::string target = resolved;
  struct stat old {};
  if (::stat(target.c_str(), &old) != 0) return errno;
  if (!S_ISREG(old.st_mode)) return OUTPUT_NOT_REGULAR;
  std::string tmp = target + ".XXXXXX";
  UniqueFd fd(::mkstemp(tmp.data()));
  if (!fd) return errno;
  auto fail = [&](int error) {
    fd.reset();
    ::unlink(tmp.c_str());
    return error;
  };
  // Owner before mode: changing the owner can clear the set-user-ID and set-group-ID bits, which
  // the fchmod below then puts back.
  if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
      ::fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
    return fail(errno);
  }
  if (::fchmod(fd.get(), old.st_mode & 07777) != 0) return fail(errno);
  if (const int e = write_all(fd.get(), data, size); e != 0) return fail(e);
  // The data must reach the disk before the rename, or a crash could leave the name on an
  // incomplete file.
  if (::fsync(fd.get()) != 0) return fail(errno);
  // The descriptor is released first so that fail() does not close it again; an error reported
  // only by close still prevents the rename.
  if (::close(fd.release()) != 0) return fail(errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(errno);
  UniqueFd dir(::open(directory_of(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) ::fsync(dir.get());
  return 0;
}

}  // namespace

int write_personality(const std::string& path, const PersonalityRecord& record, bool replace) {
  if (const int e = output_allowed(path, replace); e != 0) return e;
  const auto* data = reinterpret_cast<const unsigned char*>(&record);
  struct stat st {};
  if (replace && ::stat(path.c_str(), &st) == 0) return replace_keeping_owner(path, data, sizeof record);
  const int e = create_file_atomically(path, data, sizeof record, 0666);
  // EEXIST here means that the file appeared after output_allowed had looked.
  return e == EEXIST ? OUTPUT_EXISTS : e;
}
