#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/users.h"

namespace {

// A pipe, a file and no stream at all are no terminal and have no width; discarding
// their input takes nothing from them. The console is one, as wide as its window.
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

  std::FILE* console = ::_wfopen(L"CONOUT$", L"w");
  if (console == nullptr) GTEST_SKIP() << "no console";
  EXPECT_TRUE(is_terminal(console));
  CONSOLE_SCREEN_BUFFER_INFO info{};
  const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(console)));
  if (::GetConsoleScreenBufferInfo(h, &info)) {
    EXPECT_EQ(terminal_columns(console), info.srWindow.Right - info.srWindow.Left + 1);
  }
  std::fclose(console);
}

TEST(Win32Users, AFileHasNoGroupToName) { EXPECT_EQ(group_name(0), std::nullopt); }

}  // namespace
