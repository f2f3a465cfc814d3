/*
 * Reads and writes personality files as the raw bytes of a PersonalityRecord, and stamps a file
 * after its radio has been programmed. Loading notes the device and inode of the file it opened;
 * stamping needs that result and the programmed record to make sure it still has the same file
 * with the same contents. Saving replaces the whole file, while stamping overwrites only the date
 * and revision fields in place.
 */
#include "common/personality.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstddef>
#include <vector>

#include "platform/file_util.h"

LoadResult load_personality(const std::string& path, PersonalityRecord& record, OpenFor mode) {
  LoadResult result;
  UniqueFd fd = open_regular(path, mode == OpenFor::update ? FileAccess::update : FileAccess::read,
                             result.error);
  if (!fd) {
    result.not_regular =
        result.error.is_os(EISDIR) || result.error.kind == FileError::Kind::not_regular;
    return result;
  }
  if (const FileStatus st = file_status(fd); st.exists()) {
    result.device = st.device;
    result.inode = st.inode;
  }
  // The bytes go straight into the caller's record. A short file is no read error, so ok can be
  // true with bytes below PERSONALITY_SIZE; callers must look at both.
  auto* bytes = reinterpret_cast<unsigned char*>(&record);
  const ReadAllResult r = read_all(fd, bytes, PERSONALITY_SIZE);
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
                                  const PersonalityRecord& record,
                                  const std::function<void()>& waiting) {
  // The stamp is the byte range from up to, but not including, to. The assertion below keeps its
  // two fields adjacent, so one write covers both and touches nothing else.
  constexpr std::size_t from = offsetof(PersonalityRecord, programmed_date);
  constexpr std::size_t to = offsetof(PersonalityRecord, software_revision) +
                             sizeof(PersonalityRecord::software_revision);
  static_assert(from + sizeof(PersonalityRecord::programmed_date) ==
                offsetof(PersonalityRecord, software_revision));
  // Locked, so that persedit changing the file and the stamp take turns: the stamp lands in
  // the file that the name shows, or the change is seen below.
  FileError opened;
  // The first try does not wait, so the callback runs only when the lock is really held elsewhere,
  // before the longer wait begins.
  UniqueFd fd = open_locked(path, FileAccess::update, 0, opened);
  if (!fd && opened.kind == FileError::Kind::busy) {
    if (waiting) waiting();
    fd = open_locked(path, FileAccess::update, FILE_LOCK_WAIT_MS, opened);
  }
  if (!fd) return SaveResult{false, opened};
  const auto os_failure = [](int error) { return SaveResult{false, FileError::from_errno(error)}; };
  const SaveResult changed{false, FileError{FileError::Kind::changed, 0}};
  const FileStatus st = file_status(fd);
  if (!st.exists()) return os_failure(st.error);
  // A file since put in place under the same name has another inode, and must not get this stamp.
  if (st.device != loaded.device || st.inode != loaded.inode) return changed;
  // The file must still hold what was programmed, apart from the stamp itself.
  std::vector<unsigned char> now(PERSONALITY_SIZE);
  const ReadAllResult r = read_all(fd, now.data(), now.size());
  if (r.error != 0) return os_failure(r.error);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  // Compares the bytes before and after the stamp range, so a file stamped earlier still matches.
  if (r.bytes != PERSONALITY_SIZE || std::memcmp(now.data(), bytes, from) != 0 ||
      std::memcmp(now.data() + to, bytes + to, PERSONALITY_SIZE - to) != 0)
    return changed;
  // Fourteen bytes inside one disk sector: the write lands whole or not at all.
  if (const int e = write_all_at(fd, from, bytes + from, to - from); e != 0) return os_failure(e);
  // Sync and close can report a write error that the write itself did not, so success is returned
  // only after both.
  if (const int e = sync_file(fd); e != 0) return os_failure(e);
  if (const int e = close_file(fd); e != 0) return os_failure(e);
  return SaveResult{true, {}};
}

const char* save_error_text(const FileError& error) { return file_error_text(error); }
