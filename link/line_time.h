// How long characters take on a serial line, and when a line that takes them one after
// another is free again. A device that cannot drain (a pseudo-terminal, a port on a serial
// server) counts this itself, so that the pause after a write starts when the last
// character has left the far end's transmitter.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>

#include "common/radio_wire.h"

// `chars` characters of `bits_per_char` bits (start, data, parity, stop) at `bit_rate`, on
// a clock `time_scale` times faster than real time (a test build's clock; 1 otherwise).
inline std::chrono::microseconds line_time(std::size_t chars, int bit_rate, int bits_per_char,
                                           unsigned time_scale) {
  if (bit_rate <= 0 || time_scale == 0) return std::chrono::microseconds(0);
  return std::chrono::microseconds(static_cast<long long>(chars) * bits_per_char * 1000000 /
                                   (static_cast<long long>(bit_rate) * time_scale));
}

// Framing bits of one character: start bit, data bits, a parity bit if any, stop bits.
constexpr int line_bits_per_char(int data_bits, int stop_bits, char parity) {
  return 1 + data_bits + (parity != 'N' ? 1 : 0) + stop_bits;
}

// A transmitter that sends what it is handed in order: characters handed while it is still
// busy wait for those before them.
class LinePacer {
 public:
  using Clock = std::chrono::steady_clock;

  void set_line(int bit_rate, int bits_per_char) {
    bit_rate_ = bit_rate;
    bits_per_char_ = bits_per_char;
  }
  void set_time_scale(unsigned scale) { time_scale_ = scale; }
  // When `chars` characters handed over at `handed` have all left the line; the line is
  // busy until then.
  Clock::time_point sent(std::size_t chars, Clock::time_point handed) {
    free_at_ = std::max(handed, free_at_) +
               line_time(chars, bit_rate_, bits_per_char_, time_scale_);
    return free_at_;
  }

 private:
  int bit_rate_ = RADIO_BIT_RATE;
  int bits_per_char_ = RADIO_BITS_PER_CHAR;
  unsigned time_scale_ = 1;
  Clock::time_point free_at_{};
};
