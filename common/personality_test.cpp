/*
 * Checks how personality files are loaded, saved and stamped, and with them the stamp text, the
 * frequency formula and the block checksum. The file tests each work in a temporary directory with
 * patterned bytes and a zeroed record. Stamping needs a fixed order: load, stamp the record in
 * memory, then pass the load result on, since it identifies the file that may be written.
 */
#include "common/personality.h"

#include <atomic>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <chrono>
#include <thread>

#include "platform/file_util.h"
#include "common/settings.h"
#include "personality_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

// Saving drops the 100 bytes past the record because it writes a whole new file; stamping would
// keep such a tail.
TEST(PersonalityFile, LongFileLoadsFirst10246BytesAndSavesExactly10246) {
  TempDir dir;
  auto bytes = patterned(PERSONALITY_SIZE + 100);
  write_bytes(dir.file("p.per"), bytes);
  auto rec = zero_record();
  const LoadResult r = load_personality(dir.file("p.per"), *rec);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, PERSONALITY_SIZE);
  EXPECT_TRUE(r.complete());
  ASSERT_TRUE(save_personality(dir.file("p.per"), *rec).ok);
  const auto saved = read_bytes(dir.file("p.per"));
  ASSERT_EQ(saved.size(), PERSONALITY_SIZE);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), bytes.begin()));
}

TEST(PersonalityFile, ShortFileKeepsTheRestOfTheRecord) {
  TempDir dir;
  write_bytes(dir.file("short"), patterned(100));
  auto rec = zero_record();
  // band lies at offset 7936, far past the 100 bytes of the file, so its value shows whether the
  // load touched the rest.
  rec->band = 0x55;
  const LoadResult r = load_personality(dir.file("short"), *rec);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, 100u);
  EXPECT_FALSE(r.complete());
  EXPECT_EQ(rec->band, 0x55);
  // Byte 99 is the last one read; the pattern gives (99 * 7 + 3) & 0xFF = 184 there, not the zero
  // the record started with.
  EXPECT_EQ(reinterpret_cast<unsigned char*>(rec.get())[99], patterned(100)[99]);
}

TEST(PersonalityFile, MissingFileAndDirectoryFailToLoad) {
  TempDir dir;
  auto rec = zero_record();
  const LoadResult missing = load_personality(dir.file("nope"), *rec, OpenFor::read_only);
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.error.is_os(ENOENT));
  EXPECT_FALSE(load_personality(dir.path().string(), *rec, OpenFor::read_only).ok);
}

TEST(PersonalityFile, SaveThatCannotMakeItsTemporaryFileLeavesOldFileIntact) {
  // A name so long that the temporary name beside it is over the file-name limit: the
  // failure comes before anything is written, for every user.
  TempDir dir;
  // 250 characters still fit the usual limit of 255, so the old file itself can be written.
  const std::string path = dir.file(std::string(250, 'p'));
  const auto old = patterned(PERSONALITY_SIZE);
  write_bytes(path, old);
  auto rec = zero_record();
  const SaveResult r = save_personality(path, *rec);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.is_os(ENAMETOOLONG)) << save_error_text(r.error);
  EXPECT_EQ(read_bytes(path), old);
}

TEST(Stamp, DateAndRevision) {
  struct Case {
    int year, mon, day;
    const char* id;
    const char* date;
    const char rev[3];
  } cases[] = {
      {91, 2, 7, "R5", "3-7-91", {'R', '5', '\0'}},
      {124, 11, 31, "ABCD", "12-31-124", {'A', 'B', 'C'}},
      {100, 0, 1, "", "1-1-100", {'\0', '\0', '\0'}},
      {126, 11, 22, "X", "12-22-126", {'X', '\0', '\0'}},
  };
  for (const Case& c : cases) {
    auto rec = zero_record();
    // Filling with z shows that unused places are overwritten with NUL. The field is compared as
    // bytes because ABCD leaves ABC with no NUL after it.
    std::memset(rec->software_revision, 'z', 3);
    std::tm when{};
    when.tm_year = c.year;
    when.tm_mon = c.mon;
    when.tm_mday = c.day;
    stamp_programmed(*rec, c.id, when);
    EXPECT_STREQ(rec->programmed_date, c.date);
    EXPECT_EQ(std::memcmp(rec->software_revision, c.rev, 3), 0) << c.id;
  }
}

