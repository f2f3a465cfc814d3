#include "link/backend/posix_serial.h"
#include "link/backend/reader_thread.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/file_util.h"
#include "link/backend/own_terminal.h"
#include "link/clock.h"
#include "link/line_time.h"
#include "common/radio_wire.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

// Longest a transmitter may take beyond the characters' own time on the line.
constexpr auto kTransmitSlack = std::chrono::seconds(2);
// Characters' time without a byte after which the line counts as quiet.
constexpr long long kQuietChars = 3;
// The longest the reader sleeps to gather an answer, in characters' time: a receiver that
// took every byte meanwhile waits no longer than that for the next, far within any
// receive's time-out (16 characters are 0.13 s at 1200 bit/s).
constexpr std::size_t kGatherChars = 16;

speed_t speed_for(int bit_rate) {
  switch (bit_rate) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
  }
}

// The process holding a lock on the device, from the kernel's list of locks (0 when none
// is listed or the list cannot be read).
int lock_holder_pid(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    // "1: FLOCK  ADVISORY  WRITE 1234 00:05:87 0 EOF"
    std::istringstream fields(line);
    std::string number, kind, mode, access, where;
    int pid = 0;
    if (!(fields >> number >> kind)) continue;
    if (kind == "->") fields >> kind;  // a waiter listed under the holder
    if (!(fields >> mode >> access >> pid >> where)) continue;
    unsigned dev_major = 0, dev_minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &dev_major, &dev_minor, &inode) != 3) continue;
    if (inode == st.st_ino && dev_major == major(st.st_dev) && dev_minor == minor(st.st_dev))
      return pid;
  }
  return 0;
}

class PosixSerial : public SerialDevice {
 public:
  PosixSerial(std::string path, bool pace) : path_(std::move(path)), pace_(pace) {}
  ~PosixSerial() override { stop(); }

