#include "common/file_util.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

mode_t mode_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Every name in `dir`: a temporary left behind shows here.
std::vector<std::string> names_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

const unsigned char DATA[] = {'r', 'v', 'x'};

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

    ASSERT_EQ(create_file_atomically(dir.file("created"), DATA, sizeof DATA, c.asked), 0);
    EXPECT_EQ(mode_of(dir.file("created")), c.created);
    ASSERT_EQ(replace_file_atomically(dir.file("replaced"), DATA, sizeof DATA), 0);
    EXPECT_EQ(mode_of(dir.file("replaced")), c.replaced_new);
    ASSERT_EQ(::chmod(dir.file("replaced").c_str(), 0604), 0);
    ASSERT_EQ(replace_file_atomically(dir.file("replaced"), DATA, sizeof DATA), 0);
    EXPECT_EQ(mode_of(dir.file("replaced")), 0604u);

    EXPECT_EQ(::umask(before), c.umask) << "the umask changed";
    EXPECT_EQ(names_in(dir), (std::vector<std::string>{"created", "replaced"}));
  }
}

// The backups of a fleet run: several threads writing new files at once all succeed, each
// file whole, and no temporary is left.
TEST(AtomicFiles, SeveralThreadsWriteAtOnce) {
  TempDir dir;
  std::vector<std::thread> writers;
  std::vector<int> results(8, -1);
  for (std::size_t i = 0; i < results.size(); ++i)
    writers.emplace_back([&, i] {
      results[i] = create_file_atomically(dir.file("backup" + std::to_string(i)), DATA, sizeof DATA, 0600);
    });
  for (auto& w : writers) w.join();
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i], 0) << i;
    EXPECT_EQ(std::filesystem::file_size(dir.file("backup" + std::to_string(i))), sizeof DATA);
  }
  EXPECT_EQ(names_in(dir).size(), results.size());
}

}  // namespace
