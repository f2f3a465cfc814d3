// Calibration driven on the headless screen against the simulated radio: the write, an
// accepted level with its tracking block, the exit window, the restore, and the ways a
// calibration can end early, each leaving the radio's backup behind.
#include "maint/calibration.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstring>

#include "common/state_files.h"
#include "image/channel_encoder.h"
#include "maint/calibration_image.h"
#include "maint/channel_screen.h"
#include "maint/maint_test_support.h"
#include "maint/screens.h"
#include "maint/tracking.h"
#include "screen/keyboard.h"
#include "screen/pc_keys.h"

namespace {

class Calibration : public MaintTest {
 protected:

  bool shown(const std::string& text) const {
    for (const std::string& s : screen.snapshots())
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  // Backup files and markers in the state directory.
  std::vector<std::string> state_files(const std::string& ending) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(state.path() / "rvx")) {
      const std::string name = e.path().filename().string();
      if (name.size() > ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
        out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string log_text() const {
    const auto bytes = read_bytes(programming_log_path());
    return std::string(bytes.begin(), bytes.end());
  }
  ConstBlock radio_block(std::size_t k) const {
    return ConstBlock(core->memory().data() + 32 * k, 32);
  }
  // The commands sent since the calibration write, as text.
  std::vector<std::string> writes_after(std::size_t first) const {
    std::vector<std::string> out;
    const auto all = writes();
    for (std::size_t i = first; i < all.size(); ++i) out.push_back(all[i].text);
    return out;
  }

  HeadlessScreen screen;
};

constexpr int CALIBRATION_WRITE_BLOCKS = 64;

TEST_F(Calibration, AcceptedLevelSendsTheBlockThenTheTrackingBlockAndTheRestoreBringsBackTheRadio) {
  radio_from("system-800.per");
  const RadioMemory original = before;
  screen.push_key(KEY_ENTER);   // the backup's notice
  screen.push_keys("80");       // "Pwr Hgh:" of CAL 01
  screen.push_key(KEY_F1);      // Accept
  screen.push_key(KEY_BACK);    // leave: the Exit Calibration window
  screen.push_key(KEY_F1);      // restore
  calibrate(*context);

  // The calibration write: the whole radio, then verified.
  EXPECT_TRUE(said("Writing personality to radio."));
  EXPECT_TRUE(said("Verifying the write."));
  // Its progress: the blocks, the time gone (the pauses, on the fake clock) and the wire
  // time of the blocks still to go.
  EXPECT_NE(std::find(messages.begin(), messages.end(),
                      ShownMessage{"Writing personality to radio.", LINK_STANDBY,
                                   "32 of 64 blocks, 0:06 gone, 0:26 left"}),
            messages.end());
  EXPECT_TRUE(shown(" RVX CNV Calibration"));
  EXPECT_TRUE(shown("CAL 01"));
  EXPECT_TRUE(shown("HIGH"));
  EXPECT_FALSE(shown(" Find ")) << "no Find while calibrating";

  // The accept: channel block of CAL 01, then the whole tracking block.
  const auto w = writes_after(CALIBRATION_WRITE_BLOCKS);
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(w[0].substr(0, 8), "G10A0036") << "bytes 22 to 31 of block 1";
  EXPECT_EQ(w[1].substr(0, 8), "G12007E0");
  EXPECT_EQ(w[1].size(), 8u + 64u);

  // The radio's tracking block has the accepted point and a checksum that matches.
  const ConstBlock t = radio_block(63);
  EXPECT_EQ(t[5], 0x80);
  EXPECT_TRUE(block_checksum_ok(t));

  // The original channel 1 took its high power from the new point in the restore.
  EXPECT_NE(radio_block(1)[30], ConstBlock(original.data() + 32, 32)[30]);

  // The backup equals the radio as read and is no longer unrestored.
  const auto backups = state_files(".img");
  ASSERT_EQ(backups.size(), 1u);
  const auto saved = read_bytes(backups[0]);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), original.begin(), original.end()));
  EXPECT_TRUE(state_files(".unrestored").empty());
  EXPECT_TRUE(shown(backups[0].substr(backups[0].size() - 40))) << "the path is shown";

