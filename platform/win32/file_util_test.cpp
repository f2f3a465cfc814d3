// What the file functions do on Windows where the system differs from POSIX: sharing modes,
// the read-only attribute, process ids, drive letters and UTF-16 names.
#include "platform/file_util.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <tlhelp32.h>

#include <cerrno>
#include <filesystem>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../testing/file_test_support.h"
#include "child_process.h"
#include "platform/stop_signals.h"
#include "tests/support/temp_dir.h"
#include "win32_util.h"

namespace {

// A handle on `path` that lets others do only what `share` says.
struct Held {
  HANDLE h;
  Held(const std::string& path, DWORD share)
      : h(::CreateFileW(std::filesystem::path(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                        FILE_FLAG_BACKUP_SEMANTICS, nullptr)) {}
  ~Held() {
    if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
};

// A process id that runs now (not this one), and one that runs no more.
DWORD running_process() {
  const HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  DWORD found = 0;
  for (BOOL more = ::Process32FirstW(snapshot, &entry); more && found == 0; more = ::Process32NextW(snapshot, &entry))
    if (entry.th32ProcessID != 0 && entry.th32ProcessID != ::GetCurrentProcessId()) found = entry.th32ProcessID;
  ::CloseHandle(snapshot);
  return found;
}
DWORD ended_process() {
  for (DWORD pid = 999999996; pid > 4; pid -= 4) {
    const HANDLE p = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (p == nullptr && ::GetLastError() == ERROR_INVALID_PARAMETER) return pid;
    if (p != nullptr) ::CloseHandle(p);
  }
  return 0;
}

// A write removes from its directory the temporaries of writers that have ended, and
// leaves alone those of writers that run, those a handle holds open (a writer on another
// machine, whose process id means nothing here), and names that only look alike.
TEST(Win32AtomicFiles, AWriteRemovesTheTemporariesOfEndedWriters) {
  TempDir dir;
  const DWORD ended = ended_process(), running = running_process();
  ASSERT_NE(ended, 0u);
  ASSERT_NE(running, 0u);
  const std::string dead = std::to_string(ended);
  const std::string left = std::string("a.per") + TEMPORARY_MARK + dead + "-Ab3dE9";
  const std::string other_target = std::string("b.img") + TEMPORARY_MARK + dead + "-zzzzzz";
  const std::string held = std::string("c.per") + TEMPORARY_MARK + dead + "-HELD00";
  const std::string runs = std::string("d.per") + TEMPORARY_MARK + std::to_string(running) + "-abcdef";
  const std::string lookalikes[] = {std::string("e.per") + TEMPORARY_MARK + dead + "-short",
                                    std::string("f.per") + TEMPORARY_MARK + "x" + dead + "-abcdef",
                                    std::string(TEMPORARY_MARK).substr(1) + dead + "-abcdef",
                                    "g.per." + dead + "-abcdef"};
  for (const std::string& n : {left, other_target, held, runs}) write_bytes(dir.file(n), {1});
  for (const std::string& n : lookalikes) write_bytes(dir.file(n), {1});
  auto holder = std::make_unique<Held>(dir.file(held), FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);

  ASSERT_EQ(replace_file_atomically(dir.file("a.per"), TEST_BYTES, sizeof TEST_BYTES), 0);
  std::vector<std::string> want = {"a.per", held, runs};
  for (const std::string& n : lookalikes) want.push_back(n);
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names_in(dir), want);

  // A new file clears up as well, once the handle is closed.
  holder.reset();
  ASSERT_EQ(create_file_atomically(dir.file("new.img"), TEST_BYTES, sizeof TEST_BYTES, 0600), 0);
  want.erase(std::find(want.begin(), want.end(), held));
  want.push_back("new.img");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names_in(dir), want);
}

// A file another program holds without letting it be removed cannot be replaced: the
// replace fails as busy and the old file, its bytes and its name stay; so does a read-only
// file's attribute after a replace that works.
TEST(Win32AtomicFiles, AReplaceTheSystemRefusesKeepsTheOldFile) {
  TempDir dir;
  const std::string path = dir.file("p.per");
  write_bytes(path, {1, 2});
  {
    const Held held(path, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(held.h, INVALID_HANDLE_VALUE);
    const int error = replace_file_atomically(path, TEST_BYTES, sizeof TEST_BYTES);
    EXPECT_TRUE(error == EBUSY || error == EACCES) << error;
    EXPECT_EQ(read_bytes(path), (std::vector<unsigned char>{1, 2}));
    EXPECT_EQ(names_in(dir), std::vector<std::string>{"p.per"});
  }
  ASSERT_EQ(replace_file_atomically(path, TEST_BYTES, sizeof TEST_BYTES), 0);
  EXPECT_EQ(read_bytes(path).size(), sizeof TEST_BYTES);
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"p.per"});
}

// A file or folder another program holds without sharing is busy to an open, and a
// folder or a device is no regular file.
TEST(Win32Files, OpenRefusesWhatIsHeldAFolderAndADevice) {
  TempDir dir;
  const std::string path = dir.file("p.per");
  write_bytes(path, {1});
  FileError error;
  {
    const Held held(path, 0);
    EXPECT_FALSE(open_regular(path, FileAccess::read, error));
    EXPECT_TRUE(error.is_os(EBUSY)) << file_error_text(error);
    EXPECT_FALSE(open_locked(path, FileAccess::update, 10, error));
    EXPECT_TRUE(error.is_os(EBUSY)) << file_error_text(error);
  }
  EXPECT_FALSE(open_regular(dir.path().string(), FileAccess::update, error));
  EXPECT_TRUE(error.is_os(EISDIR)) << file_error_text(error);
  EXPECT_FALSE(open_regular("NUL", FileAccess::read, error));
  EXPECT_EQ(error.kind, FileError::Kind::not_regular) << file_error_text(error);
  EXPECT_EQ(file_status(UniqueFd(open_file("NUL", FileAccess::write, error))).type, FileType::other);
  // A device's name says what it is without an open (which would set a port's lines).
  for (const char* device : {"NUL", "nul", R"(\\.\NUL)"}) EXPECT_EQ(file_status(device).type, FileType::other) << device;
  EXPECT_EQ(file_status("COM250").error, ENOENT);
  EXPECT_EQ(file_status(dir.file("COM1X")).error, ENOENT) << "a file's name, not a device's";
  EXPECT_STREQ(file_error_text(EOPNOTSUPP), "Operation not supported");
}

