// The clock of every installed program: the monotonic system clock at its own speed.
#include <chrono>
#include <thread>

#include "link/clock.h"

namespace {

class MonotonicClock : public LinkClock {
 public:
  std::uint32_t now() override {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms) / 10u);
  }
  void sleep(std::uint32_t hundredths) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(10ll * hundredths));
  }
  void wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
            std::uint32_t hundredths) override {
    cv.wait_for(lock, std::chrono::milliseconds(10ll * hundredths));
  }
};

}  // namespace

// Never destroyed: the handlers that end a radio session on the way out of the program
// still pause on it after the static objects are gone.
LinkClock& system_link_clock() {
  static MonotonicClock& clock = *new MonotonicClock;
  return clock;
}

unsigned link_time_scale() { return 1; }
