// The files of the programs through the wide Win32 API. Names are UTF-8 and converted to
// UTF-16 for every call; errors are the system's codes mapped once to errno values
// (win32_util.h). A UniqueFd holds a C runtime descriptor made with _open_osfhandle over
// the file's handle: closing it closes the handle, and a back end reaches the handle with
// _get_osfhandle. Every read and write goes straight to the handle (ReadFile, WriteFile),
// never through the runtime's text mode.
#include "platform/file_util.h"

#include <windows.h>

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>
#include <sddl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <string_view>

#include "platform/stop_signals.h"
#include "../detail/shared.h"
#include "win32_util.h"

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::_close(fd_);
  fd_ = fd;
}

namespace {

HANDLE handle_of(int fd) {
  return fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// The file's handle as a runtime descriptor that owns it; on failure the handle is closed
// and -1 returned with errno set.
int descriptor_for(HANDLE h, FileAccess access) {
  const int flags = access == FileAccess::read ? _O_RDONLY : access == FileAccess::update ? _O_RDWR : _O_WRONLY;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(h), flags | _O_BINARY);
  if (fd < 0) {
    const int error = errno != 0 ? errno : EMFILE;
    ::CloseHandle(h);
    errno = error;
  }
  return fd;
}

DWORD desired_access(FileAccess access) {
  switch (access) {
    case FileAccess::read: return GENERIC_READ;
    case FileAccess::update: return GENERIC_READ | GENERIC_WRITE;
    case FileAccess::write: return GENERIC_WRITE;
  }
  return GENERIC_READ;
}

// Other programs may read, write, rename and remove a file the programs hold open, as they
// may on POSIX: a lock is what keeps writers apart, not the sharing mode.
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The security of a file or folder for its owner alone (the user who makes it, and the
// system, which backs it up): a protected list, so the folder's own is not inherited. Null
// when it cannot be built; the caller then makes the object with what it inherits.
SECURITY_ATTRIBUTES* private_security() {
  static SECURITY_ATTRIBUTES attributes{};
  static const bool built = [] {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    alignas(TOKEN_USER) unsigned char buffer[256];
    DWORD size = 0;
    const bool have_user = ::GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size) != 0;
    ::CloseHandle(token);
    wchar_t* user = nullptr;
    if (!have_user || !::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &user)) return false;
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(user) + L")(A;OICI;FA;;;SY)";
    ::LocalFree(user);
    PSECURITY_DESCRIPTOR sd = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &sd, nullptr))
      return false;
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = sd;  // kept for the whole process
    attributes.bInheritHandle = FALSE;
    return true;
  }();
  return built ? &attributes : nullptr;
}

// Whether permission bits give the group and others nothing (0600, 0700).
bool private_mode(unsigned mode) { return (mode & 077) == 0; }

FileStatus status_failed(int error) {
  FileStatus s;
  s.error = error;
  return s;
}

// Windows has no permission bits: the read-only attribute stands for the write bits of
// every class, so a plain file shows 0666 and a read-only one 0444 (folders 0777 and 0555).
unsigned permissions_of(DWORD attributes) {
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  unsigned bits = folder ? 0777 : 0666;
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) bits &= ~0222u;
  return bits;
}

bool is_symbolic_link(HANDLE h, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return false;
  return tag.ReparseTag == IO_REPARSE_TAG_SYMLINK;
}

