#include "image/tone_encoder.h"

#include <gtest/gtest.h>

#include "image/tables.h"

namespace {

ChannelSlot slot_with(ToneType tx, int tx_value, ToneType rx, int rx_value, int cct = 0) {
  ChannelSlot s{};
  s.tx_tone = static_cast<std::uint16_t>(tx_value);
  s.rx_tone = static_cast<std::uint16_t>(rx_value);
  s.slot_flags = static_cast<std::uint8_t>((static_cast<unsigned>(tx) << 4) |
                                           (static_cast<unsigned>(rx) << 6));
  s.cct = static_cast<std::uint8_t>(cct);
  return s;
}

}  // namespace

TEST(ToneFrequency, TransmitExamplesInBothLayouts) {
  const struct {
    Layout layout;
    int value;
    std::uint8_t m, second;
    bool above;        // Standard: direction bit, byte 28 bit 6
    std::uint8_t err;  // Standard: low nibble of byte 30
  } cases[] = {
      {Layout::standard, 1000, 135, 3 + 8, true, 2},
      {Layout::standard, 885, 0, 3 + 40, false, 0},
      {Layout::scan_system, 1000, 139, 0x23, false, 0},
  };
  for (const auto& c : cases) {
    RadioImage image;
    const Block b = image.block(1);
    encode_tx_tone(b, slot_with(ToneType::frequency, c.value, ToneType::none, 0), c.layout);
    if (c.m != 0) {
      EXPECT_EQ(b[19], c.m) << c.value;
    }
    EXPECT_EQ(b[20], c.second) << c.value;
    EXPECT_EQ(b[21], 0);
    if (c.layout == Layout::standard && c.value == 1000) {
      EXPECT_EQ(b[28] & 0x40, 0x40);
      EXPECT_EQ(b[30] & 0x0F, c.err);
    }
  }
  const ToneDivider std100 = tone_divider(100.0, Layout::standard);
  EXPECT_NEAR(std100.generated_hz, 100.234, 0.001);
  EXPECT_EQ(std100.error, 2);
  const ToneDivider scan100 = tone_divider(100.0, Layout::scan_system);
  EXPECT_EQ(scan100.m, 139);
  EXPECT_NEAR(scan100.generated_hz, 100.232, 0.002);
  EXPECT_EQ(scan100.error, 2);
}

// The Standard layout rounds its divider to the nearest (adds 0.5 before truncating) and
// rounds the error too; the Scan/System layout truncates both. Worked by hand:
//   m = trunc((3579545 / (t x 32) - h) / g + 0.5), h, g = 36, 8 up to 106 Hz, else 40, 4
//   generated = 3579545 / ((g x m + h) x 32), error = trunc(|generated - t| x 10 + 0.5)
TEST(ToneFrequency, StandardDividerAndErrorRoundToTheNearest) {
  const struct {
    double hz;
    std::int64_t m;
    int prescale;
    double generated;
    std::int64_t error;
  } cases[] = {
      // (3579545 / 2300.8 - 36) / 8 = 189.97: 190, not 189; 3579545 / 49792 = 71.890
      {71.9, 190, 3, 71.890, 0},
      // (3579545 / 2144 - 36) / 8 = 204.20: 204; 3579545 / 53376 = 67.0628, error 0.628 -> 1
      {67.0, 204, 3, 67.0628, 1},
      // (3579545 / 5372.8 - 40) / 4 = 156.56: 157; 3579545 / 21376 = 167.4563, 4.437 -> 4
      {167.9, 157, 2, 167.4563, 4},
  };
  for (const auto& c : cases) {
    const ToneDivider d = tone_divider(c.hz, Layout::standard);
    EXPECT_EQ(d.m, c.m) << c.hz;
    EXPECT_EQ(d.prescale, c.prescale) << c.hz;
    EXPECT_NEAR(d.generated_hz, c.generated, 0.0005) << c.hz;
    EXPECT_EQ(d.error, c.error) << c.hz;
  }
  // The same 71.9 Hz in the Scan/System layout truncates:
  // 3579545 / (71.9 x 8 x 32) - 0.5 = 194.00 - 0.5 = 193.97 -> 193.
  EXPECT_EQ(tone_divider(71.9, Layout::scan_system).m, 193);
}

