// The files of the programs, as the operating system keeps them: an owning handle, whole
// reads and writes, what a name shows, locks, and an atomic replace that never leaves a
// half-written file behind. Errors are the system's own (errno values, <cerrno>); the
// descriptor inside a handle is for the back ends, the programs hold the handle.
//
// On Windows (platform/win32/) names are UTF-8, converted for the wide API; a name that is
// no valid UTF-8 fails with EILSEQ. The system's error codes become errno values through one
// table: a file another program keeps from us by its sharing mode or a lock on its bytes is
// EBUSY. The descriptor in a UniqueFd is a C runtime descriptor (_open_osfhandle) that owns
// the file's handle: a back end takes the handle with _get_osfhandle, never closes it
// itself, and the runtime's _read/_write are not used on it (their text mode). Where a
// contract below is POSIX's, its note says what Windows does instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  ~UniqueFd() { reset(); }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

struct ReadAllResult {
  std::size_t bytes = 0;
  int error = 0;  // errno, 0 when the read ended at end of file or at `size`
};

// Reads until `size` bytes or end of file, retrying short reads and EINTR.
ReadAllResult read_all(int fd, unsigned char* out, std::size_t size);
inline ReadAllResult read_all(const UniqueFd& file, unsigned char* out, std::size_t size) {
  return read_all(file.get(), out, size);
}
// The same from the program's standard input.
ReadAllResult read_all_standard_input(unsigned char* out, std::size_t size);
// The same from byte `offset` on, without moving the file's position.
ReadAllResult read_all_at(const UniqueFd& file, long long offset, unsigned char* out,
                          std::size_t size);

// Writes all bytes, retrying short writes and EINTR. Returns 0 or an errno.
int write_all(int fd, const unsigned char* data, std::size_t size);
inline int write_all(const UniqueFd& file, const unsigned char* data, std::size_t size) {
  return write_all(file.get(), data, size);
}
// The same at byte `offset`, without moving the file's position.
int write_all_at(const UniqueFd& file, long long offset, const unsigned char* data,
                 std::size_t size);

// Flushes the file's bytes to disk (fsync). 0 or an errno.
int sync_file(const UniqueFd& file);
// Closes the file and says whether the close reported an error (a write that the file
// system could not keep after all). 0 or an errno; the handle is empty afterwards.
int close_file(UniqueFd& file);
// Cuts the file to no bytes. 0 or an errno.
int truncate_file(const UniqueFd& file);

// What a name or an open file shows.
enum class FileType : std::uint8_t { missing, regular, directory, symbolic_link, other };
struct FileStatus {
  FileType type = FileType::missing;
  int error = 0;  // why the status could not be had (errno), 0 when it was
  long long size = 0;
  unsigned long long device = 0, inode = 0, links = 0;
  unsigned owner = 0, group = 0;  // 0 on Windows, where an owner is no number
  unsigned permissions = 0;  // the permission bits (07777); on Windows from the read-only
                             // attribute: 0666 or 0444 (0777, 0555 for a folder)
  bool exists() const { return type != FileType::missing; }
  bool regular() const { return type == FileType::regular; }
  bool directory() const { return type == FileType::directory; }
  // Whether both are the same file (device and inode; on Windows the volume's serial
  // number and the file index), not merely equal.
  bool same_file(const FileStatus& o) const {
    return exists() && o.exists() && device == o.device && inode == o.inode;
  }
};
// The file `path` shows, a symbolic link followed (stat). On Windows a device's name ("COM5",
// "\\.\COM5", "NUL") is not opened for it (that would set a port's lines): it shows as
// other when the system knows the device, else as missing.
FileStatus file_status(const std::string& path);
// The name itself, a symbolic link as one (lstat).
FileStatus link_status(const std::string& path);
// The open file (fstat).
FileStatus file_status(const UniqueFd& file);
// The group's permission to read and write, for a device its group's members may open.
inline constexpr unsigned GROUP_READ_WRITE = 0060;

// Whether the caller may write the file at `path` by its permissions (access(W_OK)), and
// whether a directory takes new names from the caller (access(W_OK | X_OK)): 0 or an errno.
// On Windows the system's own check of the rights (an open for writing data or adding a
// file, nothing changed), and a read-only file is EACCES whoever asks.
int write_permission(const std::string& path);
int directory_write_permission(const std::string& dir);
// Whether a file without a name can be made in `dir` (O_TMPFILE): 0 when it can, an errno
// when it cannot, and EOPNOTSUPP where the file system has no such files (always on Windows,
// after the folder is found to exist).
int unnamed_file_problem(const std::string& dir);

