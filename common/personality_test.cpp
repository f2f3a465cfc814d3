#include "common/personality.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <memory>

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
  EXPECT_EQ(missing.error, ENOENT);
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
  EXPECT_NE(r.error, 0);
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
  EXPECT_EQ(r.error, ENAMETOOLONG);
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
