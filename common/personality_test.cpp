#include "common/personality.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "platform/file_util.h"
#include "common/settings.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<unsigned char> patterned(std::size_t n) {
  std::vector<unsigned char> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>((i * 7 + 3) & 0xFF);
  return v;
}

std::unique_ptr<PersonalityRecord> zero_record() {
  auto r = std::make_unique<PersonalityRecord>();
  std::memset(r.get(), 0, sizeof *r);
  return r;
}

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
  rec->band = 0x55;
  const LoadResult r = load_personality(dir.file("short"), *rec);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.bytes, 100u);
  EXPECT_FALSE(r.complete());
  EXPECT_EQ(rec->band, 0x55);
  EXPECT_EQ(reinterpret_cast<unsigned char*>(rec.get())[99], patterned(100)[99]);
}

TEST(PersonalityFile, ReadOnlyFileLoadsOnlyForReading) {
  if (::geteuid() == 0) GTEST_SKIP() << "root can write read-only files";
  TempDir dir;
  write_bytes(dir.file("ro"), patterned(PERSONALITY_SIZE));
  ::chmod(dir.file("ro").c_str(), 0444);
  auto rec = zero_record();
  EXPECT_FALSE(load_personality(dir.file("ro"), *rec, OpenFor::update).ok);
  EXPECT_TRUE(load_personality(dir.file("ro"), *rec, OpenFor::read_only).complete());
}

TEST(PersonalityFile, MissingFileAndDirectoryFailToLoad) {
  TempDir dir;
  auto rec = zero_record();
  const LoadResult missing = load_personality(dir.file("nope"), *rec, OpenFor::read_only);
  EXPECT_FALSE(missing.ok);
  EXPECT_TRUE(missing.error.is_os(ENOENT));
  EXPECT_FALSE(load_personality(dir.path().string(), *rec, OpenFor::read_only).ok);
}

TEST(PersonalityFile, SaveKeepsPermissionsAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string path = dir.file("p.per");
  write_bytes(path, patterned(10));
  ::chmod(path.c_str(), 0640);
  auto rec = zero_record();
  ASSERT_TRUE(save_personality(path, *rec).ok);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(st.st_size, static_cast<off_t>(PERSONALITY_SIZE));
  int entries = 0;
  for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1);
}

TEST(PersonalityFile, FailedSaveLeavesOldFileIntact) {
  if (::geteuid() == 0) GTEST_SKIP() << "root can write into read-only directories";
  TempDir dir;
  const std::string path = dir.file("p.per");
  const auto old = patterned(PERSONALITY_SIZE);
  write_bytes(path, old);
  ::chmod(dir.path().c_str(), 0555);  // no temporary file can be created here
  auto rec = zero_record();
  const SaveResult r = save_personality(path, *rec);
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.failed());
  EXPECT_EQ(read_bytes(path), old);
}

TEST(PersonalityFile, SaveThatCannotMakeItsTemporaryFileLeavesOldFileIntact) {
  // A name so long that the temporary name beside it is over the file-name limit: the
  // failure comes before anything is written, for every user.
  TempDir dir;
  const std::string path = dir.file(std::string(250, 'p'));
  const auto old = patterned(PERSONALITY_SIZE);
  write_bytes(path, old);
  auto rec = zero_record();
  const SaveResult r = save_personality(path, *rec);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.error.is_os(ENAMETOOLONG));
  EXPECT_EQ(read_bytes(path), old);
}

