#include "platform/terminal.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "platform/users.h"

namespace {

// A pseudo-terminal of 100x30: its master side plays the user, its slave the program's
// stream.
struct Pty {
  int master = -1;
  std::FILE* stream = nullptr;
  Pty() {
    int slave = -1;
    winsize size{};
    size.ws_col = 100;
    size.ws_row = 30;
    if (::openpty(&master, &slave, nullptr, nullptr, &size) == 0) stream = ::fdopen(slave, "r+");
  }
  ~Pty() {
    if (stream != nullptr) std::fclose(stream);
    if (master >= 0) ::close(master);
  }
};

TEST(Terminal, KnowsATerminalItsWidthAndDiscardsWhatWasTypedAhead) {
  Pty pty;
  ASSERT_NE(pty.stream, nullptr);
  EXPECT_TRUE(is_terminal(pty.stream));
  EXPECT_EQ(terminal_columns(pty.stream), 100);

  // A line typed before the question does not answer it; one typed after does.
  ASSERT_EQ(::write(pty.master, "y\n", 2), 2);
  pollfd typed{::fileno(pty.stream), POLLIN, 0};
  ASSERT_EQ(::poll(&typed, 1, 5000), 1);  // the line has reached the program's side
  discard_terminal_input(pty.stream);
  ASSERT_EQ(::write(pty.master, "n\n", 2), 2);
  char line[16] = {};
  ASSERT_NE(std::fgets(line, sizeof line, pty.stream), nullptr);
  EXPECT_STREQ(line, "n\n");

  // A pipe, a file and no stream at all are no terminal and have no width; discarding
  // their input takes nothing from them.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::FILE* pipe_in = ::fdopen(fds[0], "r");
  ASSERT_EQ(::write(fds[1], "kept\n", 5), 5);
  ::close(fds[1]);
  std::FILE* file = std::tmpfile();
  for (std::FILE* stream : {pipe_in, file, static_cast<std::FILE*>(nullptr)}) {
    EXPECT_FALSE(is_terminal(stream));
    EXPECT_EQ(terminal_columns(stream), std::nullopt);
    discard_terminal_input(stream);
  }
  ASSERT_NE(std::fgets(line, sizeof line, pipe_in), nullptr);
  EXPECT_STREQ(line, "kept\n");
  std::fclose(pipe_in);
  std::fclose(file);
}

TEST(Users, NamesAGroupTheSystemKnows) {
  const group* own = ::getgrgid(::getgid());
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(group_name(::getgid()), std::string(own->gr_name));
  EXPECT_EQ(group_name(4000000000u), std::nullopt);
}

}  // namespace
