#include "platform/file_util.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../testing/file_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// New files get the mode asked for less the umask, an existing file keeps its own bits,
// and no write looks at the umask by changing it (another thread would create its files
// with no umask meanwhile).
TEST(AtomicFiles, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirBits) {
  const struct {
    mode_t umask;
    unsigned asked;      // create_file_atomically's mode
    mode_t created;      // what it makes
    mode_t replaced_new;  // replace_file_atomically on a name not taken yet
  } cases[] = {
      {022, 0666, 0644, 0644},
      {077, 0666, 0600, 0600},
      {027, 0600, 0600, 0640},
      {002, 0640, 0640, 0664},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << "umask " << c.umask);
    TempDir dir;
    const mode_t before = ::umask(c.umask);

    ASSERT_EQ(create_file_atomically(dir.file("created"), TEST_BYTES, sizeof TEST_BYTES, c.asked), 0);
    EXPECT_EQ(mode_of(dir.file("created")), c.created);
    ASSERT_EQ(replace_file_atomically(dir.file("replaced"), TEST_BYTES, sizeof TEST_BYTES), 0);
    EXPECT_EQ(mode_of(dir.file("replaced")), c.replaced_new);
    ASSERT_EQ(::chmod(dir.file("replaced").c_str(), 0604), 0);
    ASSERT_EQ(replace_file_atomically(dir.file("replaced"), TEST_BYTES, sizeof TEST_BYTES), 0);
    EXPECT_EQ(mode_of(dir.file("replaced")), 0604u);

    EXPECT_EQ(::umask(before), c.umask) << "the umask changed";
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"created", "replaced"}));
  }
}

// A process id that runs no more: a child that has ended and been waited for.
pid_t ended_process() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

// A write removes from its directory the temporaries of writers that have ended, and
// leaves alone those of writers that run, that hold their lock, and names that only look
// alike.
TEST(AtomicFiles, AWriteRemovesTheTemporariesOfEndedWriters) {
  TempDir dir;
  const std::string dead = std::to_string(ended_process());
  const std::string left = std::string("a.per") + TEMPORARY_MARK + dead + "-Ab3dE9";
  const std::string other_target = std::string("b.img") + TEMPORARY_MARK + dead + "-zzzzzz";
  const std::string held = std::string("c.per") + TEMPORARY_MARK + dead + "-HELD00";
  const std::string running = std::string("d.per") + TEMPORARY_MARK + std::to_string(::getppid()) + "-abcdef";
  const std::string lookalikes[] = {std::string("e.per") + TEMPORARY_MARK + dead + "-short",
                                    std::string("f.per") + TEMPORARY_MARK + "x" + dead + "-abcdef",
                                    std::string(TEMPORARY_MARK).substr(1) + dead + "-abcdef",
                                    "g.per." + dead + "-abcdef"};
  for (const std::string& n : {left, other_target, held, running}) write_bytes(dir.file(n), {1});
  for (const std::string& n : lookalikes) write_bytes(dir.file(n), {1});
  // The lock of a writer on another machine, whose process id means nothing here.
  UniqueFd lock(::open(dir.file(held).c_str(), O_RDONLY));
  ASSERT_EQ(::flock(lock.get(), LOCK_EX), 0);

  ASSERT_EQ(replace_file_atomically(dir.file("a.per"), TEST_BYTES, sizeof TEST_BYTES), 0);
  std::vector<std::string> want = {"a.per", held, running};
  for (const std::string& n : lookalikes) want.push_back(n);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names_in(dir), want);

  // A new file clears up as well, once the lock is let go.
  lock.reset();
  ASSERT_EQ(create_file_atomically(dir.file("new.img"), TEST_BYTES, sizeof TEST_BYTES, 0600), 0);
  want.erase(std::find(want.begin(), want.end(), held));
  want.push_back("new.img");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names_in(dir), want);
}

// Writers killed outright (SIGKILL, which no program can catch) at any moment: the file is
// always whole, old or new, and the next write leaves nothing of theirs behind.
TEST(AtomicFiles, WritersKilledAtAnyMomentLeaveNothingBehind) {
  TempDir dir;
  const std::string target = dir.file("p.per");
  const std::vector<unsigned char> old_bytes(10246, 0x11), new_bytes(10246, 0x22);
  write_bytes(target, old_bytes);
  std::mt19937 random(32);
  for (int kill = 0; kill < 100; ++kill) {
    const pid_t writer = ::fork();
    if (writer == 0) {
      for (int i = 0;; ++i) {
        const auto& bytes = i % 2 ? old_bytes : new_bytes;
        (void)replace_file_atomically(target, bytes.data(), bytes.size());
        (void)create_file_atomically(dir.file("new" + std::to_string(i % 3)), TEST_BYTES, sizeof TEST_BYTES, 0600);
        (void)std::filesystem::remove(dir.file("new" + std::to_string((i + 1) % 3)));
      }
    }
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    const std::vector<unsigned char> now = read_bytes(target);
    ASSERT_TRUE(now == old_bytes || now == new_bytes) << "kill " << kill << ": " << now.size() << " bytes";
  }
  for (int i = 0; i < 3; ++i) std::filesystem::remove(dir.file("new" + std::to_string(i)));
  ASSERT_EQ(replace_file_atomically(target, TEST_BYTES, sizeof TEST_BYTES), 0);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"p.per"});
}

}  // namespace

// What a name that is no plain file or folder shows, followed or not: the programs decide
// on these (a FIFO as a personality, a link to the file).
TEST(FileStatus, SaysWhatAFifoOrALinkShows) {
  TempDir dir;
  write_bytes(dir.file("file"), {1, 2, 3});
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("file", dir.file("link").c_str()), 0);
  ASSERT_EQ(::symlink("none", dir.file("dangling").c_str()), 0);
  struct Case {
    const char* name;
    FileType followed, itself;
  };
  const Case cases[] = {
      {"fifo", FileType::other, FileType::other},
      {"link", FileType::regular, FileType::symbolic_link},
      {"dangling", FileType::missing, FileType::symbolic_link},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FileStatus followed = file_status(dir.file(c.name));
    EXPECT_EQ(followed.type, c.followed);
    EXPECT_EQ(followed.error, c.followed == FileType::missing ? ENOENT : 0);
    EXPECT_EQ(link_status(dir.file(c.name)).type, c.itself);
  }
  const FileStatus file = file_status(dir.file("file"));
  EXPECT_EQ(file.permissions, mode_of(dir.file("file")));
  EXPECT_TRUE(file.same_file(file_status(dir.file("link"))));
  EXPECT_FALSE(file_status(dir.file("none")).same_file(file_status(dir.file("dangling"))));

  FileError error;
  const UniqueFd opened = open_regular(dir.file("link"), FileAccess::read, error);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(file_status(opened).same_file(file));
  // A FIFO without a writer neither hangs the open nor passes for a file.
  EXPECT_FALSE(open_regular(dir.file("fifo"), FileAccess::read, error));
  EXPECT_EQ(error.kind, FileError::Kind::not_regular);
}
