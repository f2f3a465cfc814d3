#include "common/personality.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstddef>
#include <vector>

#include "common/file_util.h"

LoadResult load_personality(const std::string& path, PersonalityRecord& record, OpenFor mode) {
  LoadResult result;
  const int flags = (mode == OpenFor::update ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  UniqueFd fd(open_regular(path, flags, result.error));
  if (!fd) {
    result.not_regular =
        result.error.is_os(EISDIR) || result.error.kind == FileError::Kind::not_regular;
    return result;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) == 0) {
    result.device = static_cast<unsigned long long>(st.st_dev);
    result.inode = static_cast<unsigned long long>(st.st_ino);
  }
  auto* bytes = reinterpret_cast<unsigned char*>(&record);
  const ReadAllResult r = read_all(fd.get(), bytes, PERSONALITY_SIZE);
  result.bytes = r.bytes;
  result.error = FileError::from_errno(r.error);
  result.ok = r.error == 0;
  return result;
}

SaveResult save_personality(const std::string& path, const PersonalityRecord& record) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  const int error = replace_file_atomically(path, bytes, PERSONALITY_SIZE);
  return SaveResult{error == 0, FileError::from_errno(error)};
}

SaveResult stamp_personality_file(const std::string& path, const LoadResult& loaded,
                                  const PersonalityRecord& record) {
  constexpr std::size_t from = offsetof(PersonalityRecord, programmed_date);
  constexpr std::size_t to = offsetof(PersonalityRecord, software_revision) +
                             sizeof(PersonalityRecord::software_revision);
  static_assert(from + sizeof(PersonalityRecord::programmed_date) ==
                offsetof(PersonalityRecord, software_revision));
  // Locked, so that persedit changing the file and the stamp take turns: the stamp lands in
  // the file that the name shows, or the change is seen below.
  FileError opened;
  UniqueFd fd(open_locked(path, O_RDWR | O_CLOEXEC, FILE_LOCK_WAIT_MS, opened));
  if (!fd) return SaveResult{false, opened};
  const auto os_failure = [](int error) { return SaveResult{false, FileError::from_errno(error)}; };
  const SaveResult changed{false, FileError{FileError::Kind::changed, 0}};
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return os_failure(errno);
  if (static_cast<unsigned long long>(st.st_dev) != loaded.device ||
      static_cast<unsigned long long>(st.st_ino) != loaded.inode)
    return changed;
  // The file must still hold what was programmed, apart from the stamp itself.
  std::vector<unsigned char> now(PERSONALITY_SIZE);
  const ReadAllResult r = read_all(fd.get(), now.data(), now.size());
  if (r.error != 0) return os_failure(r.error);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  if (r.bytes != PERSONALITY_SIZE || std::memcmp(now.data(), bytes, from) != 0 ||
      std::memcmp(now.data() + to, bytes + to, PERSONALITY_SIZE - to) != 0)
    return changed;
  // Fourteen bytes inside one disk sector: the write lands whole or not at all.
  std::size_t done = 0;
  while (done < to - from) {
    const ssize_t n = ::pwrite(fd.get(), bytes + from + done, to - from - done,
                               static_cast<off_t>(from + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return os_failure(n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  if (::fsync(fd.get()) != 0) return os_failure(errno);
  if (::close(fd.release()) != 0) return os_failure(errno);
  return SaveResult{true, {}};
}

const char* save_error_text(const FileError& error) { return file_error_text(error); }
