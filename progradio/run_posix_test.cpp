// progradio's runs and what is POSIX's own: file modes, hard links, a device's group.
#include "progradio/run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "run_test_support.h"

namespace {

TEST_F(ProgradioRun, ReadOnlyPersonalityIsRefusedBeforeThePortOpens) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens a read-only file for writing";
  matching_radio();
  use_example("scan-vhf.per");
  ::chmod(path.c_str(), 0444);
  screen.push_keys("\r");
  run();
  // The box has room for the start of the cause, cut at a word; standard error gets all of it.
  EXPECT_TRUE(shown("Personality cannot be opened for update: Permission..."));
  EXPECT_NE(err().find("  Personality cannot be opened for update: Permission denied\n"),
            std::string::npos) << err();
  EXPECT_EQ(line.opens(), 0);
  EXPECT_TRUE(file_unchanged());
}

TEST_F(ProgradioRun, AStampNeedsNoWritableDirectoryAndKeepsTheFile) {
  use_example("system-800.per");
  ASSERT_EQ(::link(path.c_str(), dir.file("link.per").c_str()), 0);
  struct stat st_before {};
  ::stat(path.c_str(), &st_before);
  ::chmod(dir.path().c_str(), 0555);
  matching_radio();
  const int status = run();
  ::chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(status, EXIT_PROGRAMMED) << err();
  struct stat st_after {};
  ::stat(path.c_str(), &st_after);
  EXPECT_EQ(st_after.st_ino, st_before.st_ino);
  EXPECT_EQ(read_bytes(dir.file("link.per")), read_bytes(path));
  EXPECT_FALSE(file_unchanged());
}

// A device the user may not open: the group to join is named only when its members may
// open it; for one nobody but its owner may open, joining a group would not help.
TEST(GroupHint, NamesTheGroupOnlyWhenItsMembersMayOpenTheDevice) {
  TempDir dir;
  const struct {
    mode_t mode;
    bool hinted;
  } cases[] = {{0660, true}, {0666, true}, {0600, false}, {0640, false}, {0620, false}};
  for (const auto& c : cases) {
    const std::string device = dir.file("tty");
    std::FILE* made = std::fopen(device.c_str(), "w");
    ASSERT_NE(made, nullptr);
    std::fclose(made);
    ASSERT_EQ(::chmod(device.c_str(), c.mode), 0);
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> err(std::tmpfile(), &std::fclose);
    print_group_hint(err.get(), device);
    const std::string text = file_text(err.get());
    EXPECT_EQ(text.find("belongs to the group") != std::string::npos, c.hinted) << std::oct << c.mode;
    if (c.hinted) {
      EXPECT_NE(text.find("sudo usermod -aG"), std::string::npos);
    }
  }
  // A device that does not exist: the usual group of serial devices.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> err(std::tmpfile(), &std::fclose);
  print_group_hint(err.get(), dir.file("gone"));
  EXPECT_NE(file_text(err.get()).find("the group dialout"), std::string::npos);
}

}  // namespace
