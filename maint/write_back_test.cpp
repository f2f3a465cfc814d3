#include "maint/write_back.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "common/state_files.h"
#include "maint/maint_test_support.h"

namespace {

class LevelWriteBack : public MaintTest {
 protected:


  // The radio programmed from the sample, read into the model.
  void read_from(const std::string& example, RadioFaults faults = {}) {
    radio_from(example);
    ASSERT_EQ(read_radio_session(*context), Readout::ok);
    radio_with(core->memory(), core_id(), faults);  // the same radio, with the faults
    commands.clear();
    line.clear_sent();
  }
  std::string core_id() const { return context->model.identification; }

  LevelSet read_levels(int mode, int channel) const {
    return context->model.levels_as_read[static_cast<std::size_t>(level_index(mode, channel))];
  }
  bool shown(const std::string& text) const {
    for (const auto& m : messages)
      if (m.text == text) return true;
    return false;
  }
  // Addresses where the radio's memory differs from what it held before the write.
  std::vector<int> changed() const {
    std::vector<int> out;
    for (std::size_t i = 0; i < IMAGE_SIZE; ++i)
      if (core->memory()[i] != before[i]) out.push_back(static_cast<int>(i));
    return out;
  }
  std::string digits(int address, int count) const {
    std::string out;
    char buf[3];
    for (int i = 0; i < count; ++i) {
      std::snprintf(buf, sizeof buf, "%02X", context->model.image[static_cast<std::size_t>(address + i)]);
      out += buf;
    }
    return out;
  }
};

// Scan/System radio, 12 channels per mode: a squelch change of mode 1, channel 3 sets bit 2
// of byte 1684, sends it, pauses 1.00 s, then sends bytes 22 to 31 of the block; each write
// is read back; "G9" follows 1.00 s later. Before any of it the radio is checked to be the
// one read: "G2", header bytes 0 to 9, the tracking block, then the channel's block and the
// mark byte the write replaces.
TEST_F(LevelWriteBack, SquelchChangeSendsItsMarkThenTheBlock) {
  read_from("system-uhf.per");
  ASSERT_EQ(context->model.record.channels_per_mode, 12);
  LevelSet w = read_levels(1, 3);
  w.squelch = static_cast<std::uint8_t>(w.squelch + 3);
  EXPECT_EQ(write_channel_session(*context, 1, 3, w), WriteOutcome::written);

  ASSERT_EQ(commands.size(), 10u);
  EXPECT_EQ(commands[0].text, "G2");
  EXPECT_EQ(commands[1].text, "G40A0000");
  EXPECT_EQ(commands[2].text, "G42007E0");
  EXPECT_EQ(commands[3].text, "G4200060");
  EXPECT_EQ(commands[4].text, "G4010694");
  EXPECT_EQ(commands[5].text, "G1010694" + digits(0x694, 1));
  EXPECT_EQ(context->model.image[1684] & 0x04, 0x04);
  EXPECT_EQ(commands[6].text, "G4010694");
  EXPECT_EQ(commands[7].text, "G10A0076" + digits(0x76, 10));
  EXPECT_EQ(commands[8].text, "G40A0076");
  EXPECT_EQ(commands[9].text, "G9");
  EXPECT_GE(commands[7].at - commands[5].at, 100u);
  EXPECT_GE(commands[9].at - commands[7].at, 100u);
  EXPECT_EQ(changed(), (std::vector<int>{32 * 3 + 22, 32 * 3 + 23, 32 * 3 + 31, 1684}));
  EXPECT_TRUE(shown("Writing data to the radio."));
}

TEST_F(LevelWriteBack, MarksAndLevelBytesByLevelAndLayout) {
  struct Case {
    const char* example;
    int mode, channel;
    int level;  // 0 high, 1 low, 2 modulation, 3 squelch
    std::vector<int> marks;  // image byte and bit of each mark expected, as byte * 8 + bit
  };
  // system-uhf: 12 channels per mode, so mode 2 channel 1 is block index 12.
  const Case cases[] = {
      {"system-uhf.per", 2, 1, 3, {1685 * 8 + 4}},
      {"system-uhf.per", 1, 1, 2, {(32 + 25) * 8 + 7}},
      {"standard-vhf.per", 1, 2, 2, {(64 + 25) * 8 + 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.example << " " << c.mode << "/" << c.channel << " level " << c.level);
    read_from(c.example);
    LevelSet w = read_levels(c.mode, c.channel);
    if (c.level == 2) w.modulation = static_cast<std::uint8_t>((w.modulation + 1) & 0x1F);
    if (c.level == 3) w.squelch = static_cast<std::uint8_t>(w.squelch + 1);
    const RadioImage old = context->model.image;
    ASSERT_EQ(write_channel_session(*context, c.mode, c.channel, w), WriteOutcome::written);
    for (const int m : c.marks) {
      const auto byte = static_cast<std::size_t>(m / 8);
      EXPECT_TRUE((context->model.image[byte] >> (m % 8)) & 1) << byte;
      EXPECT_EQ(core->memory()[byte], context->model.image[byte]);
    }
    if (c.level == 3) {
      ASSERT_FALSE(writes().empty());
      EXPECT_EQ(writes()[0].text.substr(0, 8), "G1010695");
    }
    EXPECT_EQ(core->memory(), context->model.image.bytes);
    (void)old;
  }
}

// High power: the level goes to byte 30 (Scan/System) or 24 (Standard) with bit 6 of byte 25
// as its mark, and no mark byte is sent.
TEST_F(LevelWriteBack, HighPowerChangeMarksTheBlockOnly) {
  for (const char* example : {"system-uhf.per", "standard-vhf.per"}) {
    SCOPED_TRACE(example);
    read_from(example);
    const EditModel& m = context->model;
    int j = 0;
    for (int c = 1; c <= m.last_used_channel[0] && j == 0; ++c)
      if (mode_slot(m.record, 1, c).tx_tone & TX_TONE_HI) j = c;
    ASSERT_NE(j, 0) << "the sample has a high-power channel";
    LevelSet w = read_levels(1, j);
    w.high_power = static_cast<std::uint8_t>(w.high_power ^ 0x11);
    ASSERT_EQ(write_channel_session(*context, 1, j, w), WriteOutcome::written);
    ASSERT_EQ(writes().size(), 1u);
    const std::size_t b = 32u * static_cast<std::size_t>(j);
    EXPECT_EQ(m.image[b + (m.standard_layout ? 24 : 30)], w.high_power);
    EXPECT_EQ(m.image[b + 25] & 0x40, 0x40);
    EXPECT_EQ(core->memory(), m.image.bytes);
  }
}

// A level changed and changed back before the write is no change: no mark.
TEST_F(LevelWriteBack, LevelsAsReadGiveNoMarks) {
  read_from("system-uhf.per");
  const LevelSet w = read_levels(1, 2);
  ASSERT_EQ(write_channel_session(*context, 1, 2, w), WriteOutcome::written);
  ASSERT_EQ(writes().size(), 1u);
  const std::vector<int> diff = changed();
  for (const int a : diff) EXPECT_TRUE(a >= 32 * 2 + 22 && a < 32 * 3) << a;
}

TEST_F(LevelWriteBack, SquelchOf248ClosesAt253) {
  read_from("system-uhf.per");
  LevelSet w = read_levels(1, 1);
  w.squelch = 248;
  ASSERT_EQ(write_channel_session(*context, 1, 1, w), WriteOutcome::written);
  EXPECT_EQ(core->memory()[32 + 22], 248);
  EXPECT_EQ(core->memory()[32 + 23], 253);
  EXPECT_TRUE(block_checksum_ok(context->model.image.block(1)));
}

// In a Standard radio with 52 channels or more the marks would land in channel block 52:
// they are left out, the levels are still written.
TEST_F(LevelWriteBack, StandardRadioWithBlock52InUseGetsNoMarks) {
  radio_from("standard-vhf.per");
  RadioMemory mem = core->memory();
  mem[std_hdr::channel_count.offset] = 55;
  radio_with(mem, "09");
  ASSERT_EQ(read_radio_session(*context), Readout::ok);
  radio_with(core->memory(), "09");
  commands.clear();
  LevelSet w = read_levels(1, 1);
  w.squelch = static_cast<std::uint8_t>(w.squelch + 1);
  w.low_power = static_cast<std::uint8_t>(w.low_power + 1);
  w.high_power = static_cast<std::uint8_t>(w.high_power + 1);
  ASSERT_EQ(write_channel_session(*context, 1, 1, w), WriteOutcome::written);
  ASSERT_EQ(writes().size(), 1u);
  for (std::size_t a = 1684; a < 1696; ++a) EXPECT_EQ(core->memory()[a], before[a]) << a;
  EXPECT_EQ(core->memory()[32 + 22], w.squelch);
}

// During calibration each accepted channel also sends the whole tracking block.
TEST_F(LevelWriteBack, CalibrationAlsoSendsTheTrackingBlock) {
  radio_from("system-800.per");
  context->model.calibration_mode = true;
  ASSERT_EQ(read_radio_session(*context), Readout::ok);
  radio_with(core->memory(), "03");
  commands.clear();
  LevelSet w = read_levels(1, 1);
  w.high_power = 0x99;
  ASSERT_EQ(write_channel_session(*context, 1, 1, w), WriteOutcome::written);
  const auto g1 = writes();
  ASSERT_EQ(g1.size(), 2u);
  EXPECT_EQ(g1[1].text, "G12007E0" + digits(0x7E0, 32));
  EXPECT_EQ(context->model.image[2016 + 5], 0x99);
  EXPECT_TRUE(block_checksum_ok(context->model.image.block(63)));
  EXPECT_GE(g1[1].at - g1[0].at, 50u);
}

// A tracking block the radio did not store leaves the radio as it was: the next accept
// finds the radio that was read, not another one.
TEST_F(LevelWriteBack, ATrackingBlockNotStoredDoesNotMakeTheRadioAnother) {
  radio_from("system-800.per");
  context->model.calibration_mode = true;
  ASSERT_EQ(read_radio_session(*context), Readout::ok);
  RadioFaults dropped;
  dropped.drop_write_block = 63;
  radio_with(core->memory(), "03", dropped);
  LevelSet w = read_levels(1, 1);
  w.high_power = 0x99;
  EXPECT_EQ(write_channel_session(*context, 1, 1, w), WriteOutcome::failed);
  radio_with(core->memory(), "03");
  EXPECT_EQ(write_channel_session(*context, 1, 1, w), WriteOutcome::written);
  EXPECT_EQ(core->memory()[2016 + 5], 0x99);
}

// The failure table: no wake sends nothing and leaves the image; a write the radio did
// not store (dropped or corrupted) is caught by the read-back; each can be tried again.
TEST_F(LevelWriteBack, FailuresAreReportedAndNeverSaved) {
  struct Case {
    const char* name;
    RadioFaults faults;
    WriteOutcome::Kind outcome;
    const char* message;
  };
  RadioFaults no_wake, dropped, corrupt;
  no_wake.no_wake = true;
  dropped.drop_write_block = 3;  // block of mode 1, channel 3
  corrupt.corrupt_write = 32 * 3 + 22;
  const Case cases[] = {
      {"no wake", no_wake, WriteOutcome::no_wake, "Error - Check Connections. Recycle power on radio."},
      {"dropped", dropped, WriteOutcome::failed, "Write Error - Data not updated in radio."},
      {"corrupted", corrupt, WriteOutcome::failed, "Write Error - Data not updated in radio."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    read_from("system-uhf.per", c.faults);
    messages.clear();
    const RadioImage image_before = context->model.image;
    LevelSet w = read_levels(1, 3);
    w.modulation = static_cast<std::uint8_t>((w.modulation + 2) & 0x1F);
    EXPECT_EQ(write_channel_session(*context, 1, 3, w), c.outcome);
    EXPECT_TRUE(shown(c.message));
    EXPECT_EQ(line.sends().back(), "G9");
    if (c.outcome == WriteOutcome::no_wake) {
      EXPECT_TRUE(writes().empty());
      EXPECT_EQ(context->model.image.bytes, image_before.bytes);
    }
    EXPECT_NE(context->last_write.find("NOT written"), std::string::npos);
    // The fault gone, the write tried again goes out: what the failed write left in the
    // block is not taken for another radio's.
    radio_with(core->memory(), core_id());
    EXPECT_EQ(write_channel_session(*context, 1, 3, w), WriteOutcome::written);
    EXPECT_EQ(core->memory()[32 * 3 + 25] & 0x1F, w.modulation);
  }
}

// Stray characters the radio sends after a write are not taken for the read-back.
TEST_F(LevelWriteBack, NoiseAfterAWriteDoesNotSpoilTheReadBack) {
  RadioFaults noise;
  noise.noise_during_write = true;
  read_from("system-uhf.per", noise);
  LevelSet w = read_levels(1, 4);
  w.low_power = static_cast<std::uint8_t>(w.low_power + 1);
  EXPECT_EQ(write_channel_session(*context, 1, 4, w), WriteOutcome::written);
  EXPECT_EQ(core->memory(), context->model.image.bytes);
}

// The log says what failed: a check that could not be read and a write that could not be
// sent wrote nothing the read-back could differ from; a read-back that could not be read
// is not a difference either.
TEST_F(LevelWriteBack, TheLogSaysWhichStepOfAFailedWriteFailed) {
  // How many commands a write sends before its first "G1".
  read_from("system-uhf.per");
  LevelSet w = read_levels(1, 3);
  w.squelch = static_cast<std::uint8_t>(w.squelch + 1);
  ASSERT_EQ(write_channel_session(*context, 1, 3, w), WriteOutcome::written);
  std::size_t before_g1 = 0;
  while (before_g1 < commands.size() && commands[before_g1].text.rfind("G1", 0) != 0) ++before_g1;
  ASSERT_LT(before_g1, commands.size());

  RadioFaults cut_reads;
  cut_reads.stop_read_after = 4;
  RadioFaults dropped;
  dropped.drop_write_block = 3;
  const auto stuck = [](MemoryLine& l) { l.set_transmitter_stuck(true); };
  const auto pulled = [](MemoryLine& l) { l.vanish(); };
  const auto adapter_pulled = [](MemoryLine& l) { l.vanish(EIO); };  // the system says why
  struct Case {
    const char* name;
    RadioFaults faults;
    std::function<void(MemoryLine&)> fault;
    std::size_t after;  // commands sent before the fault
    const char* result;
  } cases[] = {
      {"check not read", cut_reads, nullptr, 0,
       "mode 1 channel 3 levels\tfailed: the radio could not be checked: No answer in time\n"},
      {"not sent", {}, stuck, before_g1,
       "mode 1 channel 3 levels\tfailed: not sent: Transmitter not ready\n"},
      {"not read back", {}, pulled, before_g1 + 1,
       "mode 1 channel 3 levels\tfailed: not read back: Serial device disconnected\n"},
      {"not read back, with the system's error", {}, adapter_pulled, before_g1 + 1,
       "mode 1 channel 3 levels\tfailed: not read back: Serial device disconnected (Input/output error)\n"},
      {"differs", dropped, nullptr, 0, "mode 1 channel 3 levels\tfailed: read-back differs\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(programming_log_path());
    read_from("system-uhf.per", c.faults);
    line_fault = c.fault;
    line_fault_after = c.after;
    w = read_levels(1, 3);
    w.squelch = static_cast<std::uint8_t>(w.squelch + 1);
    EXPECT_EQ(write_channel_session(*context, 1, 3, w), WriteOutcome::failed);
    EXPECT_TRUE(said("Write Error - Data not updated in radio."));
    line_fault = nullptr;
    line.set_transmitter_stuck(false);
    const auto log = read_bytes(programming_log_path());
    const std::string text(log.begin(), log.end());
    EXPECT_NE(text.find(c.result), std::string::npos) << text;
  }
}

TEST_F(LevelWriteBack, EachWriteIsLogged) {
  read_from("system-uhf.per");
  LevelSet w = read_levels(1, 2);
  w.squelch = static_cast<std::uint8_t>(w.squelch + 1);
  ASSERT_EQ(write_channel_session(*context, 1, 2, w), WriteOutcome::written);
  const auto log = read_bytes(programming_log_path());
  const std::string text(log.begin(), log.end());
  EXPECT_NE(text.find("maint"), std::string::npos);
  EXPECT_NE(text.find("mode 1 channel 2 levels"), std::string::npos);
  EXPECT_NE(text.find("verified"), std::string::npos);
}

}  // namespace