// What an open handle shows; with `as_link`, a symbolic link opened as itself is one.
FileStatus status_of(HANDLE h, bool as_link) {
  FileStatus s;
  const DWORD type = ::GetFileType(h);
  if (type != FILE_TYPE_DISK) {
    if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) return status_failed(errno_of_last_error());
    s.type = FileType::other;  // a console, a pipe, a device
    s.links = 1;
    s.permissions = 0666;
    return s;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(h, &info)) return status_failed(errno_of_last_error());
  s.type = (as_link && is_symbolic_link(h, info.dwFileAttributes)) ? FileType::symbolic_link
           : (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileType::directory
                                                                     : FileType::regular;
  s.size = static_cast<long long>((static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
  s.device = info.dwVolumeSerialNumber;
  s.inode = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  s.links = info.nNumberOfLinks;
  s.permissions = permissions_of(info.dwFileAttributes);
  return s;
}

// The device a name stands for ("COM5", "\\.\COM5", "NUL"), without its prefix; empty
// for the name of a file. Such a name is never opened for its status: an open of a serial
// port sets its lines.
std::wstring device_of(const std::wstring& name) {
  std::wstring rest = name;
  const bool prefixed = rest.size() > 4 && (rest.rfind(LR"(\\.\)", 0) == 0 || rest.rfind(L"//./", 0) == 0);
  if (prefixed) rest = rest.substr(4);
  if (rest.empty() || rest.find_first_of(L"\\/:") != std::wstring::npos) return {};
  if (prefixed) return rest;
  std::wstring upper;
  for (const wchar_t c : rest) upper += (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c;
  for (const wchar_t* reserved : {L"CON", L"PRN", L"AUX", L"NUL"})
    if (upper == reserved) return rest;
  const bool numbered = upper.size() >= 4 && (upper.rfind(L"COM", 0) == 0 || upper.rfind(L"LPT", 0) == 0) &&
                        upper.find_first_not_of(L"0123456789", 3) == std::wstring::npos;
  return numbered ? rest : std::wstring();
}

// The status of the name `path`, through a handle that reads only its attributes (a folder
// too); a device only says whether the system knows it. A name the system will not open that way (a device in use, a file being deleted)
// still says what it is from its attributes, without device and file index.
FileStatus status_by_name(const std::string& path, bool as_link) {
  const std::optional<std::wstring> name = wide_name(path);
  if (!name) return status_failed(EILSEQ);
  if (const std::wstring device = device_of(*name); !device.empty()) {
    wchar_t target[1024];
    if (::QueryDosDeviceW(device.c_str(), target, static_cast<DWORD>(std::size(target))) == 0) return status_failed(ENOENT);
    FileStatus s;
    s.type = FileType::other;
    s.links = 1;
    s.permissions = 0666;
    return s;
  }
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (as_link ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const HANDLE h = ::CreateFileW(name->c_str(), FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING, flags, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    FileStatus s = status_of(h, as_link);
    ::CloseHandle(h);
    return s;
  }
  const int error = errno_of_last_error();
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (error == ENOENT || !::GetFileAttributesExW(name->c_str(), GetFileExInfoStandard, &data))
    return status_failed(error);
  FileStatus s;
  s.type = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileType::directory : FileType::regular;
  s.size = static_cast<long long>((static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
  s.links = 1;
  s.permissions = permissions_of(data.dwFileAttributes);
  return s;
}

// Opens `path` as CreateFileW does: the handle, or INVALID_HANDLE_VALUE with `error`.
HANDLE open_handle(const std::string& path, DWORD access, DWORD disposition, DWORD flags,
                   SECURITY_ATTRIBUTES* security, int& error) {
  const std::optional<std::wstring> name = wide_name(path);
  if (!name) {
    error = EILSEQ;
    return INVALID_HANDLE_VALUE;
  }
  const HANDLE h = ::CreateFileW(name->c_str(), access, SHARE_ALL, security, disposition, flags, nullptr);
  error = h == INVALID_HANDLE_VALUE ? errno_of_last_error() : 0;
  // A folder cannot be opened as a file: the system says "access denied".
  if (h == INVALID_HANDLE_VALUE && error == EACCES) {
    const DWORD attributes = ::GetFileAttributesW(name->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) error = EISDIR;
  }
  return h;
}

UniqueFd open_as_descriptor(const std::string& path, FileAccess access, DWORD disposition,
                            DWORD access_mask, SECURITY_ATTRIBUTES* security, FileError& error) {
  int e = 0;
  const HANDLE h = open_handle(path, access_mask, disposition, FILE_ATTRIBUTE_NORMAL, security, e);
  if (h == INVALID_HANDLE_VALUE) {
    error = FileError::from_errno(e);
    return {};
  }
  UniqueFd fd(descriptor_for(h, access));
  error = fd ? FileError{} : FileError::from_errno(errno);
  return fd;
}

// The file pointer of a handle, to be put back after a read or write at an offset.
class KeepPosition {
 public:
  explicit KeepPosition(HANDLE h) : h_(h) {
    const LARGE_INTEGER zero{};
    kept_ = ::SetFilePointerEx(h_, zero, &position_, FILE_CURRENT) != 0;
  }
  ~KeepPosition() {
    if (kept_) ::SetFilePointerEx(h_, position_, nullptr, FILE_BEGIN);
  }
  KeepPosition(const KeepPosition&) = delete;
  KeepPosition& operator=(const KeepPosition&) = delete;

 private:
  HANDLE h_;
  LARGE_INTEGER position_{};
  bool kept_ = false;
};

OVERLAPPED at_offset(long long offset) {
  OVERLAPPED o{};
  o.Offset = static_cast<DWORD>(static_cast<unsigned long long>(offset) & 0xFFFFFFFFu);
  o.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
  return o;
}

// One read of at most a DWORD's worth; with `offset` >= 0 there.
ReadAllResult read_handle(HANDLE h, long long offset, unsigned char* out, std::size_t size) {
  ReadAllResult r;
  if (h == INVALID_HANDLE_VALUE) {
    r.error = EBADF;
    return r;
  }
  while (r.bytes < size) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - r.bytes, 1u << 30));
    DWORD got = 0;
    OVERLAPPED o = at_offset(offset + static_cast<long long>(r.bytes));
    if (!::ReadFile(h, out + r.bytes, want, &got, offset >= 0 ? &o : nullptr)) {
      const DWORD code = ::GetLastError();
      // The writer of a pipe that went away, like a read past the end, is the end.
      if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) break;
      r.error = errno_of_error(code);
      break;
    }
    if (got == 0) break;
    r.bytes += got;
  }
  return r;
}

int write_handle(HANDLE h, long long offset, const unsigned char* data, std::size_t size) {
  if (h == INVALID_HANDLE_VALUE) return EBADF;
  std::size_t done = 0;
  while (done < size) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
    DWORD put = 0;
    OVERLAPPED o = at_offset(offset + static_cast<long long>(done));
    if (!::WriteFile(h, data + done, want, &put, offset >= 0 ? &o : nullptr)) return errno_of_last_error();
    if (put == 0) return EIO;
    done += put;
  }
  return 0;
}

}  // namespace

