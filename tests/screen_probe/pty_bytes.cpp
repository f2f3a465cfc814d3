// Counts what the terminal back end sends: runs the screen probe on a pseudo-terminal of
// 80x25 and measures the bytes of the first screen, of a refresh that changes one cell and of
// a message box, and how soon a lone Esc is reported.
//   pty_bytes PROBE [TERM]
// Fails when a one-cell refresh takes 64 bytes or more or Esc takes 200 ms or more.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Reads until the probe has been quiet for quiet_ms; the bytes read.
long read_until_quiet(int fd, int quiet_ms) {
  long total = 0;
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  char buf[4096];
  while (Clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, quiet_ms);
    if (r <= 0) break;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    total += n;
  }
  return total;
}

// Milliseconds from now until the first byte arrives (-1 after two seconds).
long ms_to_first_byte(int fd) {
  const auto start = Clock::now();
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 2000) <= 0) return -1;
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

pid_t start_probe(const char* probe, const char* term, const char* mode, int& master) {
  winsize ws{};
  ws.ws_row = 25;
  ws.ws_col = 80;
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, &ws);
  if (pid == 0) {
    ::setenv("TERM", term, 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
    if (mode != nullptr)
      ::execl(probe, probe, mode, static_cast<char*>(nullptr));
    else
      ::execl(probe, probe, static_cast<char*>(nullptr));
    std::_Exit(127);
  }
  return pid;
}

void finish(pid_t pid, int master) {
  if (::write(master, "q", 1) != 1) ::kill(pid, SIGTERM);
  read_until_quiet(master, 200);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pty_bytes PROBE [TERM]\n");
    return 2;
  }
  const char* probe = argv[1];
  const char* term = argc > 2 ? argv[2] : "xterm-256color";

  int master = -1;
  pid_t pid = start_probe(probe, term, "--bench", master);
  if (pid < 0) {
    std::perror("forkpty");
    return 1;
  }
  const long first = read_until_quiet(master, 300);
  long one = 0;
  for (int i = 0; i < 2; ++i) {
    if (::write(master, "1", 1) != 1) return 1;
    one = std::max(one, read_until_quiet(master, 150));
  }
  if (::write(master, "m", 1) != 1) return 1;
  const long box = read_until_quiet(master, 150);
  if (::write(master, "r", 1) != 1) return 1;
  const long unbox = read_until_quiet(master, 150);
  finish(pid, master);

  pid = start_probe(probe, term, nullptr, master);
  read_until_quiet(master, 300);
  if (::write(master, "\033", 1) != 1) return 1;
  const long esc_ms = ms_to_first_byte(master);
  read_until_quiet(master, 150);
  finish(pid, master);

  std::printf("TERM=%s: first screen %ld bytes, one-cell refresh %ld bytes, message box %ld bytes, "
              "repaint after the box %ld bytes, lone Esc reported after %ld ms\n",
              term, first, one, box, unbox, esc_ms);
  int status = 0;
  if (one <= 0 || one >= 64) {
    std::fprintf(stderr, "one-cell refresh sent %ld bytes (limit 63)\n", one);
    status = 1;
  }
  if (esc_ms < 0 || esc_ms >= 200) {
    std::fprintf(stderr, "Esc was reported after %ld ms\n", esc_ms);
    status = 1;
  }
  return status;
}
