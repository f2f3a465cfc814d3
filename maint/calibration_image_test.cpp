#include "maint/calibration_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "image/channel_encoder.h"
#include "image/tables.h"
#include "image/channel_decoder.h"
#include "tools/personality_fixture/personality_fixture.h"

namespace {

using fixture::Channel;

// The points the band table gives every band but the 800 MHz one, offset applied.
// Where two images differ first, for a readable failure.
std::string first_difference(const RadioImage& a, const RadioImage& b) {
  for (std::size_t i = 0; i < IMAGE_SIZE; ++i)
    if (a[i] != b[i])
      return "byte " + std::to_string(i) + " (block " + std::to_string(i / 32) + " byte " +
             std::to_string(i % 32) + "): " + std::to_string(a[i]) + " vs " + std::to_string(b[i]);
  return "none";
}

TEST(CalibrationPoints, EveryBandFromTheBandTable) {
  struct Row {
    int band;
    double low, medium, high;
  };
  const Row rows[] = {
      {0, 136.025, 148.025, 159.975}, {1, 150.03, 162.03, 173.97},
      {2, 403.025, 413.025, 422.975}, {3, 410.025, 420.025, 429.975},
      {4, 420.025, 430.025, 439.975}, {5, 440.025, 450.025, 459.975},
      {6, 450.025, 460.025, 469.975}, {7, 470.025, 479.025, 487.975},
      {8, 482.025, 491.025, 499.975},
      {9, 494.025, 503.025, 511.975},  // band X by the same rule
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.band);
    const CalibrationPoints p = calibration_points(r.band);
    ASSERT_EQ(p.count, 3);
    const double want[] = {r.low, r.medium, r.high};
    for (int i = 0; i < 3; ++i) {
      EXPECT_NEAR(p.channels[static_cast<std::size_t>(i)].tx_mhz, want[i], 1e-9);
      EXPECT_EQ(p.channels[static_cast<std::size_t>(i)].rx_mhz,
                p.channels[static_cast<std::size_t>(i)].tx_mhz);
    }
  }
  EXPECT_EQ(calibration_points(11).count, 0);
  EXPECT_EQ(calibration_points(-1).count, 0);
}

TEST(CalibrationPoints, The800MHzBandHasSixWithTalkaround) {
  const CalibrationPoints p = calibration_points(BAND_800);
  ASSERT_EQ(p.count, 6);
  const double tx[] = {806.025, 815.525, 824.9625, 851.025, 860.525, 869.975};
  const double rx[] = {851.025, 860.525, 869.975, 851.025, 860.525, 869.975};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(p.channels[i].tx_mhz, tx[i], 1e-9) << i;
    EXPECT_NEAR(p.channels[i].rx_mhz, rx[i], 1e-9) << i;
  }
}

// A record whose first channels carry everything the set-up replaces and more.
PersonalityRecord busy_record(int band) {
  PersonalityRecord r = fixture::make_personality(RADIO_SYSTEM, band, 2, 8);
  const double f = band_info(band)->base_mhz + 12.0125;  // a 6.25 kHz channel off 800 MHz
  Channel ch{.tx_mhz = f, .rx_mhz = f, .tx_tone = fixture::digital(23),
             .rx_tone = fixture::tone_hz(100.0), .cct = 60, .name = "FIRE",
             .tx_flags = TX_TONE_TNE | TX_TONE_QXSTAR | TX_TONE_SCN,
             .rx_flags = RX_TONE_LIT | RX_TONE_OS | RX_TONE_P47 | RX_TONE_STE,
             .slot_flags = SLOT_ST | SLOT_TXL};
  fixture::set_mode_channels(r, 1, {ch, ch, ch, ch, ch, ch, ch});
  return r;
}

struct CodeCase {
  int band;
  int channel;
  int tx_code, rx_code;
};

