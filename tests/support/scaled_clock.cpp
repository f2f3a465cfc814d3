// The clock of the end-to-end test builds: monotonic real time running RVX_TIME_SCALE times
// faster (default 10). Every pause and time-out of the link shrinks by the same factor, so
// the radio's order of events stays and only its seconds go. Never linked into an installed
// program; radiosim --time-scale paces the simulated radio to match.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "link/clock.h"

namespace {

constexpr unsigned kDefaultScale = 10;
constexpr unsigned kMaxScale = 1000;

unsigned scale_from_environment() {
  const char* text = std::getenv("RVX_TIME_SCALE");
  if (text == nullptr || *text == '\0') return kDefaultScale;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (*end != '\0' || value < 1 || value > kMaxScale) return kDefaultScale;
  return static_cast<unsigned>(value);
}

class ScaledClock : public LinkClock {
 public:
  explicit ScaledClock(unsigned scale) : scale_(scale) {}
  std::uint32_t now() override {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count();
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(us) * scale_ / 10'000u);
  }
  void sleep(std::uint32_t hundredths) override { std::this_thread::sleep_for(real(hundredths)); }
  void wait(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
            std::uint32_t hundredths) override {
    cv.wait_for(lock, real(hundredths));
  }
  unsigned scale() const { return scale_; }

 private:
  std::chrono::microseconds real(std::uint32_t hundredths) const {
    return std::chrono::microseconds(10'000ll * hundredths / scale_);
  }
  unsigned scale_;
};

// Never destroyed: the handlers that end a radio session on the way out of the program
// still pause on it after the static objects are gone.
ScaledClock& scaled_clock() {
  static ScaledClock& clock = *new ScaledClock(scale_from_environment());
  return clock;
}

}  // namespace

LinkClock& system_link_clock() { return scaled_clock(); }

unsigned link_time_scale() { return scaled_clock().scale(); }
