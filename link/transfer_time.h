// How long a long transfer takes and what its progress says of the time: the time gone since
// it began and the time left. The wire paces every transfer (1200 bit/s, and the pause after
// each written block), so the time left is the wire time of what is still to go; a line that
// has been slower than that so far (a network port, an adapter's round trips) is taken at
// the pace it has shown.
#pragma once

#include <cstdint>
#include <string>

#include "link/clock.h"

// What a transfer's progress counts (as TransferControl reports it): "G1" blocks of a write,
// or bytes of a memory read.
enum class TransferKind { write_blocks, read_bytes };

// Hundredths of a second, both.
struct TransferTimes {
  std::uint32_t gone = 0;
  std::uint32_t left = 0;
};

// Wire time of `units` of a transfer, in hundredths: a written block its command text at the
// line's bit rate and the pause after it (0.80 s), a read byte its two digits.
std::uint32_t transfer_wire_time(TransferKind kind, int units);

// The time left after `done` of `total` units, `gone` hundredths after the transfer began.
std::uint32_t transfer_time_left(TransferKind kind, int done, int total, std::uint32_t gone);

// "0:07" for 7.3 s, "12:05": minutes and seconds, the seconds cut (`round_up`: rounded up).
std::string minutes_text(std::uint32_t hundredths, bool round_up = false);
// "0:12 gone, 0:39 left": the time gone cut to the second, the time left rounded up, so the
// line says 0:00 left only once nothing is left.
std::string transfer_times_text(const TransferTimes& times);

// The times of one transfer on the clock of its port, which starts at the first progress
// report.
class TransferTimer {
 public:
  TransferTimer(TransferKind kind, LinkClock& clock) : kind_(kind), clock_(clock) {}
  TransferTimes at(int done, int total);

 private:
  TransferKind kind_;
  LinkClock& clock_;
  bool started_ = false;
  std::uint32_t start_ = 0;
};
