// The link's clock: hundredths of a second from a monotonic source, sleeps, and the timed
// wait of a receiver. Tests install a FakeClock whose waits advance time at once.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class LinkClock {
 public:
  virtual ~LinkClock() = default;
  // Current time in hundredths of a second; wraps after about 497 days, so callers only
  // ever compare differences.
  virtual std::uint32_t now() = 0;
  virtual void sleep(std::uint32_t hundredths) = 0;
  // Waits on `cv` (with `lock` held) for a notification or until `hundredths` have passed.
  virtual void wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                    std::uint32_t hundredths) = 0;
};

// Monotonic system clock: a change of the wall clock neither ends nor stretches a wait.
LinkClock& monotonic_link_clock();

// Clock for tests: sleeps and waits return at once and move time forward by their length.
class FakeClock : public LinkClock {
 public:
  std::uint32_t now() override { return now_; }
  void sleep(std::uint32_t hundredths) override { now_ += hundredths; }
  void wait(std::condition_variable&, std::unique_lock<std::mutex>&,
            std::uint32_t hundredths) override {
    now_ += hundredths;
  }
  void advance(std::uint32_t hundredths) { now_ += hundredths; }

 private:
  std::uint32_t now_ = 0;
};

// The clock the port operations and the protocol use; nullptr restores the monotonic clock.
void link_set_clock(LinkClock* clock);
LinkClock& link_clock();
