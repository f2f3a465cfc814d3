// Clock for unit tests and fuzz targets: sleeps and waits return at once and move time
// forward by their length, so a protocol time-out is checked without waiting for it.
#pragma once

#include "link/clock.h"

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