  const std::string log = log_text();
  EXPECT_NE(log.find("calibration channels\tverified"), std::string::npos) << log;
  EXPECT_NE(log.find("channels restored after calibration\tverified"), std::string::npos) << log;
  EXPECT_EQ(line.sent().substr(line.sent().size() - 2), "G9");
}

// Calibrate one level and restore, on every sample: afterwards each channel block is what
// the encoder makes of the radio's own channels with the new tracking data, and every other
// byte of the radio is as it was read.
TEST_F(Calibration, RoundTripOnEverySample) {
  for (const char* name : {"scan-vhf.per", "system-uhf.per", "system-800.per", "standard-vhf.per"}) {
    SCOPED_TRACE(name);
    radio_from(name);
    const RadioMemory original = before;
    const bool standard = record.radio_type == RADIO_STANDARD;
    const int code = radio_code(default_identification(kind_of(record)));
    screen.push_key(KEY_ENTER);
    screen.push_keys("81");  // Pwr Hgh
    screen.push_key(KEY_ENTER);
    screen.push_keys("44");  // Pwr Low
    screen.push_key(KEY_ENTER);
    screen.push_key(KEY_ENTER);
    screen.push_keys("5A");  // Sq Opn: marks in the radio for the low power and squelch
    screen.push_key(KEY_F1);
    screen.push_key(KEY_BACK);
    screen.push_key(KEY_F1);
    calibrate(*context);
    ASSERT_EQ(screen.keys_pending(), 0u);

    const ConstBlock t = radio_block(63);
    EXPECT_EQ(t[5], 0x81);
    EXPECT_EQ(t[15], 0x44);
    EXPECT_EQ(t[0], 0x5A);
    bool squelch_mark = false;
    for (const SentCommand& c : writes()) squelch_mark |= c.text.rfind("G1010694", 0) == 0;
    EXPECT_TRUE(squelch_mark) << "the accept marked CAL 01's squelch as adjusted";
    // The marks set on the calibration channels do not stay on the channels put back.
    for (std::size_t i = marks::both.offset; i < marks::both.end(); ++i)
      EXPECT_EQ(core->memory()[i], original[i]) << "mark byte " << i;
    EXPECT_TRUE(block_checksum_ok(t));
    RadioImage want;
    want.bytes = original;
    std::memcpy(want.bytes.data() + 2016, t.data(), 32);
    if (standard) encode_channels_standard(want, record, code);
    else encode_channels_scan_system(want, record, code);

    RadioImage got;
    got.bytes = core->memory();
    // A channel without transmit frequency gets its modulation bits scaled again by every
    // encoding; it never transmits, so they are left out.
    for (std::size_t k = 1; k <= 62; ++k) {
      const ConstBlock b = want.block(k);
      if ((b[15] | b[16] | b[17] | b[18]) != 0) continue;
      for (RadioImage* image : {&got, &want}) {
        image->block(k)[25] &= 0xE0;
        set_block_checksum(image->block(k));
      }
    }
    for (std::size_t i = 0; i < IMAGE_SIZE; ++i)
      ASSERT_EQ(got[i], want[i]) << "block " << i / 32 << " byte " << i % 32;
    EXPECT_NE(std::memcmp(got.bytes.data() + 32, original.data() + 32, 31 * 32), 0)
        << "the channels took the new tracking data";
  }
  EXPECT_TRUE(state_files(".unrestored").empty());
}

TEST_F(Calibration, TenAndEscStayWhileTwoLeavesTheCalibrationChannelsInTheRadio) {
  radio_from("system-uhf.per");
  screen.push_key(KEY_ENTER);
  screen.push_key(KEY_BACK);  // Exit Calibration
  screen.push_key(KEY_BACK);  // F10 there: stay
  screen.push_key(KEY_BACK);  // again
  screen.push_char(0x1B);     // Esc there: stay too
  screen.push_key(KEY_BACK);
  screen.push_key(KEY_F2);    // leave without restoring
  calibrate(*context);
  int windows = 0;
  for (const std::string& s : screen.snapshots())
    if (s.find("Exit Calibration") != std::string::npos && s.find("No Exit:  Press F10") != std::string::npos) ++windows;
  EXPECT_GE(windows, 3);
  EXPECT_EQ(screen.keys_pending(), 0u);

  // The radio keeps the calibration channels and powers up on them.
  char name[10];
  decode_channel_name(radio_block(1), name);
  EXPECT_STREQ(name, "CAL 01  ");
  EXPECT_EQ(core->memory()[11], 1);
  EXPECT_EQ(state_files(".unrestored").size(), 1u);

  // The next calibration of this radio says so, and N writes nothing.
  const std::size_t sent = writes().size();
  screen.push_keys("n");
  calibrate(*context);
  EXPECT_TRUE(shown("An earlier calibration of this radio was never put back"));
  EXPECT_TRUE(shown("radioimage write FILE"));
  EXPECT_EQ(writes().size(), sent);
  EXPECT_EQ(state_files(".img").size(), 1u) << "no second backup";
}