TEST(SetUpCalibrationChannels, CodesAtTheEdgesOfTheBands) {
  const CodeCase cases[] = {
      {0, 1, 2006, 2006}, {0, 2, 4406, 4406}, {0, 3, 6796, 6796},
      {1, 1, 2007, 2007}, {1, 2, 4407, 4407}, {1, 3, 6795, 6795},
      {BAND_800, 1, 3, 3603}, {BAND_800, 3, 1518, 5119}, {BAND_800, 4, 3603, 3603},
  };
  for (const CodeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "band " << c.band << " channel " << c.channel);
    PersonalityRecord r = busy_record(c.band);
    CalibrationBackup backup;
    set_up_calibration_channels(r, {Layout::scan_system, c.band, 5}, backup);
    const ChannelSlot& s = mode_slot(r, 1, c.channel);
    EXPECT_EQ(s.tx_code, c.tx_code);
    EXPECT_EQ(s.rx_code, c.rx_code);
    // 5 kHz on the VHF bands (both step bits clear), 12.5 kHz with both set on 800 MHz.
    EXPECT_EQ(s.slot_flags & (SLOT_TX_6K25 | SLOT_RX_6K25),
              c.band == BAND_800 ? SLOT_TX_6K25 | SLOT_RX_6K25 : 0);
    // The codes give back the calibration point.
    const CalibrationPoint p = calibration_points(c.band).channels[static_cast<std::size_t>(c.channel - 1)];
    EXPECT_NEAR(frequency_mhz(s.tx_code, c.band, (s.slot_flags & SLOT_TX_6K25) != 0), p.tx_mhz, 1e-9);
  }
}

TEST(SetUpCalibrationChannels, OnlyTheListedFieldsAreReplacedAndKept) {
  for (const int band : {0, 5, BAND_800}) {
    SCOPED_TRACE(band);
    PersonalityRecord r = busy_record(band);
    const PersonalityRecord before = r;
    CalibrationBackup backup;
    set_up_calibration_channels(r, {Layout::scan_system, band, 5}, backup);
    const int n = band == BAND_800 ? 6 : 3;
    ASSERT_EQ(backup.count, n);
    for (int i = 1; i <= 7; ++i) {
      const ChannelSlot& s = mode_slot(r, 1, i);
      const ChannelSlot& was = mode_slot(before, 1, i);
      if (i > n) {
        EXPECT_EQ(std::memcmp(&s, &was, sizeof s), 0) << "channel " << i << " not touched";
        continue;
      }
      EXPECT_EQ(std::string(s.name), "CAL 0" + std::to_string(i) + "  ");
      EXPECT_EQ(s.tx_tone & TONE_VALUE_MASK, 0);
      EXPECT_EQ(s.rx_tone & TONE_VALUE_MASK, 0);
      EXPECT_EQ(s.slot_flags & 0xF0, 0) << "no squelch tones";
      EXPECT_NE(s.tx_tone & TX_TONE_HI, 0) << "high power";
      // Flags the set-up does not own stay as they were.
      EXPECT_EQ(s.tx_tone & (TX_TONE_TNE | TX_TONE_QXSTAR | TX_TONE_SCN),
                was.tx_tone & (TX_TONE_TNE | TX_TONE_QXSTAR | TX_TONE_SCN));
      EXPECT_EQ(s.rx_tone & 0xF000, was.rx_tone & 0xF000);
      EXPECT_EQ(s.slot_flags & (SLOT_ST | SLOT_TXL), was.slot_flags & (SLOT_ST | SLOT_TXL));
      EXPECT_EQ(s.cct, was.cct);
      // The backup holds the channel as it was; putting it back gives the old slot.
      ChannelSlot back = s;
      restore_replaced_fields(back, backup.slots[static_cast<std::size_t>(i - 1)]);
      EXPECT_EQ(std::memcmp(&back, &was, sizeof back), 0) << "channel " << i;
    }
  }
}

