#include "image/builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "image/channel_encoder.h"
#include "tools/personality_fixture/personality_fixture.h"

namespace {

using fixture::Channel;

std::tm date(int year, int month, int day) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  return t;
}

// The image as the radio leaves it before building: header bytes 0-9, the mode-1 flags
// byte and a calibrated tracking block; everything else zero, or `fill` to see which
// bytes the builder writes.
RadioImage prepared(std::uint8_t fill = 0) {
  RadioImage image;
  image.bytes.fill(fill);
  const std::uint8_t head[10] = {0x47, 0x32, 0x20, 'T', 0x02, 0x11, 0x22, 0x33, 0, 0};
  std::memcpy(image.bytes.data(), head, sizeof head);
  image[1571] = 0x01;
  for (std::size_t i = 0; i < 31; ++i) image[2016 + i] = static_cast<std::uint8_t>(30 + i);
  image[2047] = 0;
  return image;
}

struct Built {
  RadioImage image;
  std::vector<std::string> messages;
};

Built build(const PersonalityRecord& rec, const char* id, std::uint8_t fill = 0,
            std::tm when = date(1991, 7, 3)) {
  Built b{prepared(fill), {}};
  build_image(rec, b.image, id, when, [&](const char* m) { b.messages.emplace_back(m); });
  return b;
}

PersonalityRecord standard_ten() {
  PersonalityRecord r = fixture::make_personality(RADIO_STANDARD, 5, 1, 10);
  std::vector<Channel> list;
  for (int i = 0; i < 10; ++i) {
    list.push_back({.tx_mhz = 450.0 + i * 0.025, .rx_mhz = 455.0 + i * 0.025,
                    .tx_tone = fixture::tone_hz(100.0), .cct = 60, .name = "CH"});
  }
  fixture::set_standard_channels(r, list);
  r.home_channels[0] = 2;
  return r;
}

PersonalityRecord scan_system(std::uint8_t type, int modes, int per_mode) {
  PersonalityRecord r = fixture::make_personality(type, 2, modes, per_mode);
  for (int m = 1; m <= modes; ++m) {
    std::vector<Channel> list;
    for (int j = 0; j < per_mode; ++j) {
      list.push_back({.tx_mhz = 410.0 + m + j * 0.0125, .rx_mhz = 410.0 + m + j * 0.0125,
                      .rx_tone = fixture::digital(23), .name = "M"});
    }
    fixture::set_mode_channels(r, m, list);
  }
  r.dtmf_flags = DTMF_ENABLED;
  r.dtmf_mode_mask = 0xFF;
  return r;
}

bool sums_to_zero(const RadioImage& image, std::size_t block) {
  unsigned sum = 0;
  for (std::size_t i = 0; i < BLOCK_SIZE; ++i) sum += image[block * BLOCK_SIZE + i];
  return sum % 256 == 0;
}

}  // namespace

TEST(DateDigits, TwoDigitsOfMonthDayAndYear) {
  const struct {
    std::tm when;
    std::uint8_t bytes[3];
  } cases[] = {
      {date(1991, 7, 3), {0x70, 0x30, 0x19}},
      {date(1989, 12, 25), {0x21, 0x52, 0x98}},
      {date(2024, 12, 31), {0x21, 0x13, 0x42}},  // year 124 keeps 24
      {date(2000, 1, 1), {0x10, 0x10, 0x00}},
      {date(2005, 10, 9), {0x01, 0x90, 0x50}},
  };
  for (const auto& c : cases) {
    RadioImage image;
    write_date_digits(image, c.when);
    EXPECT_EQ(image[8], c.bytes[0]) << c.when.tm_year;
    EXPECT_EQ(image[9], c.bytes[1]) << c.when.tm_year;
    EXPECT_EQ(image[10], c.bytes[2]) << c.when.tm_year;
    EXPECT_EQ(image[11], 0);
  }
}

