// The link's clock: hundredths of a second from a monotonic source, sleeps, and the timed
// wait of a receiver. Every port carries its own (port.h), the program's unless its session
// is given another: unit tests give theirs a fake clock whose waits advance time at once.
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

// The clock of the program, from the clock library it links: the monotonic system clock
// (`link_clock`, every installed program) or a clock that runs faster by a whole factor
// (`link_clock_scaled`, the end-to-end test builds only). A change of the wall clock never
// ends or stretches a wait of either.
LinkClock& system_link_clock();
// How many times faster than real time system_link_clock() runs: 1 in every installed
// program. Pacing that does not go through the clock (the line's bit rate) divides by it.
unsigned link_time_scale();

