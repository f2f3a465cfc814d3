#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/users.h"

namespace {

// A pipe, a file and no stream at all are no terminal and have no width; discarding
// their input takes nothing from them. The console is one, as wide as its window, and
// what was typed ahead on it goes.
TEST(Win32Terminal, OnlyTheConsoleIsATerminal) {
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  DWORD put = 0;
  ASSERT_TRUE(::WriteFile(write_end, "kept\n", 5, &put, nullptr));
  ::CloseHandle(write_end);
  std::FILE* pipe_in = ::_fdopen(::_open_osfhandle(reinterpret_cast<intptr_t>(read_end), _O_RDONLY), "r");
  ASSERT_NE(pipe_in, nullptr);
  std::FILE* file = std::tmpfile();
  for (std::FILE* stream : {pipe_in, file, static_cast<std::FILE*>(nullptr)}) {
    EXPECT_FALSE(is_terminal(stream));
    EXPECT_EQ(terminal_columns(stream), std::nullopt);
    discard_terminal_input(stream);
  }
  char line[16] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pipe_in), nullptr);
  EXPECT_STREQ(line, "kept\n");
  std::fclose(pipe_in);
  std::fclose(file);

  // A program started by a test runner has no console (Wine's, without a terminal, cannot
  // say its mode); run the test on a terminal for these cases.
  std::FILE* console = ::_wfopen(L"CONOUT$", L"w+");  // a console handle that may be asked
  std::FILE* keys = ::_wfopen(L"CONIN$", L"r+");
  DWORD mode = 0;
  if (console == nullptr || keys == nullptr ||
      !::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(console))), &mode)) {
    if (console != nullptr) std::fclose(console);
    if (keys != nullptr) std::fclose(keys);
    GTEST_SKIP() << "no console";
  }
  EXPECT_TRUE(is_terminal(console));
  EXPECT_TRUE(is_terminal(keys));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(console)));
  if (::GetConsoleScreenBufferInfo(h, &info)) {  // a console without a window may not say
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    EXPECT_EQ(terminal_columns(console), width);
    EXPECT_EQ(terminal_columns(keys), width) << "the input side's console is as wide";
  } else {
    EXPECT_EQ(terminal_columns(console), std::nullopt);
  }

  // A key typed before the question does not answer it; one typed after does.
  const HANDLE in = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(keys)));
  const auto type = [in](wchar_t c) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    r.Event.KeyEvent.wRepeatCount = 1;
    r.Event.KeyEvent.uChar.UnicodeChar = c;
    DWORD n = 0;
    return ::WriteConsoleInputW(in, &r, 1, &n) && n == 1;
  };
  ASSERT_TRUE(type(L'y'));
  discard_terminal_input(keys);
  DWORD waiting = 0;
  ASSERT_TRUE(::GetNumberOfConsoleInputEvents(in, &waiting));
  EXPECT_EQ(waiting, 0u);
  ASSERT_TRUE(type(L'n'));
  discard_terminal_input(console);  // the output side's console has the same input
  ASSERT_TRUE(::GetNumberOfConsoleInputEvents(in, &waiting));
  EXPECT_EQ(waiting, 0u);
  std::fclose(keys);
  std::fclose(console);
}

TEST(Win32Users, AFileHasNoGroupToName) { EXPECT_EQ(group_name(0), std::nullopt); }

}  // namespace
