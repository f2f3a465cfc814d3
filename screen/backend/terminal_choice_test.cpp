// Which back end the screen starts on: the one a test installed, else the terminal's, which
// a program carries by linking screen_terminal (ncursesw on Linux, the console on Windows).
#include <gtest/gtest.h>

#include "screen/backend/headless.h"
#include "screen/screen_backend.h"

namespace {

TEST(BackendChoice, TheTerminalUnlessAnotherIsInstalled) {
  screen_install_backend(nullptr);
  ScreenBackend* terminal = screen_backend();
  ASSERT_NE(terminal, nullptr) << "a program that links the terminal finds it";
  EXPECT_EQ(terminal, screen_terminal_backend());
  {
    HeadlessScreen headless;  // installs itself
    EXPECT_NE(screen_backend(), terminal);
  }
  screen_install_backend(nullptr);
  EXPECT_EQ(screen_backend(), terminal);
}

}  // namespace
