#include "platform/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/stop_signals.h"
#include "../detail/shared.h"

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

ReadAllResult read_all(int fd, unsigned char* out, std::size_t size) {
  ReadAllResult r;
  while (r.bytes < size) {
    const ssize_t n = ::read(fd, out + r.bytes, size - r.bytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = errno;
      break;
    }
    if (n == 0) break;
    r.bytes += static_cast<std::size_t>(n);
  }
  return r;
}

int write_all(int fd, const unsigned char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}


const char* file_error_text(int error) { return std::strerror(error); }

namespace {

int open_flags(FileAccess access) {
  switch (access) {
    case FileAccess::read: return O_RDONLY | O_CLOEXEC;
    case FileAccess::update: return O_RDWR | O_CLOEXEC;
    case FileAccess::write: return O_WRONLY | O_CLOEXEC;
  }
  return O_RDONLY | O_CLOEXEC;
}

void make_blocking(int fd) {
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl >= 0) (void)::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
}

FileStatus status_from(const struct stat& st) {
  FileStatus s;
  s.type = S_ISREG(st.st_mode)   ? FileType::regular
           : S_ISDIR(st.st_mode) ? FileType::directory
           : S_ISLNK(st.st_mode) ? FileType::symbolic_link
                                 : FileType::other;
  s.size = static_cast<long long>(st.st_size);
  s.device = static_cast<unsigned long long>(st.st_dev);
  s.inode = static_cast<unsigned long long>(st.st_ino);
  s.links = static_cast<unsigned long long>(st.st_nlink);
  s.owner = static_cast<unsigned>(st.st_uid);
  s.group = static_cast<unsigned>(st.st_gid);
  s.permissions = static_cast<unsigned>(st.st_mode & 07777);
  return s;
}

FileStatus status_failed(int error) {
  FileStatus s;
  s.error = error;
  return s;
}

}  // namespace

UniqueFd open_regular(const std::string& path, FileAccess access, FileError& error) {
  error = {};
  UniqueFd fd(::open(path.c_str(), open_flags(access) | O_NONBLOCK | O_NOCTTY));
  if (!fd) {
    error = FileError::from_errno(errno);
    return fd;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) {
    error = FileError::from_errno(errno);
    return {};
  }
  if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? FileError::from_errno(EISDIR)
                                : FileError{FileError::Kind::not_regular, 0};
    return {};
  }
  make_blocking(fd.get());
  return fd;
}

UniqueFd open_file(const std::string& path, FileAccess access, FileError& error, bool create,
                   bool wait) {
  error = {};
  const int flags = open_flags(access) | O_NOCTTY | (create ? O_CREAT : 0) | (wait ? 0 : O_NONBLOCK);
  UniqueFd fd(::open(path.c_str(), flags, 0666));
  if (!fd) {
    error = FileError::from_errno(errno);
    return fd;
  }
  if (!wait) make_blocking(fd.get());
  return fd;
}

UniqueFd open_private_append(const std::string& path, FileError& error) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600));
  error = fd ? FileError{} : FileError::from_errno(errno);
  return fd;
}

UniqueFd open_private_file(const std::string& path, FileError& error) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  error = fd ? FileError{} : FileError::from_errno(errno);
  return fd;
}

std::FILE* open_stream(UniqueFd&& file, const char* mode, FileError& error) {
  UniqueFd owned = std::move(file);
  std::FILE* stream = ::fdopen(owned.get(), mode);
  if (stream == nullptr) {
    error = FileError::from_errno(errno);
    return nullptr;
  }
  (void)owned.release();
  error = {};
  return stream;
}

ReadAllResult read_all_standard_input(unsigned char* out, std::size_t size) {
  return read_all(STDIN_FILENO, out, size);
}

ReadAllResult read_all_at(const UniqueFd& file, long long offset, unsigned char* out,
                          std::size_t size) {
  ReadAllResult r;
  while (r.bytes < size) {
    const ssize_t n = ::pread(file.get(), out + r.bytes, size - r.bytes,
                              static_cast<off_t>(offset + static_cast<long long>(r.bytes)));
    if (n < 0) {
      if (errno == EINTR) continue;
      r.error = errno;
      break;
    }
    if (n == 0) break;
    r.bytes += static_cast<std::size_t>(n);
  }
  return r;
}

