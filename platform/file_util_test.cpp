// What the file functions promise on every system.
#include "platform/file_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/system_names.h"
#include "testing/file_test_support.h"
#include "tests/support/temp_dir.h"

namespace {

std::vector<unsigned char> read_file(const std::string& path) {
  FileError error;
  const UniqueFd fd = open_regular(path, FileAccess::read, error);
  std::vector<unsigned char> bytes(64 * 1024);
  bytes.resize(fd ? read_all(fd, bytes.data(), bytes.size()).bytes : 0);
  return bytes;
}

// The backups of a fleet run: several threads writing new files at once all succeed, each
// file whole, and no temporary is left.
TEST(AtomicFiles, SeveralThreadsWriteAtOnce) {
  TempDir dir;
  std::vector<std::thread> writers;
  std::vector<int> results(8, -1);
  for (std::size_t i = 0; i < results.size(); ++i)
    writers.emplace_back([&, i] {
      results[i] = create_file_atomically(dir.file("backup" + std::to_string(i)), TEST_BYTES, sizeof TEST_BYTES, 0600);
    });
  for (auto& w : writers) w.join();
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(results[i], 0) << i;
    EXPECT_EQ(std::filesystem::file_size(dir.file("backup" + std::to_string(i))), sizeof TEST_BYTES);
  }
  EXPECT_EQ(names_in(dir).size(), results.size());
}

// A new file never replaces one: a name taken by a file or a folder stays as it was, and
// the write leaves nothing beside it.
TEST(AtomicFiles, CreateNeverReplaces) {
  TempDir dir;
  write_bytes(dir.file("taken"), {1, 2});
  std::filesystem::create_directory(dir.file("folder"));
  EXPECT_EQ(create_file_atomically(dir.file("taken"), TEST_BYTES, sizeof TEST_BYTES, 0666), EEXIST);
  EXPECT_EQ(read_bytes(dir.file("taken")), (std::vector<unsigned char>{1, 2}));
  EXPECT_EQ(create_file_atomically(dir.file("folder"), TEST_BYTES, sizeof TEST_BYTES, 0666), EEXIST);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("folder")));
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"folder", "taken"}));
}

// A replace that cannot be done leaves what the name showed, and no temporary.
TEST(AtomicFiles, AFailedReplaceKeepsWhatWasThere) {
  TempDir dir;
  std::filesystem::create_directory(dir.file("folder"));
  write_bytes(dir.file("folder/inside"), {7});
  EXPECT_EQ(replace_file_atomically(dir.file("folder"), TEST_BYTES, sizeof TEST_BYTES), EISDIR);
  EXPECT_EQ(read_bytes(dir.file("folder/inside")), std::vector<unsigned char>{7});
  EXPECT_EQ(replace_file_atomically(dir.file("none/file"), TEST_BYTES, sizeof TEST_BYTES), ENOENT);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"folder"});
}

// A replace makes a new file: another name of the old one keeps the old bytes, and a file
// of the caller's own is replaced also when its owner must stay (persedit's saves).
TEST(AtomicFiles, AReplaceIsANewFileUnderTheName) {
  TempDir dir;
  write_bytes(dir.file("p.per"), {1, 2});
  std::filesystem::create_hard_link(dir.file("p.per"), dir.file("other"));
  ASSERT_EQ(replace_file_atomically(dir.file("p.per"), TEST_BYTES, sizeof TEST_BYTES, /*owner_must_stay=*/true), 0);
  EXPECT_EQ(read_bytes(dir.file("p.per")), std::vector<unsigned char>(std::begin(TEST_BYTES), std::end(TEST_BYTES)));
  EXPECT_EQ(read_bytes(dir.file("other")), (std::vector<unsigned char>{1, 2}));
  EXPECT_FALSE(file_status(dir.file("p.per")).same_file(file_status(dir.file("other"))));
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"other", "p.per"}));
}

// Names are UTF-8 on every system: a file with letters beyond ASCII is written, replaced,
// opened, locked, listed and removed under the name it was given.
TEST(FileNames, Utf8NamesRoundTrip) {
  TempDir dir;
  const std::string name = "J\xc3\xb6rg \xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 \xd0\xbf\xd0\xb5\xd1\x80.per";
  const std::string path = utf8_file(dir, name);
  ASSERT_EQ(create_file_atomically(path, TEST_BYTES, 2, 0666), 0);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{name});
  ASSERT_EQ(replace_file_atomically(path, TEST_BYTES, sizeof TEST_BYTES), 0);
  EXPECT_EQ(read_file(path), std::vector<unsigned char>(std::begin(TEST_BYTES), std::end(TEST_BYTES)));
  const FileStatus st = file_status(path);
  EXPECT_TRUE(st.regular());
  EXPECT_EQ(st.size, 3);
  FileError error;
  UniqueFd locked = open_locked(path, FileAccess::update, 100, error);
  EXPECT_TRUE(locked) << file_error_text(error);
  EXPECT_EQ(directory_entries(utf8_dir(dir)), std::vector<std::string>{name});
  // Only ASCII letters are told apart without their case.
  const std::string other_case = "j\xc3\xb6RG \xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 \xd0\xbf\xd0\xb5\xd1\x80.PER";
  EXPECT_EQ(find_nocase(utf8_dir(dir), other_case).value_or(""), utf8_dir(dir) + folder_separator() + name);
  locked.reset();
  EXPECT_EQ(remove_file(path), 0);
  EXPECT_TRUE(names_in(dir).empty());
}

