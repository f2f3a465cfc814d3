#include "image/channel_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "image/tables.h"

namespace {

// A radio image whose tracking block holds distinct points, as a radio after calibration.
struct TrackedImage {
  RadioImage image;
  TrackedImage() {
    const std::uint8_t t[31] = {
        40,  0, 60,  0, 80,       // squelch T0, T2, T4
        100, 0, 140, 0, 180,      // high power T5, T7, T9
        10,  0, 20,  0, 30,       // modulation T10, T12, T14
        50,  70, 90,              // low power T15-T17
        51,  71, 91,              // talkaround low power T18-T20
        101, 0, 141, 0, 181,      // talkaround high power T21, T23, T25
        11,  0, 21,  0, 31};      // talkaround modulation T26, T28, T30
    std::memcpy(image.bytes.data() + 2016, t, sizeof t);
    set_block_checksum(image.block(63));
  }
};

ChannelSlot slot(int tx, int rx, std::uint8_t flags = 0) {
  ChannelSlot s{};
  s.tx_code = static_cast<std::uint16_t>(tx);
  s.rx_code = static_cast<std::uint16_t>(rx);
  s.slot_flags = flags;
  return s;
}

SynthWord word_at(const RadioImage& image, std::size_t at) {
  return unpack_synth_word(std::span<const std::uint8_t, 4>(image.bytes.data() + at, 4));
}

ChannelContext context(const RadioImage& image, Layout layout, int band, int radio_code = 3) {
  ChannelContext c{layout, band, radio_code, 0, 0, image.block(63)};
  return c;
}

}  // namespace

TEST(SynthWords, ExamplesOfEachBand) {
  const struct {
    int band;
    int tx, rx;
    std::uint8_t flags;
    int tx_n, tx_a, tx_r, rx_n, rx_a, rx_r;
  } cases[] = {
      // 136.0 MHz on band 0: transmit 27200 = 128 x 212 + 64; receive 181.0 MHz.
      {0, 2001, 2001, 0, 212, 64, 2640, 282, 104, 2640},
      // 851.0 MHz receive on band 10: synthesizer 805.9875 MHz = 64479 steps.
      {10, 0, 3601, 0, -1, -1, -1, 503, 95, 1056},
      // 6.25 kHz step on band 1: 146.00625 MHz transmit = 23361 steps; receive 148.0 MHz,
      // synthesizer 193.0 MHz = 38600 steps.
      {1, 962, 1601, SLOT_TX_6K25, 182, 65, 2112, 301, 72, 2640},
  };
  for (const auto& c : cases) {
    TrackedImage t;
    const ChannelSlot s = slot(c.tx, c.rx, c.flags);
    encode_channel(t.image.block(1), s, context(t.image, Layout::scan_system, c.band));
    const SynthWord tx = word_at(t.image, 32 + 15);
    const SynthWord rx = word_at(t.image, 32 + 8);
    if (c.tx_n >= 0) {
      EXPECT_EQ(tx.n, c.tx_n) << c.band;
      EXPECT_EQ(tx.a, c.tx_a) << c.band;
      EXPECT_EQ(tx.r, c.tx_r) << c.band;
    } else {
      EXPECT_EQ(tx.n | tx.a | tx.r, 0) << "no transmit word";
    }
    EXPECT_EQ(rx.n, c.rx_n) << c.band;
    EXPECT_EQ(rx.a, c.rx_a) << c.band;
    EXPECT_EQ(rx.r, c.rx_r) << c.band;
    EXPECT_FALSE(rx.flag);
  }
}

TEST(SynthWords, SwallowCountOf128CarriesIntoTheCoarseCount) {
  // 127.9999 steps above a multiple of 128 round to A = 128, which must carry.
  const SynthResult s = synth_counts((128.0 * 300 + 127.6) * 0.005, 0.005, false);
  EXPECT_EQ(s.a, 0);
  EXPECT_EQ(s.n, 301);
  EXPECT_EQ(s.r, 2640);
  EXPECT_EQ(synth_counts(100.0, 0.00625, false).r, 2112);
  EXPECT_EQ(synth_counts(100.0, 0.0125, false).r, 1056);
}

TEST(SynthWords, CountsBeyondTheirFieldsDoNotFit) {
  // The coarse count has 10 bits: 1023 x 128 + 127 steps of 5 kHz is the top.
  EXPECT_TRUE(synth_counts((1023 * 128 + 127) * 0.005, 0.005, false).fits());
  EXPECT_FALSE(synth_counts((1024 * 128) * 0.005, 0.005, false).fits());
  EXPECT_FALSE(synth_counts(700.0, 0.005, true).fits());
  EXPECT_FALSE(synth_counts(-10.0, 0.005, false).fits());
}

