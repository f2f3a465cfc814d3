/*
 * Puts a sample radio on the simulated line, runs a readout session and compares the model it
 * leaves with the sample or with bytes set by hand. A readout test loads a sample first, may then
 * offer an altered memory, identification or fault as the radio, and only then calls
 * read_radio_session, which fills context->model and context->split_code. Commands sent and
 * messages shown are checked beside the result, because an unknown band, a silent radio or a stop
 * must still end the session with "G9". The split table is checked alone, without a radio.
 */
#include "maint/model.h"

#include <gtest/gtest.h>

#include "image/tables.h"
#include "maint/maint_test_support.h"

namespace {

class MaintReadout : public MaintTest {};

// Every sample decodes back into the slots it was programmed from.
TEST_F(MaintReadout, EachSampleDecodesIntoItsChannels) {
  for (const char* name : {"scan-vhf.per", "system-uhf.per", "system-800.per", "standard-vhf.per"}) {
    SCOPED_TRACE(name);
    radio_from(name);
    context->model.calibration_mode = false;
    ASSERT_EQ(read_radio_session(*context), Readout::ok);
    const EditModel& m = context->model;
    EXPECT_EQ(m.standard_layout, record.radio_type == RADIO_STANDARD);
    EXPECT_EQ(m.record.band, record.band);
    EXPECT_EQ(context->split_code, split_for_band(record.band));
    EXPECT_DOUBLE_EQ(m.band_origin, band_info(record.band)->base_mhz);
    EXPECT_EQ(m.levels_as_read[0].squelch, m.working_levels[0].squelch);
    // A Standard radio has one flat channel list, so it is walked as mode 1 whatever its mode
    // count says.
    const int modes = m.standard_layout ? 1 : m.record.mode_count;
    for (int mode = 1; mode <= modes; ++mode) {
      int last = 0;
      for (int j = 1; j <= m.record.channels_per_mode; ++j) {
        const ChannelSlot& want = mode_slot(record, mode, j);
        const ChannelSlot& got = mode_slot(m.record, mode, j);
        // Gaps do not end the search: receive codes in channels 1, 2 and 5 alone give 5.
        if (want.rx_code > 0) last = j;
        EXPECT_EQ(got.rx_code, want.rx_code) << mode << "/" << j;
        EXPECT_EQ(got.tx_code, want.tx_code) << mode << "/" << j;
        const LevelSet& l = m.working_levels[static_cast<std::size_t>(level_index(mode, j))];
        // The high-power bit of the transmit tone decides which of the two power levels the
        // channel uses; the other one must decode to 0.
        const bool high = (got.tx_tone & TX_TONE_HI) != 0;
        EXPECT_TRUE(high ? l.low_power == 0 : l.high_power == 0);
      }
      EXPECT_EQ(m.last_used_channel[static_cast<std::size_t>(mode - 1)], last) << mode;
    }
    // The session ended: one read, then the end command after its pause.
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back().text, "G9");
  }
}

TEST(SplitForBand, FollowsTheBandTable) {
  const int want[] = {21, 7, 9, 11, 12, 13, 14, 15, 18, 19, 20};
  for (int b = 0; b <= 10; ++b) EXPECT_EQ(split_for_band(b), want[b]) << b;
  // Code 11 is the first one past the table, so it gives 0 and not a neighbouring split.
  EXPECT_EQ(split_for_band(11), 0);
}

TEST_F(MaintReadout, AnUnknownBandLetterIsReportedAndTheSessionEnds) {
  radio_from("scan-vhf.per");
  RadioMemory mem = core->memory();
  mem[hdr::band_letter.offset] = 'Q';
  radio_with(mem, "03");
  EXPECT_EQ(read_radio_session(*context), Readout::unknown_band);
  EXPECT_TRUE(said("Split not programmed.  Refer to documentation."));
  EXPECT_EQ(commands.back().text, "G9");
}

// Counts the model cannot hold are refused before anything is decoded.
TEST_F(MaintReadout, CountsBeyondTheModelAreRefused) {
  struct Case {
    const char* example;
    int per_mode;
    int modes;  // header byte 14 as stored
    bool refused;
  };
  // Scan/System allows 48 blocks in all: 0x98 counts as 8 modes by its low four bits, and 8 x 6 =
  // 48 just fits, while 5 x 12 = 60 does not. No channels at all is refused too.
  const Case cases[] = {
      {"scan-vhf.per", 48, 0x01, false},  {"scan-vhf.per", 49, 0x01, true},
      {"scan-vhf.per", 6, 0x98, false},   {"scan-vhf.per", 6, 0x09, true},
      {"scan-vhf.per", 12, 0x05, true},   {"scan-vhf.per", 0, 0x01, true},
      {"standard-vhf.per", 62, 0, false}, {"standard-vhf.per", 63, 0, true},
      {"standard-vhf.per", 255, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.example << " " << c.per_mode << " " << c.modes);
    radio_from(c.example);
    RadioMemory mem = core->memory();
    mem[ss_hdr::channels_per_mode.offset] = static_cast<std::uint8_t>(c.per_mode);
    // Tests for the prefix "scan"; the Standard cases keep their mode byte, and their modes column
    // is unused.
    if (std::string(c.example).rfind("scan", 0) == 0) {
      mem[ss_hdr::mode_count.offset] = static_cast<std::uint8_t>(c.modes);
    }
    radio_with(mem, default_identification(kind_of(record)));
    // A refusal text kept from an earlier case would make the next accepted case fail.
    messages.clear();
    const Readout r = read_radio_session(*context);
    EXPECT_EQ(r, c.refused ? Readout::beyond_limits : Readout::ok);
    EXPECT_EQ(said("Radio memory cannot be edited: nothing was changed."), c.refused);
    if (c.refused) {
      EXPECT_EQ(context->model.last_used_channel[0], 0);
    }
  }
}