// A stream on an opened file writes the bytes it is given, line ends as they are (no text
// mode on Windows), and whole reads and writes at an offset leave the file's position
// where it was.
TEST(FileIo, StreamsOffsetsAndLogsWriteWhatTheyAreGiven) {
  TempDir dir;
  const std::string path = dir.file("trace.txt");
  FileError error;
  UniqueFd fd = open_file(path, FileAccess::write, error, /*create=*/true);
  ASSERT_TRUE(fd) << file_error_text(error);
  std::FILE* stream = open_stream(std::move(fd), "w", error);
  ASSERT_NE(stream, nullptr) << file_error_text(error);
  std::fputs("a\nb\n", stream);
  EXPECT_EQ(std::fclose(stream), 0);
  EXPECT_EQ(read_bytes(path), (std::vector<unsigned char>{'a', '\n', 'b', '\n'}));

  UniqueFd file = open_regular(path, FileAccess::update, error);
  ASSERT_TRUE(file);
  const unsigned char x[] = {'X'};
  ASSERT_EQ(write_all_at(file, 2, x, 1), 0);
  unsigned char got[4] = {};
  EXPECT_EQ(read_all_at(file, 1, got, 2).bytes, 2u);
  EXPECT_EQ(got[1], 'X');
  EXPECT_EQ(read_all(file, got, 4).bytes, 4u) << "the position stayed at the start";
  EXPECT_EQ(got[0], 'a');
  ASSERT_EQ(truncate_file(file), 0);
  EXPECT_EQ(sync_file(file), 0);
  EXPECT_EQ(file_status(file).size, 0);
  EXPECT_EQ(close_file(file), 0);
  EXPECT_FALSE(file);

  // A private log grows at its end, whoever opens it; a private file is opened as it is.
  for (const char* line : {"ab", "c"}) {
    const UniqueFd log = open_private_append(dir.file("log"), error);
    ASSERT_TRUE(log) << file_error_text(error);
    ASSERT_EQ(write_all(log, reinterpret_cast<const unsigned char*>(line), std::strlen(line)), 0);
  }
  EXPECT_EQ(read_bytes(dir.file("log")), (std::vector<unsigned char>{'a', 'b', 'c'}));
  EXPECT_TRUE(UniqueFd(open_private_file(dir.file("log"), error)));
  EXPECT_EQ(read_bytes(dir.file("log")).size(), 3u);
}

// The lock of a file being changed: a second holder waits for the first, up to its limit,
// and ends up holding the file that the name shows, even when the first replaced it.
TEST(FileLock, ASecondHolderWaitsAndGetsTheFileTheNameShows) {
  TempDir dir;
  const std::string path = dir.file("p.per");
  write_bytes(path, {1});
  FileError error;
  UniqueFd first(open_locked(path, FileAccess::update, 1000, error));
  ASSERT_TRUE(first) << file_error_text(error);
  // The lock keeps out only those who take it: the file reads as ever.
  EXPECT_EQ(read_file(path), std::vector<unsigned char>{1});

  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(UniqueFd(open_locked(path, FileAccess::update, 50, error)));
  EXPECT_EQ(error.kind, FileError::Kind::busy);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));

  FileStatus replaced;
  std::thread second([&] {
    FileError e;
    UniqueFd fd(open_locked(path, FileAccess::update, 5000, e));
    if (fd) replaced = file_status(fd);
  });
  ASSERT_EQ(replace_file_atomically(path, TEST_BYTES, sizeof TEST_BYTES), 0);
  first.reset();
  second.join();
  EXPECT_TRUE(replaced.same_file(file_status(path))) << "the second holder locked the file the rename took away";
  EXPECT_FALSE(open_locked(dir.file("none"), FileAccess::update, 50, error));
  EXPECT_TRUE(error.is_os(ENOENT));
}

}  // namespace

// What a name shows and what an open file is: the programs decide on these (a directory as
// output, two names for one file).
TEST(FileStatus, SaysWhatANameShows) {
  TempDir dir;
  write_bytes(dir.file("file"), {1, 2, 3});
  std::filesystem::create_directory(dir.file("dir"));
  std::filesystem::create_hard_link(dir.file("file"), dir.file("hard"));
  const struct {
    const char* name;
    FileType type;
  } cases[] = {
      {"file", FileType::regular},
      {"dir", FileType::directory},
      {"none", FileType::missing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const FileStatus followed = file_status(dir.file(c.name));
    EXPECT_EQ(followed.type, c.type);
    EXPECT_EQ(followed.error, c.type == FileType::missing ? ENOENT : 0);
    EXPECT_EQ(link_status(dir.file(c.name)).type, c.type);
  }
  const FileStatus file = file_status(dir.file("file"));
  EXPECT_EQ(file.size, 3);
  EXPECT_EQ(file.links, 2u);
  EXPECT_TRUE(file.same_file(file_status(dir.file("hard"))));
  EXPECT_FALSE(file.same_file(file_status(dir.file("dir"))));
  EXPECT_FALSE(file.same_file(file_status(dir.file("none"))));

  FileError error;
  const UniqueFd opened = open_regular(dir.file("hard"), FileAccess::read, error);
  ASSERT_TRUE(opened);
  EXPECT_TRUE(file_status(opened).same_file(file));
  EXPECT_FALSE(open_regular(dir.file("dir"), FileAccess::read, error));
  EXPECT_TRUE(error.is_os(EISDIR));

  std::vector<std::string> entries = directory_entries(dir.path().string());
  std::sort(entries.begin(), entries.end());
  EXPECT_EQ(entries, names_in(dir));
  EXPECT_TRUE(directory_entries(dir.file("none")).empty());
}