TEST(SetUpCalibrationChannels, SixPointTwoFiveKilohertzWhenTheStepDoesNotDivide) {
  // 150.03 MHz lies on the 5 kHz raster, so band H uses it; a point off it would not.
  EXPECT_TRUE(whole_multiple(150.03, 0.005));
  EXPECT_FALSE(whole_multiple(150.03125, 0.005));
}

// An image with a header for the layout and the record's channels encoded, and a tracking
// block; the record is then decoded back as a readout would.
struct Radio {
  RadioImage image;
  PersonalityRecord record{};       // as a readout decodes it
  PersonalityRecord personality{};  // what the radio was programmed from
  CalibrationRadio radio;
};

std::array<std::uint8_t, 32> tracking_of(std::uint8_t seed) {
  std::array<std::uint8_t, 32> t{};
  for (std::size_t i = 0; i < 31; ++i) t[i] = static_cast<std::uint8_t>(seed + 3 * i);
  for (std::size_t i = 10; i <= 14; ++i) t[i] &= 0x1F;
  for (std::size_t i = 26; i <= 30; ++i) t[i] &= 0x1F;
  t[31] = block_checksum(std::span<const std::uint8_t>(t.data(), 31));
  return t;
}

void set_tracking(RadioImage& image, const std::array<std::uint8_t, 32>& t) {
  std::memcpy(image.bytes.data() + image_map::tracking.offset, t.data(), t.size());
}

void decode_all(Radio& r) {
  PersonalityRecord decoded{};
  decoded.band = r.record.band;
  const int per_mode = r.image[ss_hdr::channels_per_mode.offset];
  const int modes = r.radio.layout == Layout::standard ? 1 : (r.image[ss_hdr::mode_count.offset] & 0x0F);
  for (int m = 1; m <= modes; ++m)
    for (int j = 1; j <= per_mode; ++j) {
      const std::size_t at = channel_block_offset(r.radio.layout, m, j, per_mode);
      const ConstBlock block(r.image.bytes.data() + at, BLOCK_SIZE);
      ChannelSlot& slot = r.radio.layout == Layout::standard ? decoded.channels[j - 1]
                                                             : mode_slot(decoded, m, j);
      decode_channel_name(block, slot.name);
      decode_channel_block(block, r.radio.layout, decoded, m, j);
    }
  r.personality = r.record;
  r.record = decoded;
}

Radio scan_radio(int band, std::initializer_list<Channel> mode1) {
  Radio r;
  r.radio = {Layout::scan_system, band, 5};
  r.record = fixture::make_personality(RADIO_SYSTEM, band, 2, 4);
  fixture::set_mode_channels(r.record, 1, mode1);
  fixture::set_mode_channels(r.record, 2, mode1);
  std::memcpy(r.image.bytes.data(), IMAGE_MARK, 3);
  r.image[hdr::band_letter.offset] = static_cast<std::uint8_t>(band_info(band)->letter);
  r.image[11] = 3;     // power-up channel
  r.image[12] = 0x52;  // power-up mode 2 with a flag above it
  r.image[ss_hdr::channels_per_mode.offset] = 4;
  r.image[ss_hdr::mode_count.offset] = 2;
  set_tracking(r.image, tracking_of(40));
  encode_channels_scan_system(r.image, r.record, 5);
  decode_all(r);
  return r;
}

Radio standard_radio(int band, std::initializer_list<Channel> list) {
  Radio r;
  r.radio = {Layout::standard, band, 7};
  r.record = fixture::make_personality(RADIO_STANDARD, band, 1, 0);
  fixture::set_standard_channels(r.record, list);
  std::memcpy(r.image.bytes.data(), IMAGE_MARK, 3);
  r.image[hdr::band_letter.offset] = static_cast<std::uint8_t>(band_info(band)->letter);
  r.image[12] = 4;  // power-up channel
  set_tracking(r.image, tracking_of(40));
  encode_channels_standard(r.image, r.record, 7);
  set_block_checksum(r.image.block(0));
  decode_all(r);
  return r;
}