TEST(SynthWords, EveryFrequencyCodeOfEveryBandFitsTheSynthesizer) {
  // Frequency codes run to 32767 (above that they are refused before building). At the
  // top of band 9 on the 5 kHz step the coarse count reaches 1012 of its 1023; no code of a
  // known band can set the synthesizer beyond its fields, so the check never has to refuse
  // a channel for that today, and the encoder never cuts a count.
  std::int64_t highest = 0;
  for (int band = 0; band < BAND_COUNT; ++band) {
    for (const std::uint8_t steps : {std::uint8_t{0}, std::uint8_t(SLOT_TX_6K25 | SLOT_RX_6K25)}) {
      for (int code = 1; code <= 32767; ++code) {
        const ChannelSynth s = channel_synth(slot(code, code, steps), band);
        ASSERT_TRUE(s.tx.present && s.rx.present);
        ASSERT_TRUE(s.tx.counts.fits() && s.rx.counts.fits()) << band << " " << code;
        highest = std::max({highest, s.tx.counts.n, s.rx.counts.n});
      }
    }
  }
  EXPECT_EQ(highest, 1012);
}

TEST(Tracking, SquelchIsClampedAtTheBandEdges) {
  const struct {
    int rx;  // band 2, 5 kHz: origin 393.0
    std::uint8_t squelch;
  } cases[] = {
      {1, 40},                       // 393.0 MHz, below the low point: T0
      {(413 - 393) * 200 + 1, 60},   // 413.0, the medium point: T2
      {(423 - 393) * 200 + 1, 80},   // 423.0, the high point: T4
      {(430 - 393) * 200 + 1, 80},   // above the high point: T4
      {(408 - 393) * 200 + 1, 50},   // 408.0: x = 408 - 402.9875, d = 10.0125 -> 50
  };
  for (const auto& c : cases) {
    TrackedImage t;
    encode_channel(t.image.block(1), slot(0, c.rx), context(t.image, Layout::scan_system, 2));
    EXPECT_EQ(t.image[32 + 22], c.squelch) << c.rx;
    EXPECT_EQ(t.image[32 + 23], c.squelch + 5) << c.rx;
  }
}

TEST(Tracking, ChannelWithoutTransmitFrequency) {
  for (const int tone : {0, 1000}) {
    TrackedImage t;
    ChannelSlot s = slot(0, 1001);
    s.tx_tone = static_cast<std::uint16_t>(tone);
    s.slot_flags = tone ? 0x20 : 0;
    encode_channel(t.image.block(1), s, context(t.image, Layout::scan_system, 2));
    for (std::size_t i = 15; i < 19; ++i) EXPECT_EQ(t.image[32 + i], 0) << i;
    EXPECT_EQ(t.image[32 + 24], 0);
    EXPECT_EQ(t.image[32 + 30], 0);
    EXPECT_EQ(t.image[32 + 25] & 0x1F, tone ? 6 : 1);
  }
}

TEST(Tracking, TalkaroundOnThe800Band) {
  // 851.0 MHz transmit: talkaround points, not clamped: high from T21/T23/T25, low from
  // T18/T19/T20, modulation from T26/T28/T30.
  TrackedImage t;
  encode_channel(t.image.block(1), slot(3601, 3601), context(t.image, Layout::scan_system, 10));
  EXPECT_EQ(t.image[32 + 15] & 1, 1);
  // x = 851 - 849.9875 = 1.0125, d = 860 - 849.9875 = 10.0125.
  EXPECT_EQ(t.image[32 + 30], 105);  // 101 + 40 x 0.1011 + 0.5
  EXPECT_EQ(t.image[32 + 24], 53);   // 51 + 20 x 0.1011 + 0.5
  // modulation 11 + 10 x 0.1011 + 0.5 = 12, scaled without tone: 12 x 1.1 + 1.9 = 15.1
  EXPECT_EQ(t.image[32 + 25] & 0x1F, 15);

  // 815.5 MHz transmit: normal points. Below the low point the clamped value is T5 / T15.
  TrackedImage n;
  encode_channel(n.image.block(1), slot(1, 3601), context(n.image, Layout::scan_system, 10));
  EXPECT_EQ(n.image[32 + 15] & 1, 0);
  EXPECT_EQ(n.image[32 + 30], 100);
  EXPECT_EQ(n.image[32 + 24], 50);

  // Not clamped: a talkaround transmit frequency above the high point extrapolates.
  TrackedImage x;
  encode_channel(x.image.block(1), slot(5201, 3601), context(x.image, Layout::scan_system, 10));
  EXPECT_EQ(x.image[32 + 15] & 1, 1);  // 871.0 MHz
  EXPECT_EQ(x.image[32 + 30], 185);    // 141 + 40 x 11 / 10.0125 + 0.5
}