int write_all_at(const UniqueFd& file, long long offset, const unsigned char* data,
                 std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pwrite(file.get(), data + done, size - done,
                               static_cast<off_t>(offset + static_cast<long long>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

int sync_file(const UniqueFd& file) { return ::fsync(file.get()) == 0 ? 0 : errno; }

int close_file(UniqueFd& file) { return ::close(file.release()) == 0 ? 0 : errno; }

int truncate_file(const UniqueFd& file) { return ::ftruncate(file.get(), 0) == 0 ? 0 : errno; }

FileStatus file_status(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? status_from(st) : status_failed(errno);
}

FileStatus link_status(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 ? status_from(st) : status_failed(errno);
}

FileStatus file_status(const UniqueFd& file) {
  struct stat st {};
  return ::fstat(file.get(), &st) == 0 ? status_from(st) : status_failed(errno);
}

int write_permission(const std::string& path) {
  return ::access(path.c_str(), W_OK) == 0 ? 0 : errno;
}

int directory_write_permission(const std::string& dir) {
  return ::access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

int unnamed_file_problem(const std::string& dir) {
  UniqueFd probe(::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (probe) return 0;
  return errno == EISDIR || errno == EINVAL ? EOPNOTSUPP : errno;
}

int remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

int make_private_directory(const std::string& path) {
  return ::mkdir(path.c_str(), 0700) == 0 ? 0 : errno;
}

std::optional<std::string> real_path(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string result(real);
  std::free(real);
  return result;
}

std::vector<std::string> directory_entries(const std::string& dir) {
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return names;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  ::closedir(d);
  return names;
}

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

int new_file_problem(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) return EEXIST;
  if (::access(directory_of(path).c_str(), W_OK | X_OK) != 0) return errno;
  return 0;
}

namespace {

// The file a rename must replace: the target of a symbolic link, so that the link survives.
std::string real_target(const std::string& path) {
  std::string target = path;
  for (int depth = 0; depth < 16; ++depth) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return target;
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(target.c_str(), buf, sizeof buf - 1);
    if (n <= 0) return target;
    std::string link(buf, static_cast<std::size_t>(n));
    target = link.front() == '/' ? link : directory_of(target) + "/" + link;
  }
  return target;
}

}  // namespace

namespace {

// The temporary file being written, for the signal handler: a fixed buffer (the handler
// may not allocate) and a flag that says it names a file that exists. A handler can reach
// only storage of the process, so this is the process's; there is one, so the atomic
// writes of several threads (the backups of a fleet run) take turns.
std::mutex g_temporary_mutex;
char g_temporary[PATH_MAX + 32];
volatile std::sig_atomic_t g_temporary_exists = 0;

// target + TEMPORARY_MARK + pid + "-" + six random letters; empty when it does not fit.
std::string temporary_name(const std::string& target) {
  static constexpr char LETTERS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937 random{std::random_device{}()};
  std::string name = target + TEMPORARY_MARK + std::to_string(::getpid()) + "-";
  for (int i = 0; i < 6; ++i) name += LETTERS[random() % (sizeof LETTERS - 1)];
  return name.size() < sizeof g_temporary ? name : std::string();
}

// While one lives, this thread takes none of the signals that on_fatal_signal handles: the
// system makes the temporary before the flag can say so, and a signal in between would
// find no temporary to remove and leave it behind. The signal comes once the flag is set.
class SignalsHeldWhileMade {
 public:
  SignalsHeldWhileMade() {
    sigset_t held;
    sigemptyset(&held);
    sigaddset(&held, SIGINT);
    for (const int sig : stop_signals()) sigaddset(&held, sig);
    ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeldWhileMade() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeldWhileMade(const SignalsHeldWhileMade&) = delete;
  SignalsHeldWhileMade& operator=(const SignalsHeldWhileMade&) = delete;

 private:
  sigset_t before_;
};

// Removes from `dir` the temporaries whose writer no longer runs and that nobody holds.
void remove_stale_temporaries(const std::string& dir) {
  UniqueFd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dfd) return;
  UniqueFd listing(::dup(dfd.get()));
  DIR* d = listing ? ::fdopendir(listing.get()) : nullptr;
  if (d == nullptr) return;
  (void)listing.release();  // closedir closes it
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const unsigned long long id = temporary_writer(e->d_name);
    const auto writer = static_cast<pid_t>(id);
    if (id == 0 || static_cast<unsigned long long>(writer) != id || writer == ::getpid()) continue;
    if (::kill(writer, 0) == 0 || errno != ESRCH) continue;  // it runs (or is another user's)
    stale.emplace_back(e->d_name);
  }
  ::closedir(d);
  for (const std::string& name : stale) {
    UniqueFd fd(::openat(dfd.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) continue;  // being written after all
    ::unlinkat(dfd.get(), name.c_str(), 0);
  }
}

// A new file named target + TEMPORARY_MARK ..., made with `mode` less the umask (the kernel
// applies it, so the umask is never read, which would change it for every thread for a
// moment) and locked, its name in g_temporary; a signal that ends the program removes it
// until forget_temporary. -1 (errno set) when the name does not fit or cannot be made.
int make_temporary(const std::string& target, mode_t mode, std::string& tmp) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = temporary_name(target);
    if (name.empty()) {
      errno = ENAMETOOLONG;
      return -1;
    }
    std::memcpy(g_temporary, name.c_str(), name.size() + 1);
    int fd = -1;
    int error = 0;
    {
      const SignalsHeldWhileMade made_and_flagged;
      fd = ::open(g_temporary, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
      if (fd >= 0) g_temporary_exists = 1;
      else error = errno;
    }
    if (fd >= 0) {
      (void)::flock(fd, LOCK_EX | LOCK_NB);
      tmp = std::move(name);
      return fd;
    }
    errno = error;  // a handler that ran as the signals came back may have changed it
    if (error != EEXIST) return -1;
  }
  return -1;  // EEXIST: a hundred names taken
}

void forget_temporary() { g_temporary_exists = 0; }

void on_fatal_signal(int sig) {
  if (g_temporary_exists) ::unlink(g_temporary);
  std::signal(sig, SIG_DFL);
  ::raise(sig);
}

// A new file in `dir` without a name, or an invalid descriptor where the file system has
// none (the caller then writes under a temporary name).
UniqueFd make_unnamed(const std::string& dir, mode_t mode) {
  UniqueFd fd(::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
  if (fd) (void)::flock(fd.get(), LOCK_EX | LOCK_NB);
  return fd;
}

// Gives the unnamed file `fd` the name `path`: 0, EEXIST when the name is taken, or
// another errno when it cannot be named this way.
int name_unnamed(int fd, const std::string& path) {
  char self[40];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, self, AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int error = errno;
  if (error == EEXIST) return error;
  // Without /proc, a process that may look up any file can still link a descriptor.
  if (::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return errno == EEXIST ? EEXIST : error;
}

// The contents of a new file: an existing file's owner, group and bits when `old` is given,
// the bytes, flushed to disk. 0 or an errno.
int fill(int fd, const struct stat* old, bool owner_must_stay, const unsigned char* data,
         std::size_t size) {
  if (old != nullptr) {
    // The new file keeps the old one's owner and group, as an update in place would: root
    // replacing a user's report must not leave it root's. A user who may not give the file
    // away keeps at least its group where a member may; otherwise the file is the user's.
    if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
      if (owner_must_stay) return errno;
      const int ignored = ::fchown(fd, static_cast<uid_t>(-1), old->st_gid);
      (void)ignored;
    }
    if (::fchmod(fd, old->st_mode & 07777) != 0) return errno;
  }
  if (const int e = write_all(fd, data, size); e != 0) return e;
  if (::fsync(fd) != 0) return errno;
  return 0;
}

// The unnamed file `fd`, complete, renamed over `target` by way of a temporary name.
// nullopt when it cannot be named (the caller writes under a temporary name instead).
std::optional<int> rename_unnamed_over(int fd, const std::string& target) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = temporary_name(target);
    if (name.empty()) return std::nullopt;
    std::memcpy(g_temporary, name.c_str(), name.size() + 1);
    int linked = 0;
    {
      const SignalsHeldWhileMade made_and_flagged;
      linked = name_unnamed(fd, name);
      if (linked == 0) g_temporary_exists = 1;
    }
    if (linked == EEXIST) continue;
    if (linked != 0) return std::nullopt;
    const int error = ::rename(name.c_str(), target.c_str()) == 0 ? 0 : errno;
    if (error != 0) ::unlink(name.c_str());
    forget_temporary();
    return error;
  }
  return EEXIST;
}

}  // namespace

void remove_temporary_file_on_signals() {
  catch_stop_signals(on_fatal_signal);
  struct sigaction old {};
  if (::sigaction(SIGINT, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
    struct sigaction sa {};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, nullptr);
  }
}

int replace_file_atomically(const std::string& path, const unsigned char* data,
                            std::size_t size, bool owner_must_stay) {
  const std::string target = real_target(path);
  const std::string dir = directory_of(target);

  struct stat old {};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (existed && !S_ISREG(old.st_mode)) return EISDIR;
  const struct stat* keep = existed ? &old : nullptr;
  // A new file gets 0666 less the umask as it is made; an existing one's bits follow.
  const mode_t mode = existed ? 0600 : 0666;

  const std::lock_guard one_at_a_time(g_temporary_mutex);
  remove_stale_temporaries(dir);
  if (UniqueFd unnamed = make_unnamed(dir, mode)) {
    if (const int e = fill(unnamed.get(), keep, owner_must_stay, data, size); e != 0) return e;
    if (const std::optional<int> renamed = rename_unnamed_over(unnamed.get(), target)) {
      if (*renamed != 0) return *renamed;
      sync_directory(dir);
      return 0;
    }
  }

  std::string tmp;
  UniqueFd fd(make_temporary(target, mode, tmp));
  if (!fd) return errno;
  auto fail = [&](int error) {
    fd.reset();
    ::unlink(tmp.c_str());
    forget_temporary();
    return error;
  };
  if (const int e = fill(fd.get(), keep, owner_must_stay, data, size); e != 0) return fail(e);
  if (::close(fd.release()) != 0) return fail(errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(errno);
  forget_temporary();
  // Make the rename itself durable; a failure here no longer endangers the data.
  sync_directory(dir);
  return 0;
}

int create_file_atomically(const std::string& path, const unsigned char* data, std::size_t size,
                           unsigned mode) {
  const std::string dir = directory_of(path);
  const std::lock_guard one_at_a_time(g_temporary_mutex);
  remove_stale_temporaries(dir);
  if (UniqueFd unnamed = make_unnamed(dir, static_cast<mode_t>(mode) & 07777)) {
    if (const int e = fill(unnamed.get(), nullptr, false, data, size); e != 0) return e;
    const int named = name_unnamed(unnamed.get(), path);
    if (named == 0) sync_directory(dir);
    if (named == 0 || named == EEXIST) return named;
  }

  std::string tmp;
  UniqueFd fd(make_temporary(path, static_cast<mode_t>(mode) & 07777, tmp));
  if (!fd) return errno;
  int error = fill(fd.get(), nullptr, false, data, size);
  if (::close(fd.release()) != 0 && error == 0) error = errno;
  if (error == 0 && ::link(tmp.c_str(), path.c_str()) != 0) {
    error = errno;
    // A file system without hard links still has the exclusive rename.
    if (error == EPERM || error == ENOTSUP || error == EOPNOTSUPP) {
      error = ::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0
                  ? 0 : errno;
    }
  }
  ::unlink(tmp.c_str());  // gone already after a rename
  forget_temporary();
  if (error != 0) return error;
  sync_directory(dir);
  return 0;
}

int try_lock_exclusively(const UniqueFd& file) {
  while (::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
    if (errno != EINTR) return errno;
  return 0;
}

void sync_directory(const std::string& dir) {
  UniqueFd dfd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dfd) ::fsync(dfd.get());
}