// Removes the name `path` (unlink). 0 or an errno. On Windows a read-only file goes too, as
// its bits would not keep it on POSIX; a file open elsewhere loses its name at once where
// the file system can (NTFS), else when the last handle is closed.
int remove_file(const std::string& path);
// Makes the directory `path` that only its owner may enter (0700; on Windows a protected
// access list for the user and the system). 0 or an errno; EEXIST when the name is taken.
int make_private_directory(const std::string& path);
// The absolute path without symbolic links, "." or ".." of the file `path` names (on
// Windows the system's final path, "C:\..." or "\\server\share\...").
std::optional<std::string> real_path(const std::string& path);
// The names in directory `dir` but "." and ".."; empty when it cannot be read.
std::vector<std::string> directory_entries(const std::string& dir);

// Replaces the file at `path` with `size` bytes: a new file in the same directory, written
// and flushed to disk, renamed over the target (following a symbolic link to the real
// file), then an fsync of the directory. An existing file's owner, group (where the caller
// may set them) and permission bits are kept; a new file gets 0666 less the umask. The
// replacement is a new file: other hard links to the old one keep the old contents.
// With `owner_must_stay`, a file whose owner and group the caller cannot give the new file
// is not replaced (EPERM). Returns 0 or the errno of the first failure, in which case the
// old file is intact.
// On Windows the new file is put in place with ReplaceFileW, which keeps the old file's
// attributes and access list, after the old file's owner is given to it (where the caller
// may: the owner is what owner_must_stay asks for, Windows has no file group); a file that
// another program holds open without letting its name go is EBUSY, found before anything is
// done. A new name, or a file system without ReplaceFileW, gets a rename that replaces
// (MoveFileExW, written through). A new file gets the folder's inherited access list.
int replace_file_atomically(const std::string& path, const unsigned char* data,
                            std::size_t size, bool owner_must_stay = false);

// Writes a new file at `path` with `size` bytes and permission bits `mode` less the umask,
// written and flushed before it gets its name, which fails with EEXIST when the name is
// taken (whoever took it meanwhile), so no file is ever replaced and the name only ever
// shows a complete file. Returns 0 or an errno.
// On Windows `mode` without the owner's write bit makes the file read-only, and one that
// gives the group and others nothing (0600) gets the access list of a private file; there
// is no umask. The rename that names it (MoveFileExW without replacing) fails with EEXIST.
int create_file_atomically(const std::string& path, const unsigned char* data, std::size_t size,
                           unsigned mode);

// Where the file system allows it, both write the new file without a name (O_TMPFILE) and
// name it only when it is whole: a new file by a hard link to its name, a replacement by a
// hard link to a temporary name that is at once renamed over the old file. Elsewhere the
// file is written under the temporary name. A temporary name is the target's name followed
// by TEMPORARY_MARK, the writer's process id, '-' and six random letters; every write first
// removes from its directory the temporaries of writers that no longer run (a program
// killed outright cannot clean up after itself). A writer holds a lock (flock) on its
// temporary, so a file whose process id only looks dead (another machine's, on a shared
// file system) is left alone while it is written.
// Windows has no files without a name: the file is always written under the temporary name,
// which a writer holds open so that others may read it and remove its name but not write
// it; a temporary counts as another's while any handle holds it (the clean-up's open
// without sharing fails), on a shared folder across machines too.
inline constexpr const char* TEMPORARY_MARK = ".rvxtmp-";

// A program killed while replace_file_atomically or create_file_atomically writes under a
// temporary name would leave that file beside the target until the next write in that
// directory. After this call, every signal whose default ends the program (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, ...) first removes that file, then ends the
// program as the signal would have. A signal that was ignored when the program started
// (nohup) stays ignored. SIGKILL cannot be caught.
// On Windows the same for Ctrl+C and the stop requests (platform/stop_signals.h), which then
// end the program as the system would (STATUS_CONTROL_C_EXIT); a program ended outright
// (TerminateProcess) leaves its temporary to the next write's clean-up.
void remove_temporary_file_on_signals();