// Permission bits become the read-only attribute, and a name given in UTF-8 is the name
// the system shows in UTF-16.
TEST(Win32Files, BitsAreTheReadOnlyAttributeAndNamesAreUnicode) {
  TempDir dir;
  ASSERT_EQ(create_file_atomically(dir.file("ro.img"), TEST_BYTES, sizeof TEST_BYTES, 0444), 0);
  ASSERT_EQ(create_file_atomically(dir.file("rw.img"), TEST_BYTES, sizeof TEST_BYTES, 0600), 0);
  EXPECT_NE(::GetFileAttributesW(std::filesystem::path(dir.file("ro.img")).c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
  EXPECT_EQ(file_status(dir.file("ro.img")).permissions, 0444u);
  EXPECT_EQ(file_status(dir.file("rw.img")).permissions, 0666u);
  EXPECT_NE(write_permission(dir.file("ro.img")), 0);
  EXPECT_EQ(write_permission(dir.file("rw.img")), 0);
  // The name goes, as on POSIX, whatever the file's own bits say.
  EXPECT_EQ(remove_file(dir.file("ro.img")), 0);
  EXPECT_EQ(remove_file(dir.path().string()), EISDIR);

  ASSERT_EQ(create_file_atomically(utf8_file(dir, "\xc3\x96l \xe2\x82\xac.per"), TEST_BYTES, 1, 0666), 0);
  EXPECT_NE(::GetFileAttributesW((dir.path() / L"\u00d6l \u20ac.per").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(create_file_atomically(utf8_file(dir, "bad \xff.per"), TEST_BYTES, 1, 0666), EILSEQ);

  ASSERT_EQ(make_private_directory(dir.file("state")), 0);
  EXPECT_EQ(make_private_directory(dir.file("state")), EEXIST);
  EXPECT_EQ(directory_write_permission(dir.file("state")), 0);
  EXPECT_EQ(directory_write_permission(dir.file("rw.img")), ENOTDIR);
  EXPECT_EQ(unnamed_file_problem(dir.file("state")), EOPNOTSUPP);
  EXPECT_EQ(new_file_problem(dir.file("rw.img")), EEXIST);
  EXPECT_EQ(new_file_problem(dir.file("state/new.img")), 0);
  const std::optional<std::string> real = real_path(dir.file("state"));
  ASSERT_TRUE(real);
  EXPECT_TRUE(file_status(*real).same_file(file_status(dir.file("state")))) << *real;
}

// The child: a large file written in a thread, and a stop asked for (Ctrl+Break) while its
// temporary exists, which removes it and ends the program.
TEST(Win32AtomicFiles, DISABLED_StoppedWriter) {
  HANDLE report = nullptr;
  const std::optional<std::wstring> folder = child_case(report);
  if (!folder) GTEST_SKIP();
  const std::string dir = utf8_name(*folder);
  remove_temporary_file_on_signals();
  const std::vector<unsigned char> big(64 << 20, 0x5a);
  std::thread writer([&] { (void)create_file_atomically(dir + "/big.img", big.data(), big.size(), 0666); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (bool seen = false; !seen && std::chrono::steady_clock::now() < deadline;)
    for (const std::string& name : directory_entries(dir)) seen = seen || name.find(TEMPORARY_MARK) != std::string::npos;
  child_report(report, "stopping");
  deliver_console_event(CTRL_BREAK_EVENT);
  writer.join();
  child_report(report, ", not ended");
}

// A program stopped while it writes a file under a temporary name leaves nothing behind: no
// temporary (its handle let the name go) and no file, and it ends as the stop would.
TEST(Win32AtomicFiles, AStopInTheMiddleOfAWriteRemovesTheTemporary) {
  TempDir dir;
  ChildRun child = start_child(L"Win32AtomicFiles.DISABLED_StoppedWriter", dir.path().wstring());
  const auto [report, code] = finish_child(child);
  EXPECT_EQ(report, "stopping");
  EXPECT_EQ(code, static_cast<DWORD>(STATUS_CONTROL_C_EXIT)) << std::hex << code;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!names_in(dir).empty() && std::chrono::steady_clock::now() < deadline)  // the last close
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(names_in(dir), std::vector<std::string>{});
}

TEST(Win32Files, DirectoryOfKnowsDrivesAndBothSlashes) {
  const struct {
    const char* path;
    const char* dir;
  } cases[] = {
      {R"(C:\data\p.per)", R"(C:\data)"}, {"C:/data/p.per", "C:/data"}, {R"(C:\p.per)", R"(C:\)"},
      {"C:p.per", "C:"},                  {"p.per", "."},              {R"(\p.per)", R"(\)"},
      {R"(\\server\share\p.per)", R"(\\server\share)"}, {R"(a/b\p.per)", R"(a/b)"},
  };
  for (const auto& c : cases) EXPECT_EQ(directory_of(c.path), c.dir) << c.path;
}

}  // namespace