TEST(BuildImage, StandardPersonalityOnAStandardRadio) {
  const Built b = build(standard_ten(), "7");
  const RadioImage& im = b.image;
  EXPECT_EQ(im[3], 'T');
  EXPECT_EQ(im[4], 0x02);  // the radio's own
  EXPECT_EQ(im[5], 0x11);
  EXPECT_EQ(im[13], 10);
  EXPECT_EQ(im[11], 2);
  EXPECT_EQ(im[12], 2);     // no power-up channel: the home channel
  EXPECT_EQ(im[14], 7);     // no power-up volume: 7
  EXPECT_EQ(im[16], 0xA3);
  EXPECT_EQ(im[18], 0x40);
  const std::uint8_t fixed[6] = {0x56, 0x5E, 0x68, 0x72, 0x7D, 0x89};
  EXPECT_EQ(0, std::memcmp(&im[19], fixed, 6));
  for (std::size_t k = 0; k <= 10; ++k) EXPECT_TRUE(sums_to_zero(im, k)) << k;
  EXPECT_TRUE(sums_to_zero(im, 63));
  const RadioImage before = prepared();
  for (std::size_t i = 11 * 32; i < 2016; ++i) ASSERT_EQ(im[i], before[i]) << i;
  EXPECT_TRUE(b.messages.empty());
  for (std::size_t i = 0; i < 31; ++i) EXPECT_EQ(im[2016 + i], 30 + i);
}

TEST(BuildImage, StandardPersonalityOnARadioOfCode5) {
  const Built b = build(standard_ten(), "5", 0x5A);
  const RadioImage& im = b.image;
  EXPECT_EQ(im[4], 3);
  EXPECT_EQ(im[14] & 0x0F, 1);
  EXPECT_EQ(im[14] & 0x90, 0x90);
  EXPECT_EQ(im[12] & 0xEF, 0x21);
  EXPECT_EQ(im[24], 10);
  EXPECT_EQ(im[27], 0);
  EXPECT_EQ(im[28], 0);
  EXPECT_EQ(im[29], 1);
  EXPECT_EQ(im[30], 1);
  for (std::size_t i = 1568; i < 2016; ++i) ASSERT_EQ(im[i], 0) << i;
  EXPECT_TRUE(sums_to_zero(im, 63));
}

TEST(BuildImage, ScanPersonality) {
  PersonalityRecord r = scan_system(RADIO_SCAN, 4, 12);
  r.power_up_volume = 0;
  const Built b = build(r, "3");
  const RadioImage& im = b.image;
  EXPECT_EQ(im[30], 1);
  EXPECT_EQ(im[15] & 0x1F, 20);
  EXPECT_EQ(im[13], 12);
  EXPECT_EQ(im[14] & 0x0F, 4);
  EXPECT_EQ(im[17], 0xA3);
  EXPECT_EQ(im[19] & 0xC0, 0x40);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(im[1568 + 4 * i + 3] & 1, 1) << i;
  for (std::size_t k = 1; k <= 48; ++k) EXPECT_TRUE(sums_to_zero(im, k)) << k;
  EXPECT_TRUE(sums_to_zero(im, 63));
  // Mode 2 channel 1 is block 13: 412.0 MHz.
  const SynthWord w = unpack_synth_word(std::span<const std::uint8_t, 4>(&im[13 * 32 + 15], 4));
  EXPECT_EQ((128 * w.n + w.a) * 0.005, 412.0);
}