ReadAllResult read_all(int fd, unsigned char* out, std::size_t size) {
  return read_handle(handle_of(fd), -1, out, size);
}

int write_all(int fd, const unsigned char* data, std::size_t size) {
  return write_handle(handle_of(fd), -1, data, size);
}

ReadAllResult read_all_standard_input(unsigned char* out, std::size_t size) {
  return read_handle(::GetStdHandle(STD_INPUT_HANDLE), -1, out, size);
}

ReadAllResult read_all_at(const UniqueFd& file, long long offset, unsigned char* out,
                          std::size_t size) {
  const HANDLE h = handle_of(file.get());
  const KeepPosition keep(h);
  return read_handle(h, offset, out, size);
}

int write_all_at(const UniqueFd& file, long long offset, const unsigned char* data,
                 std::size_t size) {
  const HANDLE h = handle_of(file.get());
  const KeepPosition keep(h);
  return write_handle(h, offset, data, size);
}

int sync_file(const UniqueFd& file) {
  const HANDLE h = handle_of(file.get());
  if (h == INVALID_HANDLE_VALUE) return EBADF;
  return ::FlushFileBuffers(h) ? 0 : errno_of_last_error();
}

int close_file(UniqueFd& file) {
  const int fd = file.release();
  if (fd < 0) return EBADF;
  return ::_close(fd) == 0 ? 0 : (errno != 0 ? errno : EIO);
}