TEST(PersonalityFile, SaveThroughSymlinkReplacesTheTargetAndKeepsTheLink) {
  TempDir dir;
  write_bytes(dir.file("real"), patterned(PERSONALITY_SIZE));
  ASSERT_EQ(::symlink("real", dir.file("link").c_str()), 0);
  auto rec = zero_record();
  ASSERT_TRUE(save_personality(dir.file("link"), *rec).ok);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
  EXPECT_EQ(read_bytes(dir.file("real")), std::vector<unsigned char>(PERSONALITY_SIZE, 0));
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

TEST(PersonalityFile, OnlyRegularFilesAreReadAndNothingWaitsOnAFifo) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.file("dir"));
  struct Case {
    const char* name;
    FileError error;
  } cases[] = {{"fifo", {FileError::Kind::not_regular, 0}}, {"dir", FileError::from_errno(EISDIR)}};
  for (const Case& c : cases) {
    for (const OpenFor mode : {OpenFor::update, OpenFor::read_only}) {
      SCOPED_TRACE(c.name);
      auto rec = zero_record();
      const LoadResult r = load_personality(dir.file(c.name), *rec, mode);
      EXPECT_FALSE(r.ok);
      EXPECT_TRUE(r.not_regular);
      EXPECT_EQ(r.error, c.error);
    }
  }
  EXPECT_STREQ(file_error_text(FileError{FileError::Kind::not_regular, 0}), "not a regular file");
  // The settings file too: a FIFO there means the defaults, without waiting.
  ASSERT_EQ(::mkfifo(dir.file("RVXCNV.OVR").c_str(), 0600), 0);
  EXPECT_FALSE(load_settings_progradio(dir.path().string()).read);
  EXPECT_EQ(load_settings_maint(dir.path().string()).port, 1);
}

// A stamped file is the loaded one with only the stamp bytes changed, and stays the same
// file: same inode, so hard links and owner are kept, and no directory entry is made.
TEST(PersonalityFile, StampIsWrittenInPlaceAndKeepsTheFile) {
  TempDir dir;
  const std::string path = dir.file("p.per");
  const auto original = patterned(PERSONALITY_SIZE + 10);  // a tail that is kept as it is
  write_bytes(path, original);
  ASSERT_EQ(::link(path.c_str(), dir.file("hard.per").c_str()), 0);
  struct stat before {};
  ::stat(path.c_str(), &before);

  auto rec = zero_record();
  const LoadResult loaded = load_personality(path, *rec);
  ASSERT_TRUE(loaded.complete());
  std::tm when{};
  when.tm_year = 126;
  when.tm_mon = 11;
  when.tm_mday = 23;
  stamp_programmed(*rec, "03", when);
  // A directory that cannot be written does not matter.
  ::chmod(dir.path().c_str(), 0555);
  const SaveResult saved = stamp_personality_file(path, loaded, *rec);
  ::chmod(dir.path().c_str(), 0755);
  ASSERT_TRUE(saved.ok) << save_error_text(saved.error);

  struct stat after {};
  ::stat(path.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_nlink, 2u);
  auto expect = original;
  std::memcpy(expect.data(), rec.get(), PERSONALITY_SIZE);
  EXPECT_EQ(read_bytes(path), expect);
  EXPECT_EQ(read_bytes(dir.file("hard.per")), expect);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()), 2);
}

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
         b[100] ^= 1;
         write_bytes(path, b);
       }},
      {"replaced", [&] {
         write_bytes(dir.file("new"), patterned(PERSONALITY_SIZE));
         std::filesystem::rename(dir.file("new"), path);
       }},
      {"cut short", [&] { write_bytes(path, patterned(500)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_bytes(path, patterned(PERSONALITY_SIZE));
    LoadResult same = loaded;
    if (std::string(c.name) != "replaced") {
      struct stat st {};
      ::stat(path.c_str(), &st);
      same.inode = st.st_ino;  // writes in place keep the inode; the test follows it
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
  std::thread stamp([&] { saved = stamp_personality_file(path, loaded, *rec); });
  auto edited = patterned(PERSONALITY_SIZE);
  edited[100] ^= 1;
  ASSERT_EQ(replace_file_atomically(path, edited.data(), edited.size()), 0);
  editing.reset();
  stamp.join();
  EXPECT_FALSE(saved.ok);
  EXPECT_EQ(saved.error.kind, FileError::Kind::changed);
  EXPECT_EQ(read_bytes(path), edited);
}

}  // namespace
