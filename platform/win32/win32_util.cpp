/*
 * Converts names between UTF-8 and UTF-16, and turns system error codes into errno values and
 * those into text. Each conversion asks the system twice with the same arguments, first for the
 * length and then to fill a string of that size. The two lookups scan constant tables and chain:
 * ERROR_STOPPED_ON_SYMLINK becomes ELOOP, which then reads "Too many levels of symbolic links".
 */
#include "win32_util.h"

#include <cerrno>
#include <cstring>
#include <iterator>

std::optional<std::wstring> wide_name(const std::string& name) {
  // The system call fails on a length of 0, so without this an empty name would come back as
  // invalid UTF-8.
  if (name.empty()) return std::wstring();
  // MB_ERR_INVALID_CHARS makes a malformed sequence fail instead of being replaced. The explicit
  // length keeps a terminating null out of the count: the two bytes C3 A9 give n = 1.
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()),
                                      nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), out.data(), n);
  return out;
}

std::string utf8_name(const wchar_t* text, int length) {
  // With flags 0 an unpaired surrogate becomes U+FFFD and is no failure, so such a name does not
  // convert back to the same UTF-16.
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  // Also the way out for a `length` of 0; a failure and an empty text look the same to the caller.
  if (n <= 0) return {};
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  // With -1, L"ab" gives n = 3 and the pop leaves "ab"; with an explicit length of 2, n is 2 and
  // nothing may be dropped.
  if (length < 0 && !out.empty()) out.pop_back();  // the null the count included
  return out;
}

namespace {

#ifndef ERROR_STOPPED_ON_SYMLINK
constexpr DWORD ERROR_STOPPED_ON_SYMLINK = 681;  // not in every SDK's headers
#endif

struct ErrorCode {
  DWORD code;
  int error;
};

// The system's codes as the errno values a POSIX system gives for the same failure. A file
// another program keeps from us (its sharing mode, a lock on its bytes) is busy.
constexpr ErrorCode ERRORS[] = {
    {ERROR_FILE_NOT_FOUND, ENOENT},
    {ERROR_PATH_NOT_FOUND, ENOENT},
    {ERROR_INVALID_DRIVE, ENOENT},
    {ERROR_BAD_NETPATH, ENOENT},
    {ERROR_BAD_NET_NAME, ENOENT},
    {ERROR_BAD_PATHNAME, ENOENT},
    {ERROR_INVALID_NAME, ENOENT},
    {ERROR_DIRECTORY, ENOTDIR},
    {ERROR_ACCESS_DENIED, EACCES},
    {ERROR_INVALID_ACCESS, EACCES},
    {ERROR_NETWORK_ACCESS_DENIED, EACCES},
    {ERROR_CANNOT_MAKE, EACCES},
    {ERROR_DELETE_PENDING, EACCES},
    {ERROR_CURRENT_DIRECTORY, EACCES},
    {ERROR_PRIVILEGE_NOT_HELD, EPERM},
    {ERROR_INVALID_OWNER, EPERM},
    {ERROR_WRITE_PROTECT, EROFS},
    {ERROR_FILE_EXISTS, EEXIST},
    {ERROR_ALREADY_EXISTS, EEXIST},
    {ERROR_SHARING_VIOLATION, EBUSY},
    {ERROR_LOCK_VIOLATION, EBUSY},
    {ERROR_LOCKED, EBUSY},
    {ERROR_DRIVE_LOCKED, EBUSY},
    {ERROR_UNABLE_TO_REMOVE_REPLACED, EBUSY},
    {ERROR_UNABLE_TO_MOVE_REPLACEMENT, EBUSY},
    {ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, EBUSY},
    {ERROR_DISK_FULL, ENOSPC},
    {ERROR_HANDLE_DISK_FULL, ENOSPC},
    {ERROR_TOO_MANY_OPEN_FILES, EMFILE},
    {ERROR_NOT_ENOUGH_MEMORY, ENOMEM},
    {ERROR_OUTOFMEMORY, ENOMEM},
    {ERROR_INVALID_HANDLE, EBADF},
    {ERROR_INVALID_PARAMETER, EINVAL},
    {ERROR_NEGATIVE_SEEK, EINVAL},
    {ERROR_INVALID_FUNCTION, EINVAL},
    {ERROR_FILENAME_EXCED_RANGE, ENAMETOOLONG},
    {ERROR_BUFFER_OVERFLOW, ENAMETOOLONG},
    {ERROR_DIR_NOT_EMPTY, ENOTEMPTY},
    {ERROR_NOT_SAME_DEVICE, EXDEV},
    {ERROR_BROKEN_PIPE, EPIPE},
    {ERROR_NO_DATA, EPIPE},
    {ERROR_NOT_SUPPORTED, EOPNOTSUPP},
    {ERROR_CANT_RESOLVE_FILENAME, ELOOP},
    {ERROR_STOPPED_ON_SYMLINK, ELOOP},
    {ERROR_OPERATION_ABORTED, EINTR},
    {ERROR_NOT_READY, ENXIO},
    {ERROR_DEV_NOT_EXIST, ENXIO},
    {ERROR_BAD_UNIT, ENODEV},
    {ERROR_SEM_TIMEOUT, ETIMEDOUT},
    {ERROR_CRC, EIO},
    {ERROR_GEN_FAILURE, EIO},
    {ERROR_IO_DEVICE, EIO},
};

// The errno values of the POSIX supplement that the runtime's strerror calls unknown.
struct ErrnoText {
  int error;
  const char* text;
};
constexpr ErrnoText TEXTS[] = {
    {EOPNOTSUPP, "Operation not supported"},
    {ENOTSUP, "Operation not supported"},
    {ELOOP, "Too many levels of symbolic links"},
    {ETIMEDOUT, "Connection timed out"},
};

}  // namespace

int errno_of_error(DWORD code) {
  for (const ErrorCode& e : ERRORS)
    if (e.code == code) return e.error;
  // ERROR_SUCCESS is not in the table either, so the result is never 0, even when no error was
  // set.
  return EIO;
}

const char* errno_text(int error) {
  for (const ErrnoText& t : TEXTS)
    if (t.error == error) return t.text;
  // This text belongs to the runtime and a later strerror call may overwrite it; copy it to keep
  // it.
  return std::strerror(error);
}
