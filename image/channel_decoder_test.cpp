#include "image/channel_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/channel_encoder.h"
#include "image/tables.h"

namespace {

struct Block32 {
  std::array<std::uint8_t, 32> b{};
  ConstBlock view() const { return ConstBlock(b.data(), 32); }
  void word(std::size_t at, unsigned a, unsigned n, unsigned r) {
    pack_synth_word(std::span<std::uint8_t, 4>(b.data() + at, 4), a, n, r);
  }
};

struct Decoded {
  ChannelSlot slot{};
  std::uint8_t star = 0;
  std::uint8_t radio = 0;
};

Decoded decode(const Block32& blk, Layout layout, int band) {
  Decoded d;
  decode_channel_slot(blk.view(), layout, band, band_info(band)->base_mhz, d.slot, d.star, d.radio);
  return d;
}

}  // namespace

TEST(DecodeFrequency, CodesAndStepsFromTheSynthesizerWords) {
  const struct {
    int band;
    unsigned a, n, r;  // transmit word
    int tx_code;
    bool tx_6k25;
  } cases[] = {
      {1, 16, 228, 2640, 1201, false},  // 146.0 MHz, a whole multiple of 5 kHz
      {1, 65, 182, 2112, 962, true},    // 146.00625 MHz
      {1, 64, 182, 2112, 1201, false},  // 146.0 MHz on the 6.25 kHz raster reads as 5 kHz
      {10, 96, 503, 1056, 1, true},     // 806.0 MHz, the band origin
      {10, 112, 531, 1056, 3601, true}, // 851.0 MHz
  };
  for (const auto& c : cases) {
    Block32 blk;
    blk.word(15, c.a, c.n, c.r);
    blk.word(8, 88, 304, 2640);  // 195.0 MHz
    const Decoded d = decode(blk, Layout::scan_system, c.band);
    EXPECT_EQ(d.slot.tx_code, c.tx_code) << c.band << " " << c.n;
    EXPECT_EQ((d.slot.slot_flags & SLOT_TX_6K25) != 0, c.tx_6k25) << c.band << " " << c.n;
  }
  // Receive: 195.0 MHz on band 1 is 150.0 MHz after the IF offset of -45 MHz.
  Block32 blk;
  blk.word(8, 88, 304, 2640);
  EXPECT_EQ(decode(blk, Layout::standard, 1).slot.rx_code, 2001);
  // On band 10 every frequency takes the 12.5 kHz step and its bit, also on receive.
  blk.word(8, 95, 503, 1056);  // 805.9875 + 45.0125 = 851.0 MHz
  const Decoded d10 = decode(blk, Layout::scan_system, 10);
  EXPECT_EQ(d10.slot.rx_code, 3601);
  EXPECT_NE(d10.slot.slot_flags & SLOT_RX_6K25, 0);
}

TEST(DecodeFrequency, MissingWords) {
  Block32 blk;
  blk.word(8, 88, 304, 2640);
  blk.b[19] = 0x64;
  blk.b[20] = 0x0E;
  blk.b[21] = 0x37;
  blk.b[26] = 2;  // 2 x 128 / 135 = 1
  const Decoded no_tx = decode(blk, Layout::scan_system, 1);
  EXPECT_EQ(no_tx.slot.tx_code, 0);
  EXPECT_EQ(no_tx.slot.rx_code, 2001);
  EXPECT_EQ(no_tx.slot.tx_tone & TONE_VALUE_MASK, 23);  // decoded further
  EXPECT_NE(no_tx.slot.cct, 0);

  // Without a receive word the block ends there: tones, flags and cct stay 0.
  Block32 none = blk;
  none.word(15, 16, 228, 2640);
  std::memset(none.b.data() + 8, 0, 4);
  const Decoded no_rx = decode(none, Layout::scan_system, 1);
  EXPECT_EQ(no_rx.slot.rx_code, 0);
  EXPECT_EQ(no_rx.slot.tx_code, 1201);
  EXPECT_EQ(no_rx.slot.tx_tone, 0);
  EXPECT_EQ(no_rx.slot.rx_tone, 0);
  EXPECT_EQ(no_rx.slot.slot_flags & ~SLOT_TX_6K25, 0);
  EXPECT_EQ(no_rx.slot.cct, 0);
}

