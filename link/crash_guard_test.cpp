/*
 * Compares whole report lines from crash_radio_line, prefix included, against a table of blocks
 * sent, blocks planned and whether the session was ended.
 */
#include "link/crash_guard.h"

#include <gtest/gtest.h>

#include <csignal>

// What a crash says of each radio: how far its write got, and whether "G9" went out.
TEST(CrashGuard, TheLineSaysHowFarTheWriteGot) {
  // With planned 0 the line gives no total: sent 1 reads "1 block sent", sent 3 takes the plural
  // and sent 0 "nothing written". With planned 64, even 0 blocks sent counts as a partial image.
  const struct {
    int sent, planned;
    bool ended;
    const char* says;
  } cases[] = {
      {0, 0, true, "nothing written: the radio is unchanged. \"G9\" sent."},
      {0, 64, true, "0 of 64 blocks sent: partial image, write it again before use. \"G9\" sent."},
      {37, 64, true, "37 of 64 blocks sent: partial image, write it again before use. \"G9\" sent."},
      {64, 64, false,
       "all 64 blocks sent, not verified: check it before use. \"G9\" not sent: recycle the "
       "radio's power."},
      {1, 0, true, "1 block sent, not verified: check it before use. \"G9\" sent."},
      {3, 0, true, "3 blocks sent, not verified: check it before use. \"G9\" sent."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crash_radio_line("progradio", "/dev/ttyUSB0", SIGSEGV, c.sent, c.planned, c.ended),
              std::string("progradio crashed (SIGSEGV) on /dev/ttyUSB0: ") + c.says);
  }
}