int truncate_file(const UniqueFd& file) {
  const HANDLE h = handle_of(file.get());
  if (h == INVALID_HANDLE_VALUE) return EBADF;
  FILE_END_OF_FILE_INFO end{};
  return ::SetFileInformationByHandle(h, FileEndOfFileInfo, &end, sizeof end) ? 0 : errno_of_last_error();
}


const char* file_error_text(int error) { return errno_text(error); }

FileStatus file_status(const std::string& path) { return status_by_name(path, false); }

FileStatus link_status(const std::string& path) { return status_by_name(path, true); }

FileStatus file_status(const UniqueFd& file) {
  const HANDLE h = handle_of(file.get());
  if (h == INVALID_HANDLE_VALUE) return status_failed(EBADF);
  return status_of(h, false);
}

UniqueFd open_regular(const std::string& path, FileAccess access, FileError& error) {
  UniqueFd fd = open_as_descriptor(path, access, OPEN_EXISTING, desired_access(access), nullptr, error);
  if (!fd) return fd;
  const FileStatus st = file_status(fd);
  if (st.error != 0) {
    error = FileError::from_errno(st.error);
    return {};
  }
  if (!st.regular()) {
    error = st.directory() ? FileError::from_errno(EISDIR) : FileError{FileError::Kind::not_regular, 0};
    return {};
  }
  return fd;
}

// `wait` means nothing here: no open on Windows waits for another end.
UniqueFd open_file(const std::string& path, FileAccess access, FileError& error, bool create,
                   bool /*wait*/) {
  return open_as_descriptor(path, access, create ? OPEN_ALWAYS : OPEN_EXISTING, desired_access(access),
                            nullptr, error);
}

UniqueFd open_private_append(const std::string& path, FileError& error) {
  // Appending access alone: every write goes to the end, as with O_APPEND.
  return open_as_descriptor(path, FileAccess::write, OPEN_ALWAYS,
                            FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE, private_security(), error);
}

UniqueFd open_private_file(const std::string& path, FileError& error) {
  return open_as_descriptor(path, FileAccess::write, OPEN_ALWAYS, GENERIC_WRITE, private_security(), error);
}

std::FILE* open_stream(UniqueFd&& file, const char* mode, FileError& error) {
  UniqueFd owned = std::move(file);
  std::FILE* stream = ::_fdopen(owned.get(), mode);
  if (stream == nullptr) {
    error = FileError::from_errno(errno != 0 ? errno : EINVAL);
    return nullptr;
  }
  (void)owned.release();
  error = {};
  return stream;
}

namespace {

// Whether the caller may open `path` with `access`: the system's own check of the rights,
// the read-only attribute included, as access(2) checks the bits. Nothing is changed.
int may_open(const std::string& path, DWORD access, bool folder) {
  int error = 0;
  const HANDLE h = open_handle(path, access, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr, error);
  if (h == INVALID_HANDLE_VALUE) return error;
  const FileStatus st = status_of(h, false);
  ::CloseHandle(h);
  if (folder && st.error == 0 && !st.directory()) return ENOTDIR;
  return 0;
}

}  // namespace

int write_permission(const std::string& path) {
  // The attribute first: an administrator's handle may write a read-only file all the same.
  const FileStatus st = file_status(path);
  if (st.exists() && (st.permissions & 0200) == 0) return EACCES;
  return may_open(path, FILE_WRITE_DATA, false);
}

int directory_write_permission(const std::string& dir) { return may_open(dir, FILE_ADD_FILE, true); }

int unnamed_file_problem(const std::string& dir) {
  const FileStatus st = file_status(dir);
  if (!st.exists()) return st.error;
  if (!st.directory()) return ENOTDIR;
  return EOPNOTSUPP;  // a file always has a name here
}

