// Clock for unit tests and fuzz targets: sleeps and waits return at once and move time
// forward by their length, so a protocol time-out is checked without waiting for it.
// Several sessions on their own threads may share it.
#pragma once

#include <atomic>

#include "link/clock.h"

class FakeClock : public LinkClock {
 public:
  std::uint32_t now() override { return now_.load(); }
  void sleep(std::uint32_t hundredths) override { now_ += hundredths; }
  void wait(std::condition_variable&, std::unique_lock<std::mutex>&,
            std::uint32_t hundredths) override {
    now_ += hundredths;
  }
  void advance(std::uint32_t hundredths) { now_ += hundredths; }

 private:
  std::atomic<std::uint32_t> now_{0};
};