TEST(DecodeTone, DigitalCodes) {
  const struct {
    std::uint8_t bytes[3];
    int band;
    Layout layout;
    int tx_value, rx_value;
  } cases[] = {
      {{0x64, 0x0E, 0x37}, 2, Layout::scan_system, 23, 23},
      {{0x64, 0x0E, 0x37}, 0, Layout::scan_system, 23, 47},  // receive inverted on VHF
      {{0x64, 0x0E, 0x37}, 1, Layout::standard, 23, 47},
      {{0x28, 0x8E, 0xAD}, 2, Layout::scan_system, 212, 212},
      {{0x28, 0x8E, 0xAD}, 5, Layout::standard, 212, 212},
      {{0x00, 0x00, 0x01}, 5, Layout::standard, 0, 0},  // a word in no row
  };
  for (const auto& c : cases) {
    Block32 blk;
    blk.word(8, 0, 600, 2640);
    std::memcpy(&blk.b[12], c.bytes, 3);
    std::memcpy(&blk.b[19], c.bytes, 3);
    const Decoded d = decode(blk, c.layout, c.band);
    EXPECT_EQ(d.slot.tx_tone & TONE_VALUE_MASK, c.tx_value) << c.band;
    EXPECT_EQ(d.slot.rx_tone & TONE_VALUE_MASK, c.rx_value) << c.band;
    EXPECT_EQ(tx_tone_type(d.slot), ToneType::digital);
    EXPECT_EQ(rx_tone_type(d.slot), ToneType::digital);
  }
}

TEST(DecodeTone, FrequenciesAndNoTone) {
  const struct {
    Layout layout;
    std::uint8_t tx[3];
    std::uint8_t byte28, byte30;
    ToneType type;
    int value;
  } cases[] = {
      // Standard 100.0 Hz: m 135, prescale 3, generated 100.234 above by 0.2.
      {Layout::standard, {135, 11, 0}, 0x40, 0x02, ToneType::frequency, 1000},
      // Direction bit clear: the error is added.
      {Layout::standard, {135, 11, 0}, 0x00, 0x02, ToneType::frequency, 1004},
      {Layout::standard, {0, 0, 0}, 0, 0, ToneType::none, 0},
      // Scan/System 100.0 Hz: m 139, error 2 in the high nibble.
      {Layout::scan_system, {139, 0x23, 0}, 0, 0, ToneType::frequency, 1000},
      {Layout::scan_system, {0, 0xF8, 0}, 0, 0, ToneType::none, 0},
      // Prescale 2 in the second byte is a tone even with a first byte of 0: y = 0.
      {Layout::scan_system, {0, 0x02, 0}, 0, 0, ToneType::frequency,
       static_cast<int>(static_cast<long>(3579545.0 / (0.5 * 4 * 32) * 10) & 0xFFF)},
  };
  for (const auto& c : cases) {
    Block32 blk;
    blk.word(8, 0, 600, 2640);
    std::memcpy(&blk.b[19], c.tx, 3);
    blk.b[28] = c.byte28;
    blk.b[30] = c.byte30;
    const Decoded d = decode(blk, c.layout, 2);
    EXPECT_EQ(tx_tone_type(d.slot), c.type) << c.value;
    EXPECT_EQ(d.slot.tx_tone & TONE_VALUE_MASK, c.value);
  }
  // Receive error bits of the Scan/System layout: bits 3-4 and 6-7 of the second byte.
  Block32 blk;
  blk.word(8, 0, 600, 2640);
  blk.b[12] = 139;
  blk.b[13] = static_cast<std::uint8_t>(3 | (2u << 3) | (1u << 6) | 0x20);  // error 6
  const Decoded d = decode(blk, Layout::scan_system, 2);
  const double f = 3579545.0 / (139.5 * 8 * 32) - 0.6;
  EXPECT_EQ(d.slot.rx_tone & TONE_VALUE_MASK, static_cast<int>(f * 10));
}