namespace {

// Removes the name at once, as unlink does, even while the file is open elsewhere (with
// sharing that allows it), where the file system knows that; false where it does not, the
// name then goes when the last handle closes.
bool remove_name_now(const std::wstring& name) {
  const HANDLE h = ::CreateFileW(name.c_str(), DELETE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILE_DISPOSITION_INFO_EX gone{};
  gone.Flags = FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS;
  // FileDispositionInfoEx, named by the headers only for newer systems than they target.
  constexpr auto DISPOSITION_EX = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
  const bool removed = ::SetFileInformationByHandle(h, DISPOSITION_EX, &gone, sizeof gone) != 0;
  ::CloseHandle(h);
  return removed;
}

}  // namespace

int remove_file(const std::string& path) {
  const std::optional<std::wstring> name = wide_name(path);
  if (!name) return EILSEQ;
  if (remove_name_now(*name) || ::DeleteFileW(name->c_str())) return 0;
  int error = errno_of_last_error();
  const DWORD attributes = ::GetFileAttributesW(name->c_str());
  if (error == EACCES && attributes != INVALID_FILE_ATTRIBUTES) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EISDIR;
    // The name goes as on POSIX, where a file's own bits do not keep it: a read-only file
    // loses the attribute first (and gets it back when it still cannot go).
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
        ::SetFileAttributesW(name->c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
      if (::DeleteFileW(name->c_str())) return 0;
      error = errno_of_last_error();
      ::SetFileAttributesW(name->c_str(), attributes);
    }
  }
  return error;
}

int make_private_directory(const std::string& path) {
  const std::optional<std::wstring> name = wide_name(path);
  if (!name) return EILSEQ;
  return ::CreateDirectoryW(name->c_str(), private_security()) ? 0 : errno_of_last_error();
}

namespace {

// The final path of an open handle, as UTF-8 without the "\\?\" the system puts before it.
std::optional<std::string> final_path(HANDLE h) {
  std::wstring buf(MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 3; ++attempt) {
    const DWORD n = ::GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), VOLUME_NAME_DOS);
    if (n == 0) return std::nullopt;
    if (n < buf.size()) {
      buf.resize(n);
      if (buf.rfind(LR"(\\?\UNC\)", 0) == 0) {
        buf = LR"(\\)" + buf.substr(8);
      } else if (buf.rfind(LR"(\\?\)", 0) == 0) {
        buf = buf.substr(4);
      }
      return utf8_name(buf);
    }
    buf.assign(n, L'\0');
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> real_path(const std::string& path) {
  int error = 0;
  const HANDLE h = open_handle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr, error);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<std::string> real = final_path(h);
  ::CloseHandle(h);
  return real;
}

std::vector<std::string> directory_entries(const std::string& dir) {
  std::vector<std::string> names;
  const std::optional<std::wstring> name = wide_name(dir);
  if (!name) return names;
  std::wstring pattern = *name;
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE search = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring_view entry(found.cFileName);
    if (entry != L"." && entry != L"..") names.push_back(utf8_name(found.cFileName));
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  return names;
}

// Both slashes separate; a drive's root keeps its backslash ("C:\"), and a name after a
// bare drive ("C:name") is in that drive's current folder.
std::string directory_of(const std::string& path) {
  const bool drive = path.size() >= 2 && path[1] == ':' &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  const auto slash = path.find_last_of("/\\");
  if (slash == std::string::npos) return drive ? path.substr(0, 2) : ".";
  if (slash == 0) return path.substr(0, 1);
  if (drive && slash == 2) return path.substr(0, 3);
  return path.substr(0, slash);
}

int new_file_problem(const std::string& path) {
  if (link_status(path).exists()) return EEXIST;
  return directory_write_permission(directory_of(path));
}

