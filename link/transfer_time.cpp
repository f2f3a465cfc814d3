/*
 * Estimates how long a transfer still needs and formats the result. The wire time of the remaining
 * units is the lower limit, and the pace measured so far replaces it when that is slower.
 * TransferTimer supplies the time gone, counted from its first report.
 */
#include "link/transfer_time.h"

#include <algorithm>

#include "common/text.h"
#include "link/clock.h"
#include "common/radio_wire.h"

std::uint32_t transfer_wire_time(TransferKind kind, int units) {
  if (units <= 0) return 0;
  const auto n = static_cast<std::uint64_t>(units);
  const std::uint64_t chars_per_unit =
      kind == TransferKind::write_blocks ? radio_write_text_length(RADIO_BLOCK_SIZE) : 2;
  // Bits over the bit rate, in hundredths, rounded to the nearest.
  const std::uint64_t bits = n * chars_per_unit * RADIO_BITS_PER_CHAR * 100;
  // Half the divisor is added to round. 64 blocks of 72 characters give 3840, and their pauses
  // 1280 more: 5120.
  std::uint64_t time = (bits + RADIO_BIT_RATE / 2) / RADIO_BIT_RATE;
  if (kind == TransferKind::write_blocks) time += n * RADIO_BLOCK_PAUSE;
  return static_cast<std::uint32_t>(time);
}

std::uint32_t transfer_time_left(TransferKind kind, int done, int total, std::uint32_t gone) {
  const int remaining = total - std::max(done, 0);
  if (remaining <= 0) return 0;
  const std::uint32_t wire = transfer_wire_time(kind, remaining);
  // Without a finished unit there is no pace to measure, and the division below would be by zero.
  if (done <= 0) return wire;
  // The pace seen so far, when the line has been slower than the wire.
  const std::uint64_t seen = static_cast<std::uint64_t>(gone) * static_cast<std::uint64_t>(remaining) /
                             static_cast<std::uint64_t>(done);
  // With 10 of 64 blocks done after 60000, the pace gives 60000 * 54 / 10 = 324000, or 54:00.
  return static_cast<std::uint32_t>(std::max<std::uint64_t>(wire, seen));
}

std::string minutes_text(std::uint32_t hundredths, bool round_up) {
  const std::uint32_t seconds = round_up ? (hundredths + 99) / 100 : hundredths / 100;
  return text_printf("%u:%02u", seconds / 60, seconds % 60);
}

std::string transfer_times_text(const TransferTimes& times) {
  return minutes_text(times.gone) + " gone, " + minutes_text(times.left, true) + " left";
}

TransferTimes TransferTimer::at(int done, int total) {
  const std::uint32_t now = clock_.now();
  if (!started_) {
    started_ = true;
    start_ = now;
  }
  // Unsigned subtraction stays right when the 32-bit clock wraps between the two readings.
  const std::uint32_t gone = now - start_;
  return {gone, transfer_time_left(kind_, done, total, gone)};
}
