#include "platform/folders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace {

// Sets a variable of the process for one test and puts the old value back.
class WideVar {
 public:
  WideVar(const wchar_t* name, const wchar_t* value) : name_(name) {
    wchar_t buf[4096];
    const DWORD n = ::GetEnvironmentVariableW(name, buf, 4096);
    had_ = n > 0 && n < 4096;
    if (had_) old_.assign(buf, n);
    ::SetEnvironmentVariableW(name, value);
  }
  ~WideVar() { ::SetEnvironmentVariableW(name_, had_ ? old_.c_str() : nullptr); }
  WideVar(const WideVar&) = delete;
  WideVar& operator=(const WideVar&) = delete;

 private:
  const wchar_t* name_;
  std::wstring old_;
  bool had_ = false;
};

// Settings roam with the user (%APPDATA%), state stays on the machine (%LOCALAPPDATA%);
// a folder that is not an absolute path is none, and a name outside ASCII comes as UTF-8.
TEST(Win32Folders, SettingsAndStateFollowTheApplicationDataFolders) {
  const struct {
    const wchar_t* value;
    const char* folder;
  } cases[] = {
      {LR"(C:\Users\Jo\AppData\Roaming)", R"(C:\Users\Jo\AppData\Roaming)"},
      {LR"(C:\Users\Jo\AppData\Roaming\)", R"(C:\Users\Jo\AppData\Roaming)"},
      {L"D:/data", "D:/data"},
      {LR"(\\server\home\jo)", R"(\\server\home\jo)"},
      {L"C:\\Users\\J\u00f6rg\\AppData", "C:\\Users\\J\xc3\xb6rg\\AppData"},
      {L"relative\\folder", ""},
      {L"C:", ""},
      {nullptr, ""},
  };
  for (const auto& c : cases) {
    const WideVar settings(L"APPDATA", c.value);
    const WideVar state(L"LOCALAPPDATA", c.value);
    EXPECT_EQ(user_settings_folder(), c.folder);
    EXPECT_EQ(user_state_folder(), c.folder);
  }
}

TEST(Win32Folders, ProgramDirectoryHoldsTheRunningProgram) {
  const std::string dir = program_directory();
  ASSERT_NE(dir, ".");
  const DWORD attributes = ::GetFileAttributesA((dir + "\\platform_test.exe").c_str());
  EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << dir;
}

}  // namespace