// A cct value that is no multiple of 30: the readout cannot give it back.
const Channel VHF_A{.tx_mhz = 151.0, .rx_mhz = 151.0, .tx_tone = fixture::tone_hz(100.0),
                    .rx_tone = fixture::tone_hz(100.0), .cct = 110, .name = "DISPATCH"};
const Channel VHF_B{.tx_mhz = 155.5, .rx_mhz = 154.25, .tx_tone = fixture::digital(23),
                    .name = "FIRE 2", .tx_flags = TX_TONE_HI};
const Channel RX_ONLY{.rx_mhz = 152.0, .name = "WX"};

TEST(CalibrationImage, StandardHeaderChecksumIsRewrittenAndPutBack) {
  Radio r = standard_radio(0, {VHF_A, VHF_B, VHF_A, VHF_B});
  CalibrationBackup backup;
  backup.as_read = r.image;
  set_up_calibration_channels(r.record, r.radio, backup);
  prepare_calibration_image(r.image, r.record, r.radio, backup);
  EXPECT_EQ(r.image[12], 1);
  EXPECT_TRUE(block_checksum_ok(r.image.block(0)));
  EXPECT_NE(r.image[31], backup.as_read[31]);

  prepare_restored_image(r.image, r.record, r.radio, backup, true);
  EXPECT_EQ(r.image[12], 4);
  EXPECT_EQ(r.image[31], backup.as_read[31]);
  EXPECT_EQ(std::memcmp(r.image.bytes.data(), backup.as_read.bytes.data(), BLOCK_SIZE), 0);
}

TEST(CalibrationImage, StandardRadioWithFewerChannelsKeepsAValidHeader) {
  // One channel: the calibration adds two, so the count in the header changes with them.
  Radio r = standard_radio(0, {VHF_A});
  ASSERT_EQ(r.image[std_hdr::channel_count.offset], 1);
  CalibrationBackup backup;
  backup.as_read = r.image;
  set_up_calibration_channels(r.record, r.radio, backup);
  prepare_calibration_image(r.image, r.record, r.radio, backup);
  EXPECT_EQ(r.image[std_hdr::channel_count.offset], 3);
  EXPECT_TRUE(block_checksum_ok(r.image.block(0)));
  prepare_restored_image(r.image, r.record, r.radio, backup, true);
  EXPECT_EQ(r.image[std_hdr::channel_count.offset], 1);
  EXPECT_TRUE(block_checksum_ok(r.image.block(0)));
  EXPECT_EQ(first_difference(r.image, backup.as_read), "none") << "the tracking did not change";
}

TEST(CalibrationImage, ScanSystemPowerUpIsModeOneChannelOneAndComesBack) {
  Radio r = scan_radio(0, {VHF_A, VHF_B, VHF_A, VHF_B});
  CalibrationBackup backup;
  backup.as_read = r.image;
  set_up_calibration_channels(r.record, r.radio, backup);
  prepare_calibration_image(r.image, r.record, r.radio, backup);
  EXPECT_EQ(r.image[11], 1);
  EXPECT_EQ(r.image[12], 0x51) << "only the mode bits change";
  // Every calibration channel is in the image with its name and checksum.
  for (int i = 1; i <= 3; ++i) {
    const ConstBlock b = r.image.block(static_cast<std::size_t>(i));
    char name[10];
    decode_channel_name(b, name);
    EXPECT_EQ(std::string(name), std::string("CAL 0") + char('0' + i) + "  ");
    EXPECT_TRUE(block_checksum_ok(b));
  }
  prepare_restored_image(r.image, r.record, r.radio, backup, true);
  EXPECT_EQ(first_difference(r.image, backup.as_read), "none");
}