TEST(Frequency, CodesToMegahertz) {
  // Code 6801 on band 1 gives (140 - 0.005) + 6801 * 0.005 = 174. Band 10 ignores the step flag,
  // so code 2 gives 806.0125 both times. Band 11 has no row and counts from 0 MHz. Code -1 is
  // computed like a positive one: 392.995 - 0.005 = 392.99.
  struct Case {
    int code, band;
    bool step6;
    double mhz;
  } cases[] = {
      {0, 1, false, 0.0},        {1, 1, false, 140.0},     {6801, 1, false, 174.0},
      {1, 1, true, 140.0},       {3, 1, true, 140.0125},   {0, 10, true, 0.0},
      {2, 10, false, 806.0125},  {2, 10, true, 806.0125},  {1, 11, false, 0.0 - 0.005 + 0.005},
      {-1, 2, false, 392.99},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(frequency_mhz(c.code, c.band, c.step6), c.mhz, 1e-9) << c.code << " " << c.band;
  EXPECT_EQ(frequency_mhz(0, 10, false), 0.0);
  EXPECT_EQ(frequency_mhz(0, 12, false), 0.0);
}

}  // namespace

#include "common/checksum.h"

namespace {
// The expected value is the two's complement of the byte sum: 1 + 2 + 3 = 6 gives 0x100 - 6 =
// 0xFA. Two bytes of 0x80 sum to 0x100, which wraps to 0 and needs no correction.
TEST(Checksum, BlockAndChecksumSumToZero) {
  static_assert(block_checksum(std::span<const std::uint8_t>{}) == 0);
  const std::uint8_t a[] = {0x01, 0x02, 0x03};
  EXPECT_EQ(block_checksum(a), 0xFA);
  const std::uint8_t b[] = {0x80, 0x80};
  EXPECT_EQ(block_checksum(b), 0x00);
  const std::uint8_t c[] = {0xFF};
  EXPECT_EQ(block_checksum(c), 0x01);
}
}  // namespace

namespace {

TEST(PersonalityFile, StampRefusesAFileChangedDuringTheRun) {
  TempDir dir;
  const std::string path = dir.file("p.per");
  write_bytes(path, patterned(PERSONALITY_SIZE));
  auto rec = zero_record();
  const LoadResult loaded = load_personality(path, *rec);
  std::tm when{};
  stamp_programmed(*rec, "03", when);

  struct Case {
    const char* name;
    std::function<void()> change;
  } cases[] = {
      {"edited", [&] {
         auto b = patterned(PERSONALITY_SIZE);
         // Offset 100 lies in the channel table, outside the stamp bytes at 7938 to 7951.
         b[100] ^= 1;
         write_bytes(path, b);
       }},
      {"replaced", [&] {
         // The bytes are identical here, so only the file's identity can give the change away.
         write_bytes(dir.file("new"), patterned(PERSONALITY_SIZE));
         std::filesystem::rename(dir.file("new"), path);
       }},
      {"cut short", [&] { write_bytes(path, patterned(500)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(path, patterned(PERSONALITY_SIZE));
    LoadResult same = loaded;
    // After the rename case, path names a new inode, so the next case would be refused for its
    // identity alone; taking the current inode leaves the length as the difference to detect.
    if (std::string(c.name) != "replaced") {
      same.inode = file_status(path).inode;  // writes in place keep the inode; the test follows it
    }
    c.change();
    const auto changed = read_bytes(path);
    const SaveResult saved = stamp_personality_file(path, same, *rec);
    EXPECT_FALSE(saved.ok);
    EXPECT_EQ(saved.error.kind, FileError::Kind::changed);
    EXPECT_STREQ(save_error_text(saved.error), "the file was changed during the run");
    EXPECT_EQ(read_bytes(path), changed);
  }
}

// A stamp that comes while another program (persedit) changes the file waits for it, and
// then finds the file replaced instead of writing into the old one that no name shows.
TEST(PersonalityFile, StampWaitsForAChangeInProgressAndThenSeesIt) {
  TempDir dir;
  const std::string path = dir.file("p.per");
  write_bytes(path, patterned(PERSONALITY_SIZE));
  auto rec = zero_record();
  const LoadResult loaded = load_personality(path, *rec);
  ASSERT_TRUE(loaded.complete());
  std::tm when{};
  stamp_programmed(*rec, "03", when);

  FileError error;
  UniqueFd editing(open_locked(path, FileAccess::update, 1000, error));  // as persedit holds it
  ASSERT_TRUE(editing);
  SaveResult saved;
  std::atomic<int> waits{0};  // the notice that the stamp waits for the other program
  std::thread stamp([&] { saved = stamp_personality_file(path, loaded, *rec, [&] { ++waits; }); });
  // The change lands while the stamp waits for it (the notice says it has begun to wait).
  for (int i = 0; i < 5000 && waits.load() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto edited = patterned(PERSONALITY_SIZE);
  edited[100] ^= 1;
  ASSERT_EQ(replace_file_atomically(path, edited.data(), edited.size()), 0);
  // The lock must go before the join, or the stamp would still be waiting for it. saved is written
  // by the other thread and may be read only after the join.
  editing.reset();
  stamp.join();
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.error.kind, FileError::Kind::changed);
  EXPECT_EQ(read_bytes(path), edited);
  EXPECT_EQ(waits.load(), 1);
}

}  // namespace
