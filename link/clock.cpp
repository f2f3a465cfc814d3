#include "link/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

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

MonotonicClock monotonic;
std::atomic<LinkClock*> current{nullptr};

}  // namespace

LinkClock& monotonic_link_clock() { return monotonic; }

void link_set_clock(LinkClock* clock) { current.store(clock); }

LinkClock& link_clock() {
  LinkClock* c = current.load();
  return c != nullptr ? *c : monotonic;
}