namespace {

// The file a rename must replace: the target of a symbolic link, so that the link survives.
std::string real_target(const std::string& path) {
  if (link_status(path).type != FileType::symbolic_link) return path;
  return real_path(path).value_or(path);
}

// The temporary file being written, for the stop handler that removes it: a fixed buffer of
// the process and a flag that says it names a file that exists. There is one, so the
// atomic writes of several threads take turns.
std::mutex g_temporary_mutex;
wchar_t g_temporary[32768];
std::atomic<bool> g_temporary_exists{false};

// target + TEMPORARY_MARK + process id + "-" + six random letters.
std::string temporary_name(const std::string& target) {
  static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::string name = target + TEMPORARY_MARK + std::to_string(::GetCurrentProcessId()) + "-";
  for (int i = 0; i < 6; ++i) name += LETTERS[random() % (sizeof LETTERS - 1)];
  return name;
}

// Whether the last name of `path` is over the 255 UTF-16 units a name may have in NTFS and
// FAT: the open of such a name fails as an invalid or missing name, which would reach the
// user as "No such file or directory" instead of as a name too long.
bool last_name_too_long(const std::wstring& path) {
  constexpr std::size_t MAX_NAME_UNITS = 255;
  const std::size_t slash = path.find_last_of(L"\\/");
  return path.size() - (slash == std::wstring::npos ? 0 : slash + 1) > MAX_NAME_UNITS;
}

// Whether the process `pid` may still run: one that cannot be looked at (another user's)
// counts as running.
bool process_runs(DWORD pid) {
  const HANDLE p = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (p == nullptr) return ::GetLastError() != ERROR_INVALID_PARAMETER;
  DWORD code = 0;
  const bool runs = !::GetExitCodeProcess(p, &code) || code == STILL_ACTIVE;
  ::CloseHandle(p);
  return runs;
}

// Removes from `dir` the temporaries whose writer no longer runs and that nobody holds
// open: the open without sharing fails while any handle to the file exists, on this machine
// or, on a shared folder, on another.
void remove_stale_temporaries(const std::string& dir) {
  for (const std::string& entry : directory_entries(dir)) {
    const unsigned long long id = temporary_writer(entry);
    const auto writer = static_cast<DWORD>(id);
    if (id == 0 || writer != id || writer == ::GetCurrentProcessId() || process_runs(writer)) continue;
    const std::optional<std::wstring> name = wide_name(dir + "\\" + entry);
    if (!name) continue;
    const HANDLE h = ::CreateFileW(name->c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    const FileStatus st = status_of(h, true);
    if (st.regular()) {
      FILE_DISPOSITION_INFO gone{};
      gone.DeleteFile = TRUE;
      ::SetFileInformationByHandle(h, FileDispositionInfo, &gone, sizeof gone);
    }
    ::CloseHandle(h);
  }
}

// A new file named target + TEMPORARY_MARK ..., its name in g_temporary; a stop that ends
// the program removes it until forget_temporary. Others may read it and remove its name (the
// stop handler does) but not write it. INVALID_HANDLE_VALUE with `error` on failure.
HANDLE make_temporary(const std::string& target, unsigned mode, std::wstring& tmp, int& error) {
  const DWORD attributes = (mode & 0200) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  SECURITY_ATTRIBUTES* security = private_mode(mode) ? private_security() : nullptr;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::optional<std::wstring> name = wide_name(temporary_name(target));
    if (!name) {
      error = EILSEQ;
      return INVALID_HANDLE_VALUE;
    }
    if (name->size() >= std::size(g_temporary) || last_name_too_long(*name)) {
      error = ENAMETOOLONG;
      return INVALID_HANDLE_VALUE;
    }
    std::copy(name->c_str(), name->c_str() + name->size() + 1, g_temporary);
    const HANDLE h = ::CreateFileW(g_temporary, GENERIC_WRITE | READ_CONTROL,
                                   FILE_SHARE_READ | FILE_SHARE_DELETE, security, CREATE_NEW, attributes, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      g_temporary_exists = true;
      tmp = *name;
      error = 0;
      return h;
    }
    error = errno_of_last_error();
    if (error != EEXIST) return INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;  // EEXIST: a hundred names taken
}

void forget_temporary() { g_temporary_exists = false; }

// The new file gets the old one's owner where the caller may give it (an administrator
// replacing a user's report must not leave it the administrator's). 0, or the errno when
// it may not and `owner_must_stay` says that is a failure.
int keep_owner(HANDLE fresh, const std::string& target, bool owner_must_stay) {
  int error = 0;
  const HANDLE old = open_handle(target, READ_CONTROL, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr, error);
  if (old == INVALID_HANDLE_VALUE) return owner_must_stay ? error : 0;
  PSID old_owner = nullptr, new_owner = nullptr;
  PSECURITY_DESCRIPTOR old_sd = nullptr, new_sd = nullptr;
  DWORD result = ::GetSecurityInfo(old, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &old_owner, nullptr, nullptr,
                                   nullptr, &old_sd);
  ::CloseHandle(old);
  if (result == ERROR_SUCCESS)
    result = ::GetSecurityInfo(fresh, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &new_owner, nullptr, nullptr,
                               nullptr, &new_sd);
  if (result == ERROR_SUCCESS && old_owner != nullptr && new_owner != nullptr && !::EqualSid(old_owner, new_owner)) {
    // The right to give the file away is asked for only now: a folder may let the caller
    // make files without it.
    const HANDLE giving = ::ReOpenFile(fresh, WRITE_OWNER, SHARE_ALL, 0);
    if (giving == INVALID_HANDLE_VALUE) {
      result = ::GetLastError();
    } else {
      result = ::SetSecurityInfo(giving, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, old_owner, nullptr, nullptr,
                                 nullptr);
      ::CloseHandle(giving);
    }
  }
  if (old_sd != nullptr) ::LocalFree(old_sd);
  if (new_sd != nullptr) ::LocalFree(new_sd);
  if (result == ERROR_SUCCESS || !owner_must_stay) return 0;
  return result == ERROR_ACCESS_DENIED || result == ERROR_INVALID_OWNER ? EPERM : errno_of_error(result);
}

// The bytes of a new file, flushed to disk, the handle closed. 0 or an errno.
int fill_and_close(HANDLE h, const unsigned char* data, std::size_t size) {
  int error = write_handle(h, -1, data, size);
  if (error == 0 && !::FlushFileBuffers(h)) error = errno_of_last_error();
  if (!::CloseHandle(h) && error == 0) error = errno_of_last_error();
  return error;
}

// The full path of `name`, or `name` when the system cannot say: Wine's ReplaceFileW takes
// a bare file name for a folder and fails (ERROR_DIRECTORY).
std::wstring full_path(const std::wstring& name) {
  const DWORD n = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (n == 0) return name;
  std::wstring out(n, L'\0');
  const DWORD m = ::GetFullPathNameW(name.c_str(), n, out.data(), nullptr);
  if (m == 0 || m >= n) return name;
  out.resize(m);
  return out;
}

// Puts the complete temporary `tmp` at `target`: over an existing file with ReplaceFileW,
// which keeps the old file's attributes and security, else with a rename that replaces
// whatever took the name meanwhile. 0 or an errno; the old file is intact on failure.
int put_in_place(const std::wstring& tmp, const std::wstring& target, bool existed) {
  constexpr DWORD MOVE = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  if (existed) {
    // A program that holds the old file without letting its name go (no FILE_SHARE_DELETE)
    // makes the replace fail: found before anything is touched, it is busy.
    const HANDLE probe = ::CreateFileW(target.c_str(), DELETE, SHARE_ALL, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (probe == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_SHARING_VIOLATION) return EBUSY;
    if (probe != INVALID_HANDLE_VALUE) ::CloseHandle(probe);
    if (::ReplaceFileW(full_path(target).c_str(), full_path(tmp).c_str(), nullptr,
                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr))
      return 0;
    const DWORD code = ::GetLastError();
    const bool target_gone = ::GetFileAttributesW(target.c_str()) == INVALID_FILE_ATTRIBUTES &&
                             ::GetLastError() == ERROR_FILE_NOT_FOUND;
    // A file system that cannot merge the two files, or a target that went away meanwhile
    // (the rename then makes a new file), still has the rename.
    const bool rename_instead = code == ERROR_INVALID_FUNCTION || code == ERROR_NOT_SUPPORTED ||
                                code == ERROR_INVALID_PARAMETER || target_gone;
    if (!rename_instead) return errno_of_error(code);
  }
  return ::MoveFileExW(tmp.c_str(), target.c_str(), MOVE) ? 0 : errno_of_last_error();
}

}  // namespace

void remove_temporary_file_on_signals() {
  catch_interrupt(remove_temporary_and_end);
  catch_stop_signals(remove_temporary_and_end);
}

void remove_temporary_now() {
  if (g_temporary_exists) ::DeleteFileW(g_temporary);
}

int replace_file_atomically(const std::string& path, const unsigned char* data,
                            std::size_t size, bool owner_must_stay) {
  const std::string target = real_target(path);
  const std::optional<std::wstring> wide_target = wide_name(target);
  if (!wide_target) return EILSEQ;
  const FileStatus old = file_status(target);
  if (old.exists() && !old.regular()) return EISDIR;
  if (!old.exists() && old.error != ENOENT) return old.error;

  const std::lock_guard one_at_a_time(g_temporary_mutex);
  remove_stale_temporaries(directory_of(target));
  std::wstring tmp;
  int error = 0;
  const HANDLE h = make_temporary(target, 0666, tmp, error);
  if (h == INVALID_HANDLE_VALUE) return error;
  error = old.exists() ? keep_owner(h, target, owner_must_stay) : 0;
  if (error != 0) ::CloseHandle(h);
  if (error == 0) error = fill_and_close(h, data, size);
  if (error == 0) error = put_in_place(tmp, *wide_target, old.exists());
  if (error != 0) ::DeleteFileW(tmp.c_str());
  forget_temporary();
  return error;
}

int create_file_atomically(const std::string& path, const unsigned char* data, std::size_t size,
                           unsigned mode) {
  const std::optional<std::wstring> wide_path = wide_name(path);
  if (!wide_path) return EILSEQ;
  const std::lock_guard one_at_a_time(g_temporary_mutex);
  remove_stale_temporaries(directory_of(path));
  std::wstring tmp;
  int error = 0;
  const HANDLE h = make_temporary(path, mode, tmp, error);
  if (h == INVALID_HANDLE_VALUE) return error;
  error = fill_and_close(h, data, size);
  // Without MOVEFILE_REPLACE_EXISTING the rename fails when the name is taken.
  if (error == 0 && !::MoveFileExW(tmp.c_str(), wide_path->c_str(), MOVEFILE_WRITE_THROUGH))
    error = errno_of_last_error();
  if (error != 0) ::DeleteFileW(tmp.c_str());
  forget_temporary();
  return error;
}

namespace {

// The byte the lock of open_locked covers: far beyond the end of any file the programs
// keep, so that it keeps out only those who take the same lock, as flock does; a lock on
// the file's own bytes would refuse every other reader and writer.
constexpr unsigned long long LOCK_OFFSET = 1ull << 62;

}  // namespace

int try_lock_exclusively(const UniqueFd& file) {
  OVERLAPPED at = at_offset(static_cast<long long>(LOCK_OFFSET));
  if (::LockFileEx(handle_of(file.get()), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) return 0;
  const DWORD code = ::GetLastError();
  return code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING ? EWOULDBLOCK : errno_of_error(code);
}

// A folder's names are flushed with the folder opened for writing, which only some callers
// may; the renames above are written through already.
void sync_directory(const std::string& dir) {
  int error = 0;
  const HANDLE h = open_handle(dir, GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr, error);
  if (h == INVALID_HANDLE_VALUE) return;
  ::FlushFileBuffers(h);
  ::CloseHandle(h);
}
