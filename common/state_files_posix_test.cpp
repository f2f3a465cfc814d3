// The state files and what is POSIX's own: the XDG rules and modes of the state folder, a
// dangling symbolic link under a backup's name.
#include "common/state_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/file_util.h"
#include "state_files_test_support.h"

namespace {

TEST_F(StateFilesTest, DirectoryIsMadePrivateUnderXdgStateHomeOrHome) {
  const StateDir dir = state_directory();
  EXPECT_EQ(dir.path, root_ + "/state/rvx");
  struct stat st {};
  ASSERT_EQ(::stat(dir.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A relative XDG_STATE_HOME is ignored, as the base directory rules say.
  ::setenv("XDG_STATE_HOME", "relative", 1);
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("HOME", root_.c_str(), 1);
  EXPECT_EQ(state_directory().path, root_ + "/.local/state/rvx");
  ::setenv("HOME", home.c_str(), 1);
}

// A backup name is checked before anything is done: whatever exists under the name (a
// dangling link too) is never replaced, and a directory that takes no new file is said.
TEST_F(StateFilesTest, NewFileProblemBeforeABackup) {
  const std::string dir = root_ + "/backups";
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  std::ofstream(dir + "/taken").put('x');
  ASSERT_EQ(::symlink((dir + "/nowhere").c_str(), (dir + "/dangling").c_str()), 0);
  const struct {
    std::string path;
    int problem;
  } cases[] = {
      {dir + "/new.img", 0},
      {dir + "/taken", EEXIST},
      {dir + "/dangling", EEXIST},
      {dir, EEXIST},
      {root_ + "/missing/new.img", ENOENT},
  };
  for (const auto& c : cases) EXPECT_EQ(new_file_problem(c.path), c.problem) << c.path;
  EXPECT_EQ(directory_of("new.img"), ".");
  EXPECT_EQ(directory_of("/new.img"), "/");
  EXPECT_EQ(directory_of(dir + "/new.img"), dir);
  EXPECT_EQ(log_file_name(dir + "/../backups/taken"), dir + "/taken");
  EXPECT_EQ(log_file_name("no/such/file"), "no/such/file");
}

}  // namespace