TEST(CalibrationImage, RestoreBringsBackWhatTheEncoderLeavesAlone) {
  // Channel 1 never transmits: its transmit word is not written by the encoder, so only the
  // block as read can put it back.
  Radio r = scan_radio(0, {RX_ONLY, VHF_B, VHF_A, VHF_B});
  const ConstBlock read1 = r.image.block(1);
  ASSERT_EQ(read1[15] | read1[16] | read1[17] | read1[18], 0);
  CalibrationBackup backup;
  backup.as_read = r.image;
  set_up_calibration_channels(r.record, r.radio, backup);
  prepare_calibration_image(r.image, r.record, r.radio, backup);
  ASSERT_NE(r.image.block(1)[17], 0) << "the calibration channel transmits";

  // New tracking data, as accepted levels during calibration would leave it.
  set_tracking(r.image, tracking_of(90));
  prepare_restored_image(r.image, r.record, r.radio, backup, true);
  const ConstBlock now1 = r.image.block(1);
  for (std::size_t b = 15; b <= 18; ++b) EXPECT_EQ(now1[b], read1[b]) << "byte " << b;
  EXPECT_EQ(now1[24], read1[24]) << "no power level on a channel that never transmits";
  EXPECT_TRUE(block_checksum_ok(now1));
}

TEST(CalibrationImage, RestoredChannelsTakeTheirLevelsFromTheNewTracking) {
  for (const bool standard : {false, true}) {
    SCOPED_TRACE(standard ? "standard" : "scan/system");
    Radio r = standard ? standard_radio(0, {VHF_A, VHF_B, RX_ONLY, VHF_A, VHF_B})
                       : scan_radio(0, {VHF_A, VHF_B, RX_ONLY, VHF_A});
    const Radio original = r;
    CalibrationBackup backup;
    backup.as_read = r.image;
    set_up_calibration_channels(r.record, r.radio, backup);
    prepare_calibration_image(r.image, r.record, r.radio, backup);
    const auto calibrated = tracking_of(90);
    set_tracking(r.image, calibrated);
    prepare_restored_image(r.image, r.record, r.radio, backup, true);

    // What the encoder makes of the original channels with the new tracking block. The
    // encoder scales the modulation bits of a channel without transmit frequency again on
    // every encoding; such a channel never transmits, so they are left out of the match.
    RadioImage want = original.image;
    set_tracking(want, calibrated);
    encode_all_channels(want, original.personality, original.radio);
    for (std::size_t k = 1; k <= 48; ++k) {
      const ConstBlock b = want.block(k);
      if ((b[15] | b[16] | b[17] | b[18]) != 0) continue;
      for (RadioImage* image : {&r.image, &want}) {
        image->block(k)[25] &= 0xE0;
        set_block_checksum(image->block(k));
      }
    }
    EXPECT_EQ(first_difference(r.image, want), "none");
    // and the levels did move with the tracking data
    EXPECT_NE(r.image.block(1)[22], original.image.block(1)[22]);
  }
}

TEST(CalibrationRefusal, ModeOneMustHoldTheCalibrationChannels) {
  RadioImage image;
  image[ss_hdr::channels_per_mode.offset] = 2;
  image[ss_hdr::mode_count.offset] = 3;
  const auto refused = calibration_refusal(image, {Layout::scan_system, 0, 5});
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(*refused, "Mode 1 needs at least 3 channels for calibration.");
  image[ss_hdr::channels_per_mode.offset] = 3;
  EXPECT_FALSE(calibration_refusal(image, {Layout::scan_system, 0, 5}).has_value());
  EXPECT_TRUE(calibration_refusal(image, {Layout::scan_system, BAND_800, 5}).has_value());
  image[ss_hdr::mode_count.offset] = 0;
  EXPECT_TRUE(calibration_refusal(image, {Layout::scan_system, 0, 5}).has_value());
  // A Standard radio grows its list; it needs no room.
  EXPECT_FALSE(calibration_refusal(RadioImage{}, {Layout::standard, BAND_800, 7}).has_value());
  EXPECT_TRUE(calibration_refusal(RadioImage{}, {Layout::standard, 11, 7}).has_value());
}

}  // namespace