TEST(DecodeCct, ClassesOfTheToneLevel) {
  const struct {
    std::uint8_t level;
    std::uint8_t tx[3];
    std::uint8_t cct;
  } cases[] = {
      {0, {0, 0, 0}, 0},    {1, {0, 0, 0}, 30},        // 128 / 67 = 1
      {16, {0, 0, 0}, 30},  {17, {0, 0, 0}, 60},       // n 30 and 32
      {78, {0, 0, 0}, 150}, {255, {0, 0, 0}, 150},     // n 487 keeps its low 8 bits: 231
      {100, {135, 11, 0}, 150},                        // 100.0 Hz: n = 127
      {135, {0x64, 0x0E, 0x37}, 150}, {60, {0x64, 0x0E, 0x37}, 60},
      // Each class boundary from both sides, digital transmit tone (reference 135):
      // n = trunc(level x 128 / 135); 32 -> 30.3, 33 -> 31.3, 64 -> 60.7, 65 -> 61.6,
      // 95 -> 90.07, 96 -> 91.0, 127 -> 120.4, 128 -> 121.4. A class takes n above its lower
      // boundary, so n = 90 is still class 90.
      {32, {0x64, 0x0E, 0x37}, 30}, {33, {0x64, 0x0E, 0x37}, 60},
      {64, {0x64, 0x0E, 0x37}, 60}, {65, {0x64, 0x0E, 0x37}, 90},
      {95, {0x64, 0x0E, 0x37}, 90}, {96, {0x64, 0x0E, 0x37}, 120},
      {127, {0x64, 0x0E, 0x37}, 120}, {128, {0x64, 0x0E, 0x37}, 150},
  };
  for (const auto& c : cases) {
    Block32 blk;
    blk.word(8, 0, 600, 2640);
    std::memcpy(&blk.b[19], c.tx, 3);
    blk.b[26] = c.level;
    blk.b[28] = 0x40;
    blk.b[30] = 0x02;
    EXPECT_EQ(decode(blk, Layout::standard, 2).slot.cct, c.cct) << int{c.level};
  }
}

TEST(DecodeOptions, FlagsOfBothLayouts) {
  Block32 blk;
  blk.word(8, 0, 600, 2640);
  blk.b[25] = 0x20;
  blk.b[27] = 0x84;  // Ste, Scn; Lit (bit 0 clear)
  blk.b[28] = 0xEC;  // ST, Qx*, option, Hi, Txl; Tne and Os (bits 0 and 4 clear)
  blk.b[29] = 0x80;
  const Decoded s = decode(blk, Layout::scan_system, 2);
  EXPECT_EQ(s.slot.tx_tone, TX_TONE_TNE | TX_TONE_HI | TX_TONE_QXSTAR | TX_TONE_SCN);
  EXPECT_EQ(s.slot.rx_tone, RX_TONE_LIT | RX_TONE_OS | RX_TONE_P47 | RX_TONE_STE);
  EXPECT_EQ(s.slot.slot_flags, SLOT_ST | SLOT_TXL);
  EXPECT_EQ(s.star, STAR_ENABLED);
  EXPECT_EQ(s.radio, RADIO_CHANNEL_OPTION);

  const Decoded st = decode(blk, Layout::standard, 2);
  EXPECT_EQ(st.slot.tx_tone, TX_TONE_TNE | TX_TONE_HI);  // Hi from byte 29 bit 7
  EXPECT_EQ(st.slot.rx_tone, RX_TONE_LIT | RX_TONE_OS | RX_TONE_STE);
  EXPECT_EQ(st.slot.slot_flags, SLOT_TXL);
  EXPECT_EQ(st.star, 0);
  EXPECT_EQ(st.radio, 0);

  // Each Scan/System block with a receive frequency overwrites the radio-wide bit.
  Decoded d;
  d.radio = RADIO_CHANNEL_OPTION | RADIO_BEEP;
  blk.b[28] = 0;
  decode_channel_slot(blk.view(), Layout::scan_system, 2, 393.0, d.slot, d.star, d.radio);
  EXPECT_EQ(d.radio, RADIO_BEEP);
}

TEST(DecodeName, ReverseOrderAndBlankNames) {
  const struct {
    std::uint8_t bytes[8];
    const char* name;
  } cases[] = {
      {{0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xC2, 0xC1}, "AB      "},
      {{0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0}, ""},
      {{0xA0, 0xA0, 0xA0, 0xCB, 0xCE, 0xC1, 0xCC, 0xC2}, "BLANK   "},
      {{0xB3, 0xB2, 0xB1, 0xAD, 0xC5, 0xD2, 0xC9, 0xC6}, "FIRE-123"},
      {{0x00, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xC1}, "A      ?"},
  };
  for (const auto& c : cases) {
    Block32 blk;
    std::memcpy(blk.b.data(), c.bytes, 8);
    char name[10];
    std::memset(name, 'x', sizeof name);
    decode_channel_name(blk.view(), name);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(name[9], '\0');
  }
}