// Y to the question about an earlier calibration that was never put back, then a verified
// restore: the earlier warning is settled with the new one, both backups stay, and the next
// calibration of the radio asks nothing.
TEST_F(Calibration, AVerifiedRestoreSettlesTheEarlierCalibrationsOfTheRadio) {
  radio_from("system-uhf.per");
  screen.push_key(KEY_ENTER);  // the backup's notice
  screen.push_key(KEY_BACK);
  screen.push_key(KEY_F2);     // leave the calibration channels in the radio
  calibrate(*context);
  ASSERT_EQ(state_files(".unrestored").size(), 1u);

  screen.push_keys("y");       // the question, which says what Y and N do
  screen.push_key(KEY_ENTER);
  screen.push_key(KEY_BACK);
  screen.push_key(KEY_F1);     // put the channels back, verified
  calibrate(*context);
  EXPECT_TRUE(shown("Y calibrates the radio as it is now; putting the channels back (F1)"));
  EXPECT_TRUE(shown("N returns to the main menu; nothing is written."));
  EXPECT_TRUE(state_files(".unrestored").empty());
  EXPECT_EQ(state_files(".img").size(), 2u) << "the backups stay";

  const auto asked = [this] {
    int n = 0;
    for (const std::string& s : screen.snapshots()) n += s.find("was never put back") != std::string::npos;
    return n;
  };
  const int before_third = asked();
  screen.push_key(KEY_ENTER);
  screen.push_key(KEY_BACK);
  screen.push_key(KEY_F1);
  calibrate(*context);
  EXPECT_EQ(screen.keys_pending(), 0u);
  EXPECT_EQ(asked(), before_third) << "no question after the restore";
}

// The 800 MHz sample has three channels in mode 1: paging must still reach the six
// calibration channels, and go no further than mode 1.
TEST_F(Calibration, PagingReachesEveryCalibrationChannelAndStaysInModeOne) {
  radio_from("system-800.per");
  screen.push_key(KEY_ENTER);
  for (int i = 0; i < 6; ++i) screen.push_key(KEY_PGDN);  // to CAL 06, then one too far
  screen.push_key(KEY_ENTER);                              // "Cannot page down."
  screen.push_key(KEY_BACK);
  screen.push_key(KEY_F1);
  calibrate(*context);
  EXPECT_TRUE(shown("CAL 06"));
  EXPECT_TRUE(said("Cannot page down.") || shown("Cannot page down."));
  EXPECT_EQ(screen.keys_pending(), 0u);
  for (const std::string& snap : screen.snapshots())
    EXPECT_EQ(snap.find("PARATRAN"), std::string::npos) << "a channel of mode 2 was shown";
}

TEST_F(Calibration, NoBackupNoCalibration) {
  radio_from("system-uhf.per");
  // The state directory cannot be made: a file stands where it would be.
  write_bytes((state.path() / "rvx").string(), {'x'});
  screen.push_key(KEY_ENTER);
  calibrate(*context);
  EXPECT_TRUE(said("Calibration stopped: the radio could not be backed up."));
  EXPECT_TRUE(writes().empty()) << "nothing written without a backup";
  EXPECT_EQ(line.sent().substr(line.sent().size() - 2), "G9");
}

TEST_F(Calibration, AProgrammingLogThatCannotBeWrittenIsAWarningOnce) {
  radio_from("system-uhf.per");
  std::filesystem::create_directories(state.path() / "rvx" / "programming.log");
  screen.push_key(KEY_ENTER);  // notice (the warning is recorded, not waited for)
  screen.push_key(KEY_BACK);
  screen.push_key(KEY_F1);     // restore: logged again, not warned again
  calibrate(*context);
  int warnings = 0;
  for (const ShownMessage& m : messages)
    warnings += m.text == "Warning: the programming log could not be written.";
  EXPECT_EQ(warnings, 1);
  EXPECT_TRUE(state_files(".unrestored").empty()) << "the restore went through";
}

