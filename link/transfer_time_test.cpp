// The time gone and the time left of a transfer: the wire's own time for what is still to go,
// or the pace seen so far on a slower line.
#include "link/transfer_time.h"

#include <gtest/gtest.h>

#include "tests/support/fake_clock.h"

namespace {

TEST(TransferTime, TheWireTimeOfAWholeWriteAndAWholeRead) {
  // 64 blocks of 72 characters at 1200 bit/s and 0.20 s after each; 4096 digits.
  EXPECT_EQ(transfer_wire_time(TransferKind::write_blocks, 64), 5120u);
  EXPECT_EQ(transfer_wire_time(TransferKind::read_bytes, 2048), 3413u);
  EXPECT_EQ(transfer_wire_time(TransferKind::write_blocks, 0), 0u);
}

TEST(TransferTime, TheProgressSaysTheTimeGoneAndTheTimeLeft) {
  struct Case {
    const char* what;
    TransferKind kind;
    int done, total;
    std::uint32_t gone;  // hundredths
    const char* text;
  } const cases[] = {
      {"a write about to begin", TransferKind::write_blocks, 0, 64, 0, "0:00 gone, 0:52 left"},
      {"half a write at the wire's pace", TransferKind::write_blocks, 32, 64, 2560,
       "0:25 gone, 0:26 left"},
      {"a write that ran ahead of the clock", TransferKind::write_blocks, 32, 64, 100,
       "0:01 gone, 0:26 left"},
      {"half a write on a line twice as slow", TransferKind::write_blocks, 32, 64, 5120,
       "0:51 gone, 0:52 left"},
      {"a write that is done", TransferKind::write_blocks, 64, 64, 5125, "0:51 gone, 0:00 left"},
      {"the last block to go", TransferKind::write_blocks, 63, 64, 5040, "0:50 gone, 0:01 left"},
      {"a read a quarter of the way", TransferKind::read_bytes, 512, 2048, 853,
       "0:08 gone, 0:26 left"},
      {"a read that is done", TransferKind::read_bytes, 2048, 2048, 3500, "0:35 gone, 0:00 left"},
      {"a very slow line", TransferKind::write_blocks, 10, 64, 60000, "10:00 gone, 54:00 left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TransferTimes times{c.gone, transfer_time_left(c.kind, c.done, c.total, c.gone)};
    EXPECT_EQ(transfer_times_text(times), c.text);
  }
}

TEST(TransferTime, TheTimerCountsFromTheFirstReportOnItsClock) {
  FakeClock clock;
  clock.advance(12345);  // time before the transfer is not the transfer's
  TransferTimer timer(TransferKind::write_blocks, clock);
  const TransferTimes first = timer.at(0, 64);
  EXPECT_EQ(first.gone, 0u);
  EXPECT_EQ(first.left, 5120u);
  clock.advance(800);
  const TransferTimes later = timer.at(10, 64);
  EXPECT_EQ(later.gone, 800u);
  EXPECT_EQ(later.left, 4320u);
}

}  // namespace