TEST(DecodeBlock, FillsTheSlotOfTheModeAndChannel) {
  PersonalityRecord rec{};
  rec.band = 1;
  Block32 blk;
  blk.word(8, 88, 304, 2640);
  decode_channel_block(blk.view(), Layout::scan_system, rec, 2, 3);
  EXPECT_EQ(mode_slot(rec, 2, 3).rx_code, 2001);
  decode_channel_block(blk.view(), Layout::standard, rec, 1, 62);
  EXPECT_EQ(rec.channels[61].rx_code, 2001);
  // Outside the record's slots nothing is decoded.
  const PersonalityRecord before = rec;
  decode_channel_block(blk.view(), Layout::scan_system, rec, 9, 1);
  decode_channel_block(blk.view(), Layout::scan_system, rec, 1, 49);
  decode_channel_block(blk.view(), Layout::standard, rec, 1, 63);
  decode_channel_block(blk.view(), Layout::standard, rec, 1, 0);
  EXPECT_EQ(0, std::memcmp(&before, &rec, sizeof rec));
}

TEST(DecodeLevels, OnlyThePowerLevelInUse) {
  const struct {
    Layout layout;
    std::uint8_t b24, b29, b30;
    std::uint16_t tx_tone;
    LevelSet want;
  } cases[] = {
      {Layout::scan_system, 0x40, 0xFF, 0x80, TX_TONE_HI, {0x80, 0, 0x11, 0x22}},
      {Layout::scan_system, 0x40, 0xFF, 0x80, 0, {0, 0x40, 0x11, 0x22}},
      {Layout::standard, 0x40, 0xFF, 0x80, 0, {0x40, 0, 0x11, 0x22}},
      {Layout::standard, 0x40, 0x7F, 0x80, TX_TONE_HI, {0, 0x40, 0x11, 0x22}},
  };
  for (const auto& c : cases) {
    Block32 blk;
    blk.b[22] = 0x22;
    blk.b[24] = c.b24;
    blk.b[25] = 0xF1;  // modulation 17 under bits 5-7
    blk.b[29] = c.b29;
    blk.b[30] = c.b30;
    ChannelSlot s{};
    s.tx_tone = c.tx_tone;
    const LevelSet l = decode_levels(blk.view(), c.layout, s);
    EXPECT_EQ(l.high_power, c.want.high_power);
    EXPECT_EQ(l.low_power, c.want.low_power);
    EXPECT_EQ(l.modulation, c.want.modulation);
    EXPECT_EQ(l.squelch, c.want.squelch);
  }
}

// put_levels writes the bytes decode_levels reads, for the power level the channel
// transmits with, and leaves the other power level and the bits beside modulation alone.
TEST(PutLevels, WritesWhatDecodeLevelsReads) {
  const struct {
    Layout layout;
    bool high;
    std::size_t other_power;  // the byte of the level not in use, kept; 0 when none
  } cases[] = {
      {Layout::scan_system, true, 24},
      {Layout::scan_system, false, 30},
      {Layout::standard, true, 0},
      {Layout::standard, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.layout == Layout::standard ? "standard" : "scan/system")
                                    << (c.high ? " high" : " low"));
    Block32 blk;
    blk.b.fill(0x5A);
    blk.b[25] = 0xE0;  // bits 5-7 beside the modulation
    blk.b[29] = c.high ? 0xFF : 0x7F;  // the Standard layout's high-power flag
    ChannelSlot s{};
    s.tx_tone = c.high ? TX_TONE_HI : 0;
    const LevelSet want{.high_power = c.high ? std::uint8_t{0x91} : std::uint8_t{0},
                        .low_power = c.high ? std::uint8_t{0} : std::uint8_t{0x37},
                        .modulation = 19, .squelch = 0x42};
    put_levels(Block(blk.b.data(), 32), c.layout, s, want);
    const LevelSet got = decode_levels(blk.view(), c.layout, s);
    EXPECT_EQ(got.high_power, want.high_power);
    EXPECT_EQ(got.low_power, want.low_power);
    EXPECT_EQ(got.modulation, want.modulation);
    EXPECT_EQ(got.squelch, want.squelch);
    EXPECT_EQ(blk.b[ch::squelch_close.offset], 0x42 + ch::CLOSE_MARGIN);
    EXPECT_EQ(blk.b[25] & 0xE0, 0xE0);
    if (c.other_power != 0) {
      EXPECT_EQ(blk.b[c.other_power], 0x5A);
    }
    EXPECT_EQ(blk.b[CHECKSUM_BYTE], 0x5A);
  }
}