TEST(ToneFrequency, ReceiveSideUsesItsOwnBits) {
  RadioImage image;
  Block b = image.block(1);
  encode_rx_tone(b, slot_with(ToneType::none, 0, ToneType::frequency, 670), 2,
                 Layout::scan_system);
  EXPECT_EQ(b[12], 208);
  EXPECT_EQ(b[13], 0x23);  // prescale 3, bit 5: 90 Hz or below, error 0
  EXPECT_EQ(b[14], 0);

  // Error 11 (0b1011) spreads over bits 3-4 and 6-7 of the receive second byte: find a tone
  // whose error has bits in both halves and check the arrangement against the divider.
  for (int value = 1500; value < 2540; ++value) {
    const ToneDivider d = tone_divider(value / 10.0, Layout::scan_system);
    if (d.error < 4 || d.error > 15) continue;
    encode_rx_tone(b, slot_with(ToneType::none, 0, ToneType::frequency, value), 2,
                   Layout::scan_system);
    const auto e = static_cast<unsigned>(d.error);
    EXPECT_EQ(b[13], static_cast<std::uint8_t>(2u | ((e & 3u) << 3) | ((e >> 2) << 6))) << value;
    break;
  }

  // Standard layout: direction bit 7 of byte 28, error in the high nibble of byte 30; the
  // transmit nibble and bit stay as they were.
  b[28] = 0x40;
  b[30] = 0x05;
  encode_rx_tone(b, slot_with(ToneType::none, 0, ToneType::frequency, 1000), 2,
                 Layout::standard);
  EXPECT_EQ(b[28], 0xC0);
  EXPECT_EQ(b[30], 0x25);
}

TEST(DigitalCode, ReceiveCodeGoesOutInvertedOnTheVhfBands) {
  const std::uint32_t w47 = word_for_code(47, false);
  const struct {
    int band;
    std::uint32_t rx_word;
  } cases[] = {{0, w47}, {1, w47}, {2, 0x640E37}, {10, 0x640E37}};
  for (const auto& c : cases) {
    for (const ToneType type : {ToneType::digital, ToneType::inverted, ToneType::none}) {
      RadioImage image;
      const Block b = image.block(1);
      const ChannelSlot s = slot_with(ToneType::digital, 23, type, 23);
      encode_tx_tone(b, s, Layout::scan_system);
      encode_rx_tone(b, s, c.band, Layout::scan_system);
      EXPECT_EQ((b[12] << 16) | (b[13] << 8) | b[14], static_cast<int>(c.rx_word)) << c.band;
      // The transmit code is never inverted, and type 3 sends the plain word too.
      EXPECT_EQ(b[19], 0x64);
      EXPECT_EQ(b[20], 0x0E);
      EXPECT_EQ(b[21], 0x37);
    }
  }
  // A code without a row gives three zero bytes.
  RadioImage image;
  const Block b = image.block(1);
  b[19] = b[20] = b[21] = 0x55;
  encode_tx_tone(b, slot_with(ToneType::digital, 553, ToneType::none, 0), Layout::standard);
  EXPECT_EQ(b[19] | b[20] | b[21], 0);
}

TEST(NoTone, ScanSystemKeepsTheUpperBitsOfTheSecondByte) {
  RadioImage image;
  const Block b = image.block(1);
  for (const std::size_t at : {std::size_t{12}, std::size_t{19}}) {
    b[at] = b[at + 1] = b[at + 2] = 0xFF;
  }
  // Receive type 2 with value 0 counts as no tone.
  const ChannelSlot s = slot_with(ToneType::none, 0, ToneType::frequency, 0);
  encode_tx_tone(b, s, Layout::scan_system);
  encode_rx_tone(b, s, 0, Layout::scan_system);
  EXPECT_EQ(b[12], 0);
  EXPECT_EQ(b[13], 0xF8);
  EXPECT_EQ(b[14], 0);
  EXPECT_EQ(b[19], 0);
  EXPECT_EQ(b[20], 0xF8);
  EXPECT_EQ(b[21], 0);
  encode_tx_tone(b, s, Layout::standard);
  EXPECT_EQ(b[20], 0);
}

TEST(ToneLevel, FollowsTheTransmitSide) {
  const struct {
    ToneType type;
    int value;
    int cct;
    std::uint8_t level;
  } cases[] = {
      {ToneType::frequency, 1000, 128, 100}, {ToneType::none, 0, 128, 67},
      {ToneType::digital, 23, 128, 135},     {ToneType::inverted, 23, 128, 135},
      {ToneType::none, 0, 0, 0},             {ToneType::digital, 23, 255, 12},  // 268 wraps
  };
  for (const auto& c : cases) {
    RadioImage image;
    encode_tx_tone(image.block(1), slot_with(c.type, c.value, ToneType::none, 0, c.cct),
                   Layout::standard);
    EXPECT_EQ(image[32 + 26], c.level) << c.value << " cct " << c.cct;
  }
}

TEST(RxSideTone, NonZeroValueOfAnyNonFrequencyTypeIsADigitalCode) {
  EXPECT_EQ(rx_side_tone(slot_with(ToneType::none, 0, ToneType::none, 23)), SideTone::digital);
  EXPECT_EQ(rx_side_tone(slot_with(ToneType::none, 0, ToneType::inverted, 23)), SideTone::digital);
  EXPECT_EQ(rx_side_tone(slot_with(ToneType::none, 0, ToneType::frequency, 885)),
            SideTone::frequency);
  EXPECT_EQ(rx_side_tone(slot_with(ToneType::none, 0, ToneType::digital, 0)), SideTone::none);
  EXPECT_EQ(tx_side_tone(slot_with(ToneType::frequency, 0, ToneType::none, 0)),
            SideTone::frequency);
}