TEST_F(MaintReadout, TheIdentificationChoosesTheLayout) {
  struct Case {
    const char* id;
    bool standard;
  };
  // In these cases an odd last digit goes with Scan/System and an even one with Standard.
  for (const Case c : {Case{"5", false}, Case{"41", false}, Case{"06", true}, Case{"42", true},
                       Case{"X1", false}}) {
    SCOPED_TRACE(c.id);
    radio_from("scan-vhf.per", {}, "03");
    // The memory stays the same and only the identification changes, so nothing else can account
    // for the layout.
    radio_with(core->memory(), c.id);
    ASSERT_EQ(read_radio_session(*context), Readout::ok);
    EXPECT_EQ(context->model.standard_layout, c.standard);
  }
}

TEST_F(MaintReadout, NoWakeFailsAfterTheMessageAndStillEndsTheSession) {
  RadioFaults f;
  f.no_wake = true;
  radio_from("scan-vhf.per", f);
  const Readout r = read_radio_session(*context);
  EXPECT_EQ(r, Readout::failed);
  EXPECT_EQ(r.cause.error, LinkError::no_wake);
  EXPECT_TRUE(said("Error - Check Connections. Recycle power on radio."));
  EXPECT_EQ(line.sends().back(), "G9");
}

// A stop request (Ctrl+C, a signal) lets the memory's answer end, then ends the session;
// nothing is decoded.
TEST_F(MaintReadout, StopRequestEndsTheSessionAfterTheAnswer) {
  radio_from("scan-vhf.per");
  stop_at_command = "G3";
  const std::uint32_t started = clock.now();
  EXPECT_EQ(read_radio_session(*context), Readout::cancelled);
  const std::vector<std::string> sent = line.sends();
  ASSERT_GE(sent.size(), 2u);
  // "G3" directly before "G9" shows that nothing more was asked of the radio after the stop.
  EXPECT_EQ(sent[sent.size() - 2], "G3");
  EXPECT_EQ(sent.back(), "G9");
  EXPECT_EQ(context->model.last_used_channel[0], 0);
  // The whole answer was taken: the link's pause after a complete read came before "G9".
  EXPECT_GE(clock.now() - started, static_cast<std::uint32_t>(RADIO_CHAR_TIMEOUT + RADIO_END_PAUSE));
}

// In calibration the tracking block's points become the levels of the first channels; a
// block with a bad checksum is cleared and gives zeros, but not the squelch of 4 to 6.
TEST_F(MaintReadout, CalibrationLoadsTheTrackingLevels) {
  radio_from("system-800.per");
  RadioMemory mem = core->memory();
  // Block 63 starts at 63 x 32 = 2016. Each point holds 0x40 plus its own offset, so a level tells
  // which byte it came from: 0x45 is byte 5. Byte 31 is left for the checksum.
  for (std::size_t i = 0; i < 31; ++i) mem[2016 + i] = static_cast<std::uint8_t>(0x40 + i);
  RadioImage t;
  t.bytes = mem;
  // Has to follow the fill, or the readout would clear the block as damaged.
  set_block_checksum(t.block(63));
  radio_with(t.bytes, "03");
  context->model.calibration_mode = true;
  ASSERT_EQ(read_radio_session(*context), Readout::ok);
  ASSERT_EQ(context->split_code, SPLIT_800);
  // A reference, so after the second readout it shows the new levels.
  const auto& w = context->model.working_levels;
  EXPECT_EQ(w[0].squelch, 0x40);
  EXPECT_EQ(w[0].high_power, 0x45);
  // Modulation keeps only the low five bits: 0x4A from byte 10 becomes 0x0A.
  EXPECT_EQ(w[0].modulation, (0x4A & 0x1F));
  EXPECT_EQ(w[2].low_power, 0x40 + 17);
  EXPECT_EQ(w[3].high_power, 0x40 + 21);
  EXPECT_EQ(w[5].modulation, (0x40 + 30) & 0x1F);
  // The copy as read must be taken after the tracking levels are loaded, or they would look like
  // edits.
  EXPECT_EQ(context->model.levels_as_read[5].modulation, w[5].modulation);

  // The points stay intact, so zeros can only come from the checksum mismatch.
  t.bytes[2016 + 31] ^= 1;  // checksum off by one
  radio_with(t.bytes, "03");
  // Byte 22 of channel 4's own block: 32 bytes of header, three blocks of 32, then 22, which is
  // offset 150.
  const std::uint8_t squelch4 = t.bytes[32 + 3 * 32 + 22];
  ASSERT_EQ(read_radio_session(*context), Readout::ok);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(w[i].squelch, 0);
    EXPECT_EQ(w[i].high_power, 0);
    EXPECT_EQ(w[i].low_power, 0);
    EXPECT_EQ(w[i].modulation, 0);
  }
  EXPECT_EQ(w[3].squelch, squelch4);
  // The clearing reaches the model's image as well as the levels: byte 5 held 0x45 before.
  EXPECT_EQ(context->model.image[2016 + 5], 0);
}

}  // namespace