  LinkError start(ReceiveSink& sink) override {
    holder_pid_ = 0;
    os_error_ = 0;
    UniqueFd fd(::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
      const int error = errno;
      const LinkError cause = link_error_from_errno(error);
      // A terminal another program holds exclusively refuses the open itself.
      if (cause == LinkError::busy) holder_pid_ = lock_holder_pid(path_);
      return failed(cause, error);
    }
    if (::isatty(fd.get()) == 0) return failed(LinkError::not_a_terminal, errno);
    if (is_own_terminal(fd.get())) return LinkError::own_terminal;
    // One program at a time: an advisory lock that other serial programs honour, then the
    // terminal's own exclusive mode, which refuses every later open but root's.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      if (error != EWOULDBLOCK) return failed(LinkError::open_failed, error);
      holder_pid_ = lock_holder_pid(path_);
      return failed(LinkError::busy, error);
    }
    (void)::ioctl(fd.get(), TIOCEXCL);
    termios tio{};
    if (::tcgetattr(fd.get(), &tio) != 0) return failed(LinkError::not_a_terminal, errno);
    ::cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS | HUPCL);  // outputs stay as they are at close
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (::tcsetattr(fd.get(), TCSANOW, &tio) != 0) return failed(LinkError::open_failed, errno);
    ::tcflush(fd.get(), TCIOFLUSH);  // what waited in the driver before this session is stale
    const int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(fd.get(), TIOCMBIS, &lines);  // a pseudo-terminal has no modem lines
    if (!reader_.prepare()) return failed(LinkError::open_failed, errno);
    fd_ = std::move(fd);
    sink_ = &sink;
    reader_.start([this] { read_loop(); });
    return LinkError::none;
  }

  void stop() override {
    reader_.stop();
    // The exclusive mode outlives this descriptor while another one is open (a simulator
    // keeps its side open): give it up before closing.
    if (fd_) (void)::ioctl(fd_.get(), TIOCNXCL);
    fd_.reset();
    sink_ = nullptr;
  }

  bool set_line(int bit_rate, int data_bits, int stop_bits, char parity) override {
    const speed_t speed = speed_for(bit_rate);
    if (!fd_ || speed == B0) return false;
    termios tio{};
    if (::tcgetattr(fd_.get(), &tio) != 0) return false;
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | PARODD);
    static constexpr tcflag_t sizes[] = {CS5, CS6, CS7, CS8};
    tio.c_cflag |= sizes[(data_bits - 5) & 3];
    if (stop_bits == 2) tio.c_cflag |= CSTOPB;
    if (parity != 'N') tio.c_cflag |= PARENB | (parity == 'O' ? PARODD : 0);
    ::cfsetispeed(&tio, speed);
    ::cfsetospeed(&tio, speed);
    if (::tcsetattr(fd_.get(), TCSANOW, &tio) != 0) return false;
    bit_rate_ = bit_rate;
    bits_per_char_ = line_bits_per_char(data_bits, stop_bits, parity);
    pacer_.set_line(bit_rate_, bits_per_char_);
    char_time_us_ = wire_time(1).count();
    return true;
  }

  int holder_pid() const override { return holder_pid_; }
  int os_error() const override { return os_error_.load(); }
  int descriptor() const override { return fd_ ? fd_.get() : -1; }

  LinkError send(std::span<const std::uint8_t> bytes) override {
    if (!fd_) return LinkError::device_lost;
    const auto start = SteadyClock::now();
    const auto on_line = wire_time(bytes.size());
    const auto deadline = start + on_line + kTransmitSlack;
    // One write (retried only for what the kernel did not take at once).
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(fd_.get(), bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return failed(LinkError::device_lost, errno);
      const LinkError ready = wait_writable(deadline);
      if (ready != LinkError::none) return ready;
    }
    // Bound the drain: wait while the driver still holds output, then one tcdrain.
    for (;;) {
      int queued = 0;
      if (::ioctl(fd_.get(), TIOCOUTQ, &queued) != 0 || queued <= 0) break;
      if (SteadyClock::now() >= deadline) return LinkError::transmit_timeout;
      std::this_thread::sleep_for(std::max(wire_time(static_cast<std::size_t>(queued)),
                                           std::chrono::microseconds(1000)));
    }
    if (::tcdrain(fd_.get()) != 0 && errno == EIO) return failed(LinkError::device_lost, EIO);
    if (pace_) {
      // The line is free again when these characters have crossed it.
      pacer_.set_time_scale(link_time_scale());
      std::this_thread::sleep_until(pacer_.sent(bytes.size(), start));
    }
    return LinkError::none;
  }

 private:
  // Keeps the system's error behind a failure, for os_error().
  LinkError failed(LinkError cause, int error) {
    os_error_ = error;
    return cause;
  }

  // How long `chars` characters take on the line, on the program's clock (a test build's
  // clock runs faster, and its simulated line with it).
  std::chrono::microseconds wire_time(std::size_t chars) const {
    return line_time(chars, bit_rate_, bits_per_char_, link_time_scale());
  }

  LinkError wait_writable(SteadyClock::time_point deadline) {
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - SteadyClock::now());
      if (left.count() <= 0) return LinkError::transmit_timeout;
      pollfd p{fd_.get(), POLLOUT, 0};
      const int r = ::poll(&p, 1, static_cast<int>(left.count()));
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return failed(LinkError::device_lost, errno);
      if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return LinkError::device_lost;
      if (r > 0) return LinkError::none;
    }
  }

  // Takes what the device holds in one read and hands it to the ring. While the receiver
  // awaits more of an answer than has come, the bytes cannot arrive faster than the line
  // carries them: the thread sleeps for that many characters' time (kGatherChars at most)
  // and takes them together, rather than waking for each. Once the line has been quiet for
  // a few characters after a delivery, the ring hears of it, so a receiver waiting for more
  // than comes takes what has.
  void read_loop() {
    std::uint8_t buf[4096];
    bool delivered = false;  // since the line was last quiet
    std::size_t gathering = 0;  // characters' time slept before this read, 0 when not gathering
    for (;;) {
      pollfd fds[2] = {{fd_.get(), POLLIN, 0}, {reader_.wake_fd(), POLLIN, 0}};
      const int quiet_ms = delivered ? static_cast<int>(char_time_us_.load() * kQuietChars / 1000) + 1 : -1;
      const int r = ::poll(fds, 2, quiet_ms);
      if (r < 0) {
        if (errno == EINTR) continue;
        os_error_ = errno;
        sink_->device_lost();
        return;
      }
      if (fds[1].revents != 0) return;  // asked to stop
      if (r == 0) {  // quiet since the last delivery
        delivered = false;
        gathering = 0;
        sink_->line_quiet();
        continue;
      }
      if ((fds[0].revents & POLLIN) != 0) {
        const ssize_t n = ::read(fd_.get(), buf, sizeof buf);
        if (n > 0) {
          sink_->received({buf, static_cast<std::size_t>(n)});
          delivered = true;
          // Gather on while the line keeps its pace (a sleep brought at least half of what
          // it waited for); an answer that paused or ended is left to the quiet time.
          const bool keeping_pace = gathering == 0 || static_cast<std::size_t>(n) * 2 >= gathering;
          const std::size_t awaited = sink_->awaited();
          gathering = keeping_pace && awaited > 1 ? std::min(awaited - 1, kGatherChars) : 0;
          if (gathering > 0 && !sleep_for_chars(gathering)) return;
          continue;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0) os_error_ = errno;
        sink_->device_lost();  // end of file or EIO: the device has gone
        return;
      }
      if ((fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
        sink_->device_lost();
        return;
      }
    }
  }

  // Sleeps for `chars` characters' time on the line, unless asked to stop (false).
  bool sleep_for_chars(std::size_t chars) {
    const auto until = SteadyClock::now() + std::chrono::microseconds(
                                                 static_cast<long long>(chars) * char_time_us_.load());
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
      if (left.count() <= 0) return true;
      pollfd stop{reader_.wake_fd(), POLLIN, 0};
      const int r = ::poll(&stop, 1, static_cast<int>(left.count()));
      if (r > 0) return false;
      if (r < 0 && errno != EINTR) return true;
    }
  }

  std::string path_;
  bool pace_ = false;
  int holder_pid_ = 0;
  std::atomic<int> os_error_{0};  // the reader thread sets it too
  UniqueFd fd_;
  ReceiveSink* sink_ = nullptr;
  ReaderThread reader_;
  int bit_rate_ = RADIO_BIT_RATE;
  int bits_per_char_ = RADIO_BITS_PER_CHAR;
  LinePacer pacer_;
  // One character's time on the line in microseconds, for the reader thread.
  std::atomic<long long> char_time_us_{
      line_time(1, RADIO_BIT_RATE, RADIO_BITS_PER_CHAR, link_time_scale()).count()};
};

}  // namespace

std::unique_ptr<SerialDevice> make_posix_serial_at(const std::string& path, bool pace) {
  return std::make_unique<PosixSerial>(path, pace);
}
