// The reader thread of a device that blocks in poll: it polls the device and wake_fd(), and
// stop() wakes it from its poll and joins it. The POSIX serial and the network devices share it.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <thread>
#include <utility>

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
