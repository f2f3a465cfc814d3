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
                                  const PersonalityRecord& record) {
  constexpr std::size_t from = offsetof(PersonalityRecord, programmed_date);
  constexpr std::size_t to = offsetof(PersonalityRecord, software_revision) +
                             sizeof(PersonalityRecord::software_revision);
  static_assert(from + sizeof(PersonalityRecord::programmed_date) ==
                offsetof(PersonalityRecord, software_revision));
  // Locked, so that persedit changing the file and the stamp take turns: the stamp lands in
  // the file that the name shows, or the change is seen below.
  FileError opened;
  UniqueFd fd = open_locked(path, FileAccess::update, FILE_LOCK_WAIT_MS, opened);
  if (!fd) return SaveResult{false, opened};
  const auto os_failure = [](int error) { return SaveResult{false, FileError::from_errno(error)}; };
  const SaveResult changed{false, FileError{FileError::Kind::changed, 0}};
  const FileStatus st = file_status(fd);
  if (!st.exists()) return os_failure(st.error);
  if (st.device != loaded.device || st.inode != loaded.inode) return changed;
  // The file must still hold what was programmed, apart from the stamp itself.
  std::vector<unsigned char> now(PERSONALITY_SIZE);
  const ReadAllResult r = read_all(fd, now.data(), now.size());
  if (r.error != 0) return os_failure(r.error);
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  if (r.bytes != PERSONALITY_SIZE || std::memcmp(now.data(), bytes, from) != 0 ||
      std::memcmp(now.data() + to, bytes + to, PERSONALITY_SIZE - to) != 0)
    return changed;
  // Fourteen bytes inside one disk sector: the write lands whole or not at all.
  if (const int e = write_all_at(fd, from, bytes + from, to - from); e != 0) return os_failure(e);
  if (const int e = sync_file(fd); e != 0) return os_failure(e);
  if (const int e = close_file(fd); e != 0) return os_failure(e);
  return SaveResult{true, {}};
}

const char* save_error_text(const FileError& error) { return file_error_text(error); }

void stamp_programmed(PersonalityRecord& record, std::string_view identification,
                      const std::tm& when) {
  // At most three characters, stopping at the end of the text or at a NUL in it.
  bool ended = false;
  for (std::size_t i = 0; i < sizeof record.software_revision; ++i) {
    const char c = (!ended && i < identification.size()) ? identification[i] : '\0';
    if (c == '\0') ended = true;
    record.software_revision[i] = c;
  }
  // Month, day and years since 1900 fit the 11-byte field until the year 2899; a text that
  // would not fit is cut at the field, never written past it.
  char text[40];
  std::snprintf(text, sizeof text, "%d-%d-%d", when.tm_mon + 1, when.tm_mday, when.tm_year);
  std::memset(record.programmed_date, 0, sizeof record.programmed_date);
  std::memcpy(record.programmed_date, text,
              std::min(std::strlen(text), sizeof record.programmed_date - 1));
}

namespace {
// Letter, family, range, frequency origin, synthesizer band constant, medium and high
// tracking points, IF offset.
constexpr BandInfo BANDS[BAND_COUNT] = {
    {'G', "VHF", "136 - 160", 126.0, 135.9875, 148.0, 160.0, -45.0},
    {'H', "VHF", "150 - 174", 140.0, 149.9875, 162.0, 174.0, -45.0},
    {'P', "UHF", "403 - 423", 393.0, 402.9875, 413.0, 423.0, 45.0},
    {'R', "UHF", "410 - 430", 400.0, 409.9875, 420.0, 430.0, 45.0},
    {'S', "UHF", "420 - 440", 410.0, 419.9875, 430.0, 440.0, 45.0},
    {'T', "UHF", "440 - 460", 430.0, 439.9875, 450.0, 460.0, 45.0},
    {'U', "UHF", "450 - 470", 440.0, 449.9875, 460.0, 470.0, 45.0},
    {'V', "UHF", "470 - 488", 460.0, 469.9875, 479.0, 488.0, 45.0},
    {'W', "UHF", "482 - 500", 472.0, 481.9875, 491.0, 500.0, 45.0},
    {'X', "UHF", "494 - 512", 484.0, 493.9875, 503.0, 512.0, 45.0},
    {'Z', "800", "806 - 870", 806.0, 805.9875, 0.0, 0.0, 45.0125},
};
}  // namespace

const BandInfo* band_info(int band) {
  if (band < 0 || band >= BAND_COUNT) return nullptr;
  return &BANDS[band];
}

double frequency_mhz(int code, int band, bool step_6k25) {
  const BandInfo* info = band_info(band);
  const double base = info ? info->base_mhz : 0.0;
  const double step = channel_step_mhz(band, step_6k25);
  const double result = (base - step) + code * step;
  if (result == base - step) return 0.0;
  return result;
}