TEST_F(Calibration, AFailedWriteSaysSoAndKeepsTheBackup) {
  radio_from("standard-vhf.per", {.corrupt_write = 32 * 2 + 5});
  const RadioMemory original = before;
  screen.push_key(KEY_ENTER);  // notice
  screen.push_key(KEY_ENTER);  // "Error in verify."
  screen.push_key(KEY_ENTER);  // what to do
  calibrate(*context);
  EXPECT_TRUE(said("Error in verify."));
  EXPECT_TRUE(shown("The calibration write failed: the radio may hold a partly written"));
  EXPECT_FALSE(shown(" RVX CNV Calibration")) << "the activity ends";
  ASSERT_EQ(state_files(".unrestored").size(), 1u);
  const auto saved = read_bytes(state_files(".img")[0]);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), original.begin(), original.end()));
  EXPECT_NE(log_text().find("calibration channels\tfailed"), std::string::npos);
  EXPECT_EQ(line.sent().substr(line.sent().size() - 2), "G9");
}

// A calibration write that fails says in the log which step failed: a block that could not
// be sent, a verify that could not be read, or a radio that holds other bytes; none of them
// is taken for a check that found nothing written.
TEST_F(Calibration, AFailedWriteLogsWhichStepFailed) {
  const auto calibrate_once = [this] {
    for (int i = 0; i < 3; ++i) screen.push_key(KEY_ENTER);  // notice, error, what to do
    calibrate(*context);
  };
  // Where the calibration write's commands lie: a verify that differs sends them all.
  radio_from("system-uhf.per", {.corrupt_write = 32 * 2 + 5});
  calibrate_once();
  EXPECT_NE(log_text().find("calibration channels\tfailed: read-back differs\n"), std::string::npos)
      << log_text();
  std::size_t first_g1 = 0, last_g1 = 0;
  for (std::size_t i = commands.size(); i-- > 0;)
    if (commands[i].text.rfind("G1", 0) == 0) {
      first_g1 = i;
      if (last_g1 == 0) last_g1 = i;
    }
  ASSERT_LT(first_g1, last_g1);

  const auto stuck = [](MemoryLine& l) { l.set_transmitter_stuck(true); };
  const auto pulled = [](MemoryLine& l) { l.vanish(); };
  const struct {
    const char* name;
    std::function<void(MemoryLine&)> fault;
    std::size_t after;  // commands sent before the fault
    const char* result;
  } cases[] = {
      {"not sent", stuck, first_g1 + 3, "not sent: Transmitter not ready"},
      {"not read back", pulled, last_g1 + 1, "not read back: Serial device disconnected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(state.path() / "rvx");
    commands.clear();
    radio_from("system-uhf.per");
    line_fault = c.fault;
    line_fault_after = c.after;
    calibrate_once();
    line_fault = nullptr;
    line.set_transmitter_stuck(false);
    const std::string log = log_text();
    EXPECT_NE(log.find(std::string("calibration channels\tfailed: ") + c.result + "\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(state_files(".unrestored").size(), 1u) << "blocks may have reached the radio";
  }
}

TEST_F(Calibration, ARadioThatDoesNotAnswerIsNeitherWrittenNorBackedUp) {
  radio_from("system-uhf.per", {.no_wake = true});
  screen.push_key(KEY_ENTER);
  calibrate(*context);
  EXPECT_TRUE(said("Error - Check Connections. Recycle power on radio."));
  EXPECT_TRUE(writes().empty());
  EXPECT_FALSE(std::filesystem::exists(state.path() / "rvx") && !state_files(".img").empty());
}

TEST_F(Calibration, StopDuringTheWriteLeavesTheBackupOfTheRadioAsRead) {
  radio_from("system-uhf.per");
  const RadioMemory original = before;
  // Ctrl+C arrives while the radio stores the calibration image.
  int stored = 0;
  line.set_responder([this, &stored](std::span<const std::uint8_t> sent, MemoryLine& l) {
    std::string out;
    for (const std::uint8_t b : sent) core->receive(b, out);
    if (core->take_written() && ++stored == 20) stop.store(true);
    if (std::string(sent.begin(), sent.end()).rfind("G1", 0) == 0) commands.push_back({"G1", 0});
    if (!out.empty()) l.deliver(out);
  });
  screen.push_key(KEY_ENTER);
  calibrate(*context);
  EXPECT_LT(writes().size(), 64u) << "stopped at a block boundary";
  EXPECT_NE(core->memory(), original) << "part of the image was written";
  ASSERT_EQ(state_files(".unrestored").size(), 1u);
  const auto saved = read_bytes(state_files(".img")[0]);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), original.begin(), original.end()));
  EXPECT_NE(context->stop_report.find("partly written"), std::string::npos);
  EXPECT_NE(context->stop_report.find(state_files(".img")[0]), std::string::npos);
  EXPECT_EQ(line.sent().substr(line.sent().size() - 2), "G9");
}