TEST(BuildImage, SystemPersonalityModeTable) {
  PersonalityRecord r = scan_system(RADIO_SYSTEM, 3, 4);
  for (int i = 0; i < 8; ++i) {
    r.home_channels[i] = static_cast<std::uint8_t>(i + 1);
    r.p1_channels[i] = 2;
    r.p2_channels[i] = 3;
  }
  r.qx_format = 0x02;              // mode 2 uses the QX format
  r.p47_decode_group_mask = 0x04;  // mode 3 decodes group 2
  r.p47_group2_tones[1] = 10000;   // tone B of group 2 is 1000.0 Hz
  r.dtmf_mode_mask = 0x01;         // DTMF in mode 1 only
  r.scan_flags = SCAN_FIXED_LIST;
  const Built b = build(r, "3", 0x5A);
  const RadioImage& im = b.image;
  const std::uint8_t modes[8][4] = {
      // bits 6-7 are not written and keep the pattern's 0x40; mode 1 has the radio's 0x01
      {1, 2, 3, 0x0C},     {2, 6, 7, 0x40 | 0x18},
      {3, 10, 11, 0x40 | 0x3E},   {1, 0x5A, 0x5A, 0x5A},
      {1, 0x5A, 0x5A, 0x5A},              {1, 0x5A, 0x5A, 0x5A},
      {1, 0x5A, 0x5A, 0x5A},              {1, 0x5A, 0x5A, 0x5A},
  };
  for (std::size_t i = 0; i < 8; ++i) {
    for (std::size_t k = 0; k < 4; ++k) {
      EXPECT_EQ(im[1568 + 4 * i + k], modes[i][k]) << "mode " << i + 1 << " byte " << k;
    }
  }
  EXPECT_EQ(im[19] & 0x04, 0x04);  // a System radio with several modes
  EXPECT_EQ(im[30], 0);            // one home channel per mode
}

TEST(BuildImage, ModeTableWithDtmfOffAndFewerModes) {
  PersonalityRecord r = scan_system(RADIO_SYSTEM, 3, 4);
  r.dtmf_flags = 0;
  const Built b = build(r, "3", 0x00);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(b.image[1568 + 4 * i + 3] & 0x10, 0x10) << i;
  for (std::size_t i = 3; i < 8; ++i) {
    EXPECT_EQ(b.image[1568 + 4 * i], 1) << i;
    EXPECT_EQ(b.image[1568 + 4 * i + 1], 0) << i;
    EXPECT_EQ(b.image[1568 + 4 * i + 2], 0) << i;
    EXPECT_EQ(b.image[1568 + 4 * i + 3], 0x10) << i;
  }
}

TEST(BuildImage, PrioritySelectedChannel) {
  PersonalityRecord r = scan_system(RADIO_SYSTEM, 2, 4);
  r.scan_flags = SCAN_ENABLED | SCAN_P1_SELECTED;
  r.power_up_mode = 2;
  r.p1_channels[1] = 3;
  r.p2_channels[1] = 4;
  const Built b = build(r, "3");
  EXPECT_EQ(b.image[27], 0);
  EXPECT_EQ(b.image[28], 8);  // mode 2 channel 4 with 4 channels per mode
  EXPECT_EQ(b.image[25] & 0x0E, 0x0A);  // scan on, bit 2 clear, bit 3: P1 is the selected one
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(b.image[1568 + 4 * i + 1], 0) << i;
}

TEST(BuildImage, PriorityChannelsOfThePowerUpModeOrAcrossModes) {
  PersonalityRecord r = scan_system(RADIO_SYSTEM, 2, 4);
  r.p1_channels[0] = 2;
  r.p2_channels[0] = 3;
  r.scan_resume_delay = 0x0700;  // the byte in front of p1_channels must not be read
  // Power-up mode 0 takes the entries of mode 1.
  Built b = build(r, "3");
  EXPECT_EQ(b.image[27], 2);
  EXPECT_EQ(b.image[28], 3);
  // Scan across modes: entry 0 with the modes in record bytes 8197 and 8198.
  r.scan_flags = SCAN_ACROSS_MODES;
  reinterpret_cast<std::uint8_t*>(&r)[8197] = 2;
  reinterpret_cast<std::uint8_t*>(&r)[8198] = 1;
  b = build(r, "3");
  EXPECT_EQ(b.image[27], 6);
  EXPECT_EQ(b.image[28], 3);
  EXPECT_EQ(b.image[14] & 0x10, 0);
}