// Between the two talkaround frequencies a transmitter is talkaround (flag, talkaround
// bytes, not clamped) but is interpolated at the mobile band's points.
TEST(Tracking, BetweenTheTwoTalkaroundThresholds) {
  TrackedImage t;
  const ChannelContext c = context(t.image, Layout::scan_system, 10);
  const ChannelLevels at_825_5 = channel_levels(c, 825.5, 851.0);
  EXPECT_TRUE(at_825_5.talkaround);
  EXPECT_EQ(band_params(10, 825.5).tx_high, 825.0);
  // x = 825 - 815.5 = 9.5, d = 815 - 805.9875 = 9.0125: 141 + 40 x 9.5 / 9.0125 + 0.5.
  EXPECT_EQ(at_825_5.high_power, 183);
  EXPECT_FALSE(channel_levels(c, TALKAROUND_ABOVE_MHZ, 851.0).talkaround);
  EXPECT_EQ(band_params(10, TALKAROUND_POINTS_FROM_MHZ).tx_low, 849.9875);
}

TEST(Tracking, ReencodingInPlaceClearsAStaleTalkaroundFlag) {
  TrackedImage t;
  const ChannelContext c = context(t.image, Layout::scan_system, 10);
  encode_channel(t.image.block(1), slot(3601, 3601), c);  // 851.0 MHz: talkaround
  ASSERT_EQ(t.image[32 + 15] & 1, 1);
  encode_channel(t.image.block(1), slot(1, 3601), c);  // now 806.0 MHz
  EXPECT_EQ(t.image[32 + 15] & 1, 0);
  EXPECT_EQ(t.image[32 + 30], 100);  // normal points, clamped: T5
  EXPECT_EQ(t.image[32 + 24], 50);   // T15
}

TEST(Tracking, StandardLayoutTalkaroundFollowsTheRadioCode) {
  const struct {
    int radio_code;
    bool talkaround;
  } cases[] = {{7, true}, {9, false}};
  for (const auto& c : cases) {
    TrackedImage t;
    ChannelSlot s = slot(2001, 2001);  // band 3: 410.0 MHz
    s.tx_tone = TX_TONE_HI;
    encode_channel(t.image.block(1), s, context(t.image, Layout::standard, 3, c.radio_code));
    EXPECT_EQ((t.image[32 + 15] & 1) != 0, c.talkaround) << c.radio_code;
    // High power goes into byte 24; the talkaround points are not clamped: 410.0 is just
    // above the low point 409.9875.
    EXPECT_EQ(t.image[32 + 24], c.talkaround ? 101 : 100) << c.radio_code;
    EXPECT_EQ(t.image[32 + 29], 0xFF);
  }
}

TEST(Tracking, ModulationIsScaledAndCappedAt31) {
  TrackedImage t;
  t.image[2016 + 10] = t.image[2016 + 12] = t.image[2016 + 14] = 31;
  ChannelSlot s = slot(2001, 2001);
  s.tx_tone = 1000;
  s.slot_flags = 0x20;
  encode_channel(t.image.block(1), s, context(t.image, Layout::scan_system, 2));
  EXPECT_EQ(t.image[32 + 25] & 0x1F, 31);  // 31 x 1.32 + 6.2 = 47
}

TEST(Options, BitsOfBothLayouts) {
  ChannelSlot s = slot(2001, 2001);
  s.tx_tone = TX_TONE_HI | TX_TONE_QXSTAR | TX_TONE_SCN;  // Tne clear
  s.rx_tone = RX_TONE_P47 | RX_TONE_STE;                  // Lit and Os clear
  s.slot_flags = SLOT_ST | SLOT_TXL;
  {
    TrackedImage t;
    ChannelContext c = context(t.image, Layout::scan_system, 2, 4);
    c.star_flags = STAR_ENABLED;
    c.radio_flags = RADIO_CHANNEL_OPTION;
    encode_channel(t.image.block(1), s, c);
    EXPECT_EQ(t.image[32 + 27], 0x85);  // Ste, Scn, not Lit
    EXPECT_EQ(t.image[32 + 28], 0xFD);  // ST, Qx*, option, not Os, Hi, Txl, not Tne
    EXPECT_EQ(t.image[32 + 25] & 0x20, 0x20);
    EXPECT_EQ(t.image[32 + 29], 0xFF);
    c.star_flags = 0;
    c.radio_flags = 0;
    encode_channel(t.image.block(1), s, c);
    EXPECT_EQ(t.image[32 + 28], 0x9D);
  }
  {
    TrackedImage t;
    encode_channel(t.image.block(1), s, context(t.image, Layout::standard, 2, 9));
    EXPECT_EQ(t.image[32 + 27], 0x81);
    EXPECT_EQ(t.image[32 + 28], 0x15);  // not Os, Txl, not Tne
    EXPECT_EQ(t.image[32 + 25] & 0xE0, 0);
    EXPECT_EQ(t.image[32 + 29], 0xFF);  // Hi and bits 0-6
  }
  {
    // Scn is always set on a radio of code 3.
    TrackedImage t;
    encode_channel(t.image.block(1), slot(2001, 2001), context(t.image, Layout::scan_system, 2, 3));
    EXPECT_EQ(t.image[32 + 27] & 0x04, 0x04);
  }
}

