// Personality files and what is POSIX's own: file modes, symbolic and hard links, a FIFO.
#include "common/personality.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/settings.h"
#include "personality_test_support.h"
#include "platform/file_util.h"
#include "tests/support/temp_dir.h"

namespace {

// Write permission is what separates the two modes here: 0444 makes the update open fail, while
// the same file then loads completely for reading, so the refusal cannot come from its size or
// contents.
TEST(PersonalityFile, ReadOnlyFileLoadsOnlyForReading) {
  if (::geteuid() == 0) GTEST_SKIP() << "root can write read-only files";
  TempDir dir;
  write_bytes(dir.file("ro"), patterned(PERSONALITY_SIZE));
  ::chmod(dir.file("ro").c_str(), 0444);
  auto rec = zero_record();
  EXPECT_FALSE(load_personality(dir.file("ro"), *rec, OpenFor::update).ok);
  EXPECT_TRUE(load_personality(dir.file("ro"), *rec, OpenFor::read_only).complete());
}

// The old file is 10 bytes long with mode 0640. A save puts a new file in its place, so the mode
// has to be carried over and the size has to become that of a full record.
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
  // A temporary file left beside p.per would make this 2.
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

TEST(PersonalityFile, SaveThroughSymlinkReplacesTheTargetAndKeepsTheLink) {
  TempDir dir;
  write_bytes(dir.file("real"), patterned(PERSONALITY_SIZE));
  // The link text is relative, so it counts from the link's own directory. Renaming the new file
  // over the link's name would turn the link into a regular file and leave the old pattern in the
  // target.
  ASSERT_EQ(::symlink("real", dir.file("link").c_str()), 0);
  auto rec = zero_record();
  ASSERT_TRUE(save_personality(dir.file("link"), *rec).ok);
  EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link")));
  EXPECT_EQ(read_bytes(dir.file("real")), std::vector<unsigned char>(PERSONALITY_SIZE, 0));
}

// Nobody opens the other end of the FIFO, so a load that waited for it would hang the test instead
// of failing it. The directory must give EISDIR in both modes, although opening one just for
// reading succeeds.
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
  // Month 11 counts from 0, so the date text becomes 12-23-126. This must follow the load: the
  // bytes outside the stamp have to match the file, or stamping is refused.
  stamp_programmed(*rec, "03", when);
  // A directory that cannot be written does not matter.
  ::chmod(dir.path().c_str(), 0555);
  // Opening an existing file needs only search permission on its directory, which 0555 grants;
  // creating a temporary file would fail here, except for root.
  const SaveResult saved = stamp_personality_file(path, loaded, *rec);
  ::chmod(dir.path().c_str(), 0755);
  ASSERT_TRUE(saved.ok) << save_error_text(saved.error);

  struct stat after {};
  ::stat(path.c_str(), &after);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  // Replacing the file by rename would leave p.per with a link count of 1 and hard.per with the
  // old bytes.
  EXPECT_EQ(after.st_nlink, 2u);
  auto expect = original;
  // The record covers the first 10246 bytes; the last 10 stay as in the original pattern.
  std::memcpy(expect.data(), rec.get(), PERSONALITY_SIZE);
  EXPECT_EQ(read_bytes(path), expect);
  EXPECT_EQ(read_bytes(dir.file("hard.per")), expect);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()), 2);
}

}  // namespace