TEST(BuildImage, RadioCode1ShowsItsMessageOnceAndClearsBits3And6) {
  PersonalityRecord r = scan_system(RADIO_SCAN, 1, 4);
  r.scan_flags = SCAN_ENABLED | SCAN_WITH_TONES | SCAN_P1_SELECTED;
  const Built b = build(r, "1");
  ASSERT_EQ(b.messages.size(), 1u);
  EXPECT_EQ(b.messages[0], "Scan w/ ST & P1 = Selected Chan not supported for Grp 1");
  EXPECT_EQ(b.image[25] & 0x48, 0);
  const Built other = build(r, "3");
  EXPECT_TRUE(other.messages.empty());
  EXPECT_EQ(other.image[25] & 0x48, 0x48);
  // Without any scan options the message still comes.
  r.scan_flags = 0;
  EXPECT_EQ(build(r, "1").messages.size(), 1u);
}

TEST(BuildImage, RadioWideHeaderBits) {
  PersonalityRecord r = scan_system(RADIO_SYSTEM, 2, 4);
  r.radio_flags = RADIO_ONE_HOME | RADIO_BEEP | RADIO_POWER_UP_PROGRAMMED | RADIO_RAMP_AROUND;
  r.star_flags = STAR_EMERGENCY_ENABLED | STAR_EMERGENCY_HOME_KEY | STAR_EMERGENCY_LOCK |
                 STAR_EMERGENCY_PROGRAMMED;
  r.emergency_mode = 2;
  r.emergency_channel = 1;
  r.home_mode = 2;
  r.home_channels[0] = 3;
  r.power_up_channel = 2;
  r.power_up_mode = 2;
  r.dtmf_flags = DTMF_ENABLED | DTMF_AUDIBLE;
  r.p47_flags = P47_DISABLED_AFTER_PTT | P47_AND_SQUELCH;
  r.min_volume = 0xE5;  // bits 5-7 are not the radio's
  const Built b = build(r, "3", 0xFF);
  const RadioImage& im = b.image;
  EXPECT_EQ(im[11], 2);
  EXPECT_EQ(im[12], 0x92);  // mode 2, ramp-around, DTMF heard, P47 not kept, emergency key
  EXPECT_EQ(im[14], 0x72);  // 2 modes, scan stays in the mode; bits 5-6 not written
  EXPECT_EQ(im[16], 0xE5);
  EXPECT_EQ(im[19], 0x7F);  // bit 3 not written
  EXPECT_EQ(im[26], 7);
  EXPECT_EQ(im[29], 5);
  EXPECT_EQ(im[30], 2);
  EXPECT_EQ(im[31], 0xFF);  // not written: no checksum in this layout
  // The home key disabled on a radio of code 5 leaves every home channel 0.
  r.radio_flags |= RADIO_HOME_KEY_DISABLED;
  const Built c5 = build(r, "5");
  EXPECT_EQ(c5.image[26], 0);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(c5.image[1568 + 4 * i], 0) << i;
  EXPECT_EQ(c5.image[4], 2);
}

TEST(BuildImage, WritesNothingOutsideItsRegions) {
  // Fill the prepared image with a guard pattern: the regions each layout leaves to the
  // radio must keep it, and every checksummed block must sum to zero.
  const PersonalityRecord sys = scan_system(RADIO_SYSTEM, 4, 12);
  const Built b = build(sys, "3", 0xA5);
  for (const MapEntry& e : memory_map(Layout::scan_system)) {
    if (e.use != RegionUse::left_alone) continue;
    for (std::size_t i = e.region.offset; i < e.region.end(); ++i) ASSERT_EQ(b.image[i], 0xA5) << i;
  }
  for (std::size_t i = 5; i < 8; ++i) EXPECT_EQ(b.image[i], prepared()[i]);
  for (std::size_t k = 1; k <= 48; ++k) EXPECT_TRUE(sums_to_zero(b.image, k)) << k;
  EXPECT_TRUE(sums_to_zero(b.image, 63));

  const Built s = build(standard_ten(), "9", 0xA5);
  const RadioImage before = prepared(0xA5);
  for (std::size_t i = 11 * 32; i < 2016; ++i) ASSERT_EQ(s.image[i], before[i]) << i;
  for (std::size_t i = 25; i < 31; ++i) EXPECT_EQ(s.image[i], 0xA5) << i;
  for (std::size_t k = 0; k <= 10; ++k) EXPECT_TRUE(sums_to_zero(s.image, k)) << k;
}