// A stop while the radio is checked before the calibration write: its memory comes to the
// end of the answer, then the session ends; nothing is written and no backup is left.
TEST_F(Calibration, StopDuringTheCheckBeforeTheWriteWritesNothing) {
  radio_from("system-uhf.per");
  int reads = 0;
  line.set_responder([this, &reads](std::span<const std::uint8_t> sent, MemoryLine& l) {
    const std::string text(sent.begin(), sent.end());
    std::string out;
    for (const std::uint8_t b : sent) core->receive(b, out);
    if (text.rfind("G", 0) == 0) commands.push_back({text, 0});
    if (text == "G3" && ++reads == 2) stop.store(true);  // the readout's, then the check's
    if (!out.empty()) l.deliver(out);
  });
  screen.push_key(KEY_ENTER);
  calibrate(*context);
  EXPECT_EQ(reads, 2);
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(core->memory(), before);
  EXPECT_TRUE(said(STOPPING_READ_TEXT));
  EXPECT_TRUE(state_files(".img").empty());
  EXPECT_NE(log_text().find("calibration channels\tnot written"), std::string::npos);
  EXPECT_EQ(line.sent().substr(line.sent().size() - 2), "G9");
}

// The notice of the backup is the last word before the calibration write: Esc or F10 there
// leaves with nothing written, the session ended, and no backup that the next calibration
// would take for one never put back. Enter writes.
TEST_F(Calibration, EscOrF10OnTheBackupNoticeWritesNothing) {
  for (const bool f10 : {false, true}) {
    SCOPED_TRACE(f10 ? "F10" : "Esc");
    radio_from("system-uhf.per");
    line.clear_sent();
    if (f10)
      screen.push_ext(SCAN_F1 + 9);
    else
      screen.push_char(CH_ESC);
    calibrate(*context);
    EXPECT_TRUE(shown("Press enter to go on, Esc to cancel."));
    EXPECT_TRUE(writes().empty());
    EXPECT_EQ(core->memory(), before);
    EXPECT_EQ(line.sent().substr(line.sent().size() - 2), "G9");
    EXPECT_TRUE(state_files(".img").empty());
    EXPECT_TRUE(state_files(".unrestored").empty());
    EXPECT_EQ(screen.keys_pending(), 0u);
  }
  // Other keys do not answer it; Enter does.
  screen.push_keys("x ");
  screen.push_key(KEY_ENTER);
  screen.push_key(KEY_BACK);  // Exit Calibration
  screen.push_key(KEY_F1);    // restore
  calibrate(*context);
  EXPECT_EQ(writes().size(), 128u) << "the calibration write and the restore";
}