// What went wrong with a file: the error the system gave (errno), or a condition the
// programs find themselves. Never an errno value of our own making.
struct FileError {
  enum class Kind : std::uint8_t {
    none,
    os,           // a system call failed with `os_error`
    not_regular,  // a FIFO, a device or a socket where a regular file must be
    changed,      // the file is no longer the one that was read, or its bytes changed
    busy,         // another program held the file's lock for longer than the wait
    exists,       // the name is taken by a file that may not be replaced
    read_only,    // the file's permission bits do not let this user write it
  };
  Kind kind = Kind::none;
  int os_error = 0;

  static FileError from_errno(int error) { return error == 0 ? FileError{} : FileError{Kind::os, error}; }
  bool failed() const { return kind != Kind::none; }
  bool is_os(int error) const { return kind == Kind::os && os_error == error; }
  bool operator==(const FileError&) const = default;
};

// A short text for the error, as strerror gives one for errno.
const char* file_error_text(const FileError& error);
const char* file_error_text(int error);

// How a file is opened; every handle is closed in a program that the process starts.
enum class FileAccess : std::uint8_t { read, update /* read and write */, write };

// Opens `path` only when it is a regular file: the open never waits (O_NONBLOCK, so a FIFO
// without a writer cannot hang it), then anything but a regular file is closed again (a
// directory as the system's EISDIR, anything else as not_regular). The file is blocking
// again when returned. An empty handle on failure, with `error` saying why.
// On Windows no open waits; anything but a disk file (a console, a pipe, a device such as
// NUL or COM1) is not_regular.
UniqueFd open_regular(const std::string& path, FileAccess access, FileError& error);

// Opens whatever `path` names (a FIFO, a device, a regular file), without making it the
// program's terminal; with `create`, a missing file is made with 0666 less the umask and
// `wait` false opens without waiting for a FIFO's other end (the handle then blocks again).
// Nothing is truncated. An empty handle on failure, with `error` saying why. On Windows
// `wait` means nothing: no open waits for another end.
UniqueFd open_file(const std::string& path, FileAccess access, FileError& error,
                   bool create = false, bool wait = true);

// A stdio stream on the file, which the stream then owns (fclose closes it); null on
// failure, with `error` saying why, and the file closed.
std::FILE* open_stream(UniqueFd&& file, const char* mode, FileError& error);

// Opens `path` for appending, made for the owner alone (0600) when it does not exist. On
// Windows the handle may only append, and a new file gets the private access list.
UniqueFd open_private_append(const std::string& path, FileError& error);
// Makes the empty file `path` for the owner alone (0600), or opens the one there.
UniqueFd open_private_file(const std::string& path, FileError& error);

// Opens the regular file at `path` like open_regular and takes an exclusive lock (flock)
// on it, held until the descriptor is closed: the programs that change a personality file
// (a programming run's stamp, persedit) take it from before they read the file until it is
// changed, so that they take turns and none loses another's change. A holder is waited for
// up to `wait_ms` milliseconds, then the open fails as FileError::Kind::busy. The lock is
// on the file opened, and a rename puts a new file at the name: when the name no longer
// shows the file locked (another program replaced it meanwhile), the file it now shows is
// opened and locked instead, so the caller always holds the file that the name shows.
// On Windows the lock is LockFileEx on one byte far beyond the end of the file, so that like
// flock it keeps out only those who take it: others still read and write the file. A file
// another program holds without sharing fails at the open, as EBUSY.
UniqueFd open_locked(const std::string& path, FileAccess access, int wait_ms, FileError& error);

// How long the programs wait for another program's lock on a personality file: a change
// takes milliseconds, so a lock held this long belongs to a program that is stuck.
inline constexpr int FILE_LOCK_WAIT_MS = 10000;

// Makes the names in `dir` durable (an fsync of the directory); a failure is not reported,
// since the files themselves are on disk by then. On Windows the renames are written through
// already; a folder opened for writing is flushed where the caller may.
void sync_directory(const std::string& dir);

// The directory part of a path: "." for a bare name, "/" for a file in the root (on
// Windows either slash separates, "C:\" for a file in a drive's root, "C:" for "C:name").
std::string directory_of(const std::string& path);

// Whether a new file (a backup) can be made at `path`, asked before anything is done: 0
// when it can, EEXIST when something of that name exists (a dangling link included), else
// why its directory takes no new file (the errno of access).
int new_file_problem(const std::string& path);

// The entry of `dir` whose name equals `name` ignoring ASCII letter case, as a full path.
// An exact match wins over other spellings; nullopt when there is none.
std::optional<std::string> find_nocase(const std::string& dir, const std::string& name);