TEST(Walks, ScanSystemFillsModesInOrderAndBlanksUnusedSlots) {
  TrackedImage t;
  PersonalityRecord rec{};
  rec.band = 2;
  for (int m = 1; m <= 4; ++m) {
    for (int j = 1; j <= 12; ++j) {
      if (j == 5) continue;  // channel 5 of every mode not in use
      mode_slot(rec, m, j) = slot(100 * m + j, 100 * m + j);
    }
  }
  mode_slot(rec, 1, 6).rx_code = 40000;  // not positive as a signed number: blank
  t.image[13] = 12;
  t.image[14] = 0x54;  // 4 modes; the upper bits do not count
  encode_channels_scan_system(t.image, rec, 3);
  for (std::size_t k = 1; k <= 48; ++k) {
    EXPECT_TRUE(block_checksum_ok(t.image.block(k))) << k;
  }
  const std::uint8_t blank[8] = {0xA0, 0xA0, 0xA0, 0xCB, 0xCE, 0xC1, 0xCC, 0xC2};
  EXPECT_EQ(0, std::memcmp(&t.image[32 * 5], blank, 8));   // mode 1 channel 5
  EXPECT_EQ(0, std::memcmp(&t.image[32 * 6], blank, 8));   // mode 1 channel 6
  EXPECT_EQ(0, std::memcmp(&t.image[32 * 17], blank, 8));  // mode 2 channel 5
  // Mode 2 channel 1 is block 13, with the frequency of slot (2, 1).
  RadioImage alone = TrackedImage().image;
  encode_channel(alone.block(1), mode_slot(rec, 2, 1), channel_context(alone, rec, Layout::scan_system, 3));
  EXPECT_EQ(0, std::memcmp(&t.image[32 * 13 + 8], &alone[32 + 8], 23));
  for (std::size_t i = 1568; i < 2016; ++i) EXPECT_EQ(t.image[i], 0) << i;
}

TEST(Walks, ScanSystemStopsAt48BlocksAndWritesNothingWithoutChannels) {
  TrackedImage t;
  PersonalityRecord rec{};
  t.image[13] = 0;
  t.image[14] = 8;
  encode_channels_scan_system(t.image, rec, 3);
  for (std::size_t i = 32; i < 2016; ++i) ASSERT_EQ(t.image[i], 0) << i;

  // 15 modes of 4 channels would be 60 blocks; only 48 are written and none past the table.
  t.image[13] = 4;
  t.image[14] = 15;
  encode_channels_scan_system(t.image, rec, 3);
  EXPECT_TRUE(block_checksum_ok(t.image.block(48)));
  for (std::size_t i = 1568; i < 2016; ++i) EXPECT_EQ(t.image[i], 0) << i;
}

TEST(Walks, StandardStopsAtTheFirstUnusedSlotOrAt62) {
  PersonalityRecord rec{};
  rec.band = 3;
  for (int i = 0; i < 10; ++i) rec.channels[i] = slot(1000 + i, 1000 + i);
  TrackedImage t;
  encode_channels_standard(t.image, rec, 7);
  EXPECT_EQ(t.image[13], 10);
  EXPECT_TRUE(block_checksum_ok(t.image.block(10)));
  for (std::size_t i = 11 * 32; i < 2016; ++i) EXPECT_EQ(t.image[i], 0) << i;

  for (int i = 0; i < 70; ++i) rec.channels[i] = slot(1000 + i, 1000 + i);
  TrackedImage full;
  const auto tracking = full.image.block(63);
  const std::array<std::uint8_t, 32> before = [&] {
    std::array<std::uint8_t, 32> a{};
    std::memcpy(a.data(), tracking.data(), 32);
    return a;
  }();
  encode_channels_standard(full.image, rec, 7);
  EXPECT_EQ(full.image[13], 62);
  EXPECT_EQ(0, std::memcmp(before.data(), &full.image[2016], 32));
}