// A stop in the middle of the restore: the report says how many blocks went out, that the
// radio is partly restored, and the command that puts the backup back.
// A restore that fails says in the log which step failed: the check before it, the write
// or the read-back of the verify.
TEST_F(Calibration, AFailedRestoreLogsWhichStepFailed) {
  const auto restore = [this] {
    screen.push_key(KEY_ENTER);  // the backup's notice
    screen.push_key(KEY_BACK);   // leave the calibration screen
    screen.push_key(KEY_F1);     // restore the channels
    for (int i = 0; i < 4; ++i) screen.push_key(KEY_ENTER);
    calibrate(*context);
  };
  // Where the restore's commands lie in a run that succeeds.
  radio_from("system-uhf.per");
  restore();
  ASSERT_NE(log_text().find("channels restored after calibration\tverified"), std::string::npos);
  std::size_t last_g2 = 0, last_g1 = 0;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    if (commands[i].text.rfind("G2", 0) == 0) last_g2 = i;
    if (commands[i].text.rfind("G1", 0) == 0) last_g1 = i;
  }
  ASSERT_LT(last_g2, last_g1);
  std::size_t first_g1 = last_g2;  // the restore's first
  while (commands[first_g1].text.rfind("G1", 0) != 0) ++first_g1;

  const auto stuck = [](MemoryLine& l) { l.set_transmitter_stuck(true); };
  const auto pulled = [](MemoryLine& l) { l.vanish(); };
  const struct {
    const char* name;
    std::function<void(MemoryLine&)> fault;
    std::size_t after;  // commands sent before the fault
    const char* result;
  } cases[] = {
      {"check not read", pulled, last_g2 + 2,
       "the radio could not be checked: Serial device disconnected"},
      {"not sent", stuck, first_g1, "not sent: Transmitter not ready"},
      {"not read back", pulled, last_g1 + 1, "not read back: Serial device disconnected"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(state.path() / "rvx");
    commands.clear();
    radio_from("system-uhf.per");
    line_fault = c.fault;
    line_fault_after = c.after;
    restore();
    line_fault = nullptr;
    line.set_transmitter_stuck(false);
    const std::string log = log_text();
    EXPECT_NE(log.find(std::string("channels restored after calibration\tfailed: ") + c.result + "\n"),
              std::string::npos)
        << log;
  }
}

TEST_F(Calibration, StopDuringTheRestoreSaysHowFarItGot) {
  radio_from("system-uhf.per");
  int stored = 0;
  line.set_responder([this, &stored](std::span<const std::uint8_t> sent, MemoryLine& l) {
    std::string out;
    for (const std::uint8_t b : sent) core->receive(b, out);
    if (core->take_written() && ++stored == 64 + 10) stop.store(true);  // restore block 10
    if (std::string(sent.begin(), sent.end()).rfind("G1", 0) == 0) commands.push_back({"G1", 0});
    if (!out.empty()) l.deliver(out);
  });
  screen.push_key(KEY_ENTER);
  screen.push_key(KEY_BACK);
  screen.push_key(KEY_F1);
  calibrate(*context);
  ASSERT_EQ(state_files(".img").size(), 1u);
  const std::string backup = state_files(".img")[0];
  EXPECT_EQ(writes().size(), 64u + 10u);
  const std::string& report = context->stop_report;
  EXPECT_NE(report.find("stopped after 10 of 64 blocks"), std::string::npos) << report;
  EXPECT_NE(report.find("partly restored"), std::string::npos) << report;
  EXPECT_NE(report.find("\"radioimage write " + backup + "\""), std::string::npos) << report;
  EXPECT_EQ(state_files(".unrestored").size(), 1u);
  EXPECT_EQ(line.sent().substr(line.sent().size() - 2), "G9");
}

TEST_F(Calibration, AScanRadioWithTooFewChannelsPerModeIsRefusedBeforeAnyWrite) {
  record = example_record("system-uhf.per");
  record.channels_per_mode = 2;
  record.channel_number_stride = 2;
  radio_with(programmed_memory(record, "05"), "05");
  screen.push_key(KEY_ENTER);
  calibrate(*context);
  EXPECT_TRUE(said("This radio cannot be calibrated."));
  EXPECT_TRUE(writes().empty());
}

TEST_F(Calibration, ATrackingWriteGivesACalibrationReadoutAValidBlock) {
  radio_from("system-uhf.per");
  screen.push_keys("A4");
  screen.push_key(KEY_F5);
  screen.push_key(KEY_F1);
  screen.push_key(KEY_BACK);
  tracking_data(*context);
  ASSERT_EQ(core->memory()[2016 + 5], 0xA4);

  context->model.calibration_mode = true;
  ASSERT_EQ(read_radio_session(*context), Readout::ok);
  EXPECT_EQ(context->model.working_levels[0].high_power, 0xA4) << "the block was not cleared";
}

}  // namespace
