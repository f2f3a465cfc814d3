#include "sim/backend/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>

#include "common/radio_wire.h"
#include "platform/file_util.h"

namespace {

volatile std::sig_atomic_t g_stop = 0;
int g_signal_pipe = -1;

void on_signal(int) {
  g_stop = 1;
  const char c = 1;
  (void)!::write(g_signal_pipe, &c, 1);
}

bool make_raw(int fd) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

using Clock = std::chrono::steady_clock;

int serve(const LineOptions& o, RadioCore& core, int master, int signal_fd, std::FILE* log,
          const std::function<void()>& written) {
  // One character's time on the line, on the radio's (possibly faster) clock.
  const auto char_time =
      std::chrono::nanoseconds(1'000'000'000LL * RADIO_BITS_PER_CHAR / RADIO_BIT_RATE / o.time_scale);
  bool warned = false;
  std::string in;        // received, not yet taken
  std::size_t in_pos = 0;
  std::string out;       // answered, not yet sent
  std::size_t out_pos = 0;
  Clock::time_point next_rx{};
  Clock::time_point next_tx{};
  while (g_stop == 0) {
    auto now = Clock::now();
    // Take what has arrived, at most one character per character time when pacing.
    while (in_pos < in.size() && (!o.pace || now >= next_rx)) {
      const auto byte = static_cast<std::uint8_t>(in[in_pos++]);
      if (byte == o.wake) {  // a new call drops an unfinished answer
        out.clear();
        out_pos = 0;
      }
      const bool was_idle = out_pos == out.size();
      core.receive(byte, out);
      // An answer's first character arrives one character time after it starts.
      if (was_idle && out_pos < out.size()) next_tx = std::max(next_tx, now + char_time);
      if (o.pace) next_rx += char_time;
    }
    if (in_pos == in.size()) {
      in.clear();
      in_pos = 0;
    }
    // Send what is due.
    while (out_pos < out.size() && (!o.pace || now >= next_tx)) {
      const std::size_t n = o.pace ? 1 : out.size() - out_pos;
      const ssize_t w = ::write(master, out.data() + out_pos, n);
      if (w < 0) {
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EIO) break;
        std::fprintf(stderr, "radiosim: write: %s\n", std::strerror(errno));
        return 1;
      }
      out_pos += static_cast<std::size_t>(w);
      if (o.pace) {
        next_tx += char_time;
        if (next_tx + char_time < now) next_tx = now;
      }
    }
    if (out_pos == out.size()) {
      out.clear();
      out_pos = 0;
    }
    // Persist a write only after its answer went out: flushing the memory file can take
    // longer than the host's pause after a block, and an answer held back that long would
    // arrive in the middle of the host's next command.
    if (core.take_written() && written) written();
    // Sleep until input, a due character, or a signal.
    Clock::time_point wake_at = Clock::time_point::max();
    if (o.pace && in_pos < in.size()) wake_at = std::min(wake_at, next_rx);
    if (o.pace && out_pos < out.size()) wake_at = std::min(wake_at, next_tx);
    pollfd fds[2] = {{master, POLLIN, 0}, {signal_fd, POLLIN, 0}};
    if (!o.pace && out_pos < out.size()) fds[0].events |= POLLOUT;
    timespec ts{};
    timespec* timeout = nullptr;
    if (wake_at != Clock::time_point::max()) {
      const auto left = std::max(wake_at - Clock::now(), Clock::duration::zero());
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
      ts.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
      ts.tv_nsec = static_cast<long>(ns % 1'000'000'000);
      timeout = &ts;
    }
    const int r = ::ppoll(fds, 2, timeout, nullptr);
    if (r < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "radiosim: poll: %s\n", std::strerror(errno));
      return 1;
    }
    if ((fds[0].revents & POLLIN) != 0) {
      char buf[512];
      const ssize_t n = ::read(master, buf, sizeof buf);
      if (n > 0) {
        now = Clock::now();
        if (in_pos == in.size()) next_rx = std::max(next_rx, now + char_time);
        in.append(buf, static_cast<std::size_t>(n));
        // More than two blocks waiting: the program sends faster than the line would carry.
        if (o.pace && !warned && in.size() - in_pos > 2 * radio_write_text_length(RADIO_BLOCK_SIZE)) {
          warned = true;
          std::fprintf(log, "radiosim: the program sends faster than 1200 bit/s; "
                            "give it RVX_COM_PACE=1\n");
        }
      }
    }
  }
  return 0;
}

}  // namespace

int serve_pseudo_terminal(const LineOptions& o, RadioCore& core, std::FILE* log,
                          const std::function<bool(const std::string& path)>& announce,
                          const std::function<void()>& written) {
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
  if (!master || ::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) {
    std::fprintf(stderr, "radiosim: cannot make a pseudo-terminal: %s\n", std::strerror(errno));
    return 1;
  }
  const char* name = ::ptsname(master.get());
  const std::string path = name != nullptr ? name : "";
  // Hold the terminal's other end too, so that the master never sees a hang-up between
  // sessions, and keep it raw so nothing is echoed back.
  UniqueFd keep(::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (path.empty() || !keep || !make_raw(keep.get()) || !make_raw(master.get())) {
    std::fprintf(stderr, "radiosim: cannot set up %s: %s\n", path.c_str(), std::strerror(errno));
    return 1;
  }

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
  UniqueFd signal_read(pipe_fds[0]);
  UniqueFd signal_write(pipe_fds[1]);
  g_signal_pipe = signal_write.get();
  struct sigaction sa{};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::signal(SIGPIPE, SIG_IGN);

  if (!announce(path)) return 1;
  return serve(o, core, master.get(), signal_read.get(), log, written);
}
