// The reader thread of a device that blocks in poll: it polls the device and wake_fd() (or
// waits with wait()), and stop() wakes it from its poll and joins it. The POSIX serial and
// the network devices share it; on Windows the network device alone.
#pragma once

#include <cstdint>
#include <thread>
#include <utility>

#if defined(_WIN32)

#include <atomic>

#include "link/backend/socket.h"

// Windows has no wake-up channel to poll beside a socket: the thread waits in short slices
// and looks at the stop request between them.
class ReaderThread {
 public:
  bool prepare() {
    stopping_ = false;
    return true;
  }

  template <typename Loop>
  void start(Loop loop) {
    thread_ = std::thread(std::move(loop));
  }

  // Waits for the socket's events (`device.events`): 1 when it has some (device.revents),
  // 0 when asked to stop, -1 when the wait failed (socket_errno).
  int wait(pollfd& device) {
    while (!stopping_.load()) {
      device.revents = 0;
      const int r = socket_poll(&device, 1, SLICE_MS);
      if (r != 0) return r < 0 ? -1 : 1;
    }
    return 0;
  }

  // Asks the thread to stop and waits for it to end.
  void stop() {
    if (thread_.joinable()) {
      stopping_ = true;
      thread_.join();
    }
  }

 private:
  static constexpr int SLICE_MS = 10;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

#else

#include <errno.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/file_util.h"

class ReaderThread {
 public:
  // The wake-up channel, made before the device is handed over; false (errno set) when the
  // system has none to give.
  bool prepare() {
    wake_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    return static_cast<bool>(wake_);
  }
  int wake_fd() const { return wake_.get(); }

  template <typename Loop>
  void start(Loop loop) {
    thread_ = std::thread(std::move(loop));
  }

  // Waits for the device's events (`device.events`) or the wake-up: 1 when the device has
  // some (device.revents), 0 when asked to stop, -1 when the wait failed (errno).
  int wait(pollfd& device) {
    for (;;) {
      pollfd fds[2] = {device, {wake_.get(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (fds[1].revents != 0) return 0;
      device.revents = fds[0].revents;
      return 1;
    }
  }

  // Wakes the thread, waits for it to end and gives the wake-up channel back.
  void stop() {
    if (thread_.joinable()) {
      const std::uint64_t one = 1;
      (void)!::write(wake_.get(), &one, sizeof one);
      thread_.join();
    }
    wake_.reset();
  }

 private:
  UniqueFd wake_;
  std::thread thread_;
};

#endif
