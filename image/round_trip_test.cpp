// Calibration re-encodes every channel from the slots decoded out of the radio, so the
// decoder must give back what the encoder was given, and re-encoding must reproduce the
// block. Checked over many random valid slots in both layouts and on every band.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "image/channel_encoder.h"
#include "image/radio_profile.h"
#include "image/tables.h"
#include "image/tone_encoder.h"
#include "image/channel_decoder.h"

namespace {

// One random slot together with what its encoding also depends on. The 32 bytes of `tracking`
// become the image's block 63, which the encoder gets through its context.
struct Case {
  Layout layout;
  int band;
  int radio_code;
  std::uint8_t star_flags, radio_flags;
  ChannelSlot slot;
  std::array<std::uint8_t, 32> tracking;
};

// Lowest and highest frequency of a band, from its range text.
void band_range(int band, int& low, int& high) {
  // The band must be a known one and its range text must hold two whole numbers around a dash,
  // since low and high are set only by a successful parse.
  std::sscanf(band_info(band)->range, "%d - %d", &low, &high);
}

int code_of(double mhz, int band, double step) {
  return static_cast<int>((mhz - band_info(band)->base_mhz) / step + 1.5);
}

// A digital code of the table, a tone in 67.0 to 254.1 Hz whose divider, error nibble
// and tone level all fit (higher tones lose the top of their error in four bits), or none.
std::uint16_t tone_value(std::mt19937& rng, ToneType type, Layout layout, int cct, bool tx) {
  switch (type) {
    case ToneType::none:
      return 0;
    case ToneType::digital:
    case ToneType::inverted:
      // Only main codes are drawn. An equivalent such as 340 shares the stored word of 23, so the
      // word alone could not bring 340 back.
      return digital_codes()[rng() % DIGITAL_CODE_COUNT].code;
    case ToneType::frequency:
      for (;;) {
        const auto v = static_cast<std::uint16_t>(670 + rng() % (2541 - 670 + 1));
        const ToneDivider d = tone_divider(v / 10.0, layout);
        if (d.m > 255 || d.error > 15) continue;
        // The transmit level must stay below 256. At a cct of 150, 218.4 Hz gives 255.9 and
        // passes, while 218.5 Hz gives 256.05 and is drawn again.
        if (tx && cct * (v / 10.0) / 128.0 >= 256.0) continue;
        return v;
      }
  }
  return 0;
}

// Every draw comes from the one generator, so adding, removing or moving a draw changes all the
// cases after it. The layout and cct are drawn before the tones because they limit which tones
// fit.
Case random_case(std::mt19937& rng) {
  Case c{};
  c.layout = rng() % 2 ? Layout::standard : Layout::scan_system;
  c.band = static_cast<int>(rng() % BAND_COUNT);
  const int codes[] = {0, 1, 3, 4, 5, 7, 9, 10, 41};
  c.radio_code = codes[rng() % std::size(codes)];
  c.star_flags = static_cast<std::uint8_t>(rng() % 2 ? STAR_ENABLED : 0);
  c.radio_flags = static_cast<std::uint8_t>(rng() % 2 ? RADIO_CHANNEL_OPTION : 0);
  for (auto& b : c.tracking) b = static_cast<std::uint8_t>(rng());

  int low, high;
  band_range(c.band, low, high);
  ChannelSlot& s = c.slot;
  unsigned flags = 0;
  // Draws a channel code within the band's range, both ends included, and records a 6.25 kHz step
  // in `flags` under the bit of the side it is called for.
  auto pick = [&](unsigned step_bit) {
    const bool fine = c.band != BAND_800 && rng() % 2;
    const double step = c.band == BAND_800 ? 0.0125 : (fine ? 0.00625 : 0.005);
    if (fine) flags |= step_bit;
    if (c.band == BAND_800 && rng() % 2) flags |= step_bit;  // ignored on 800 MHz
    const int lo = code_of(low, c.band, step), hi = code_of(high, c.band, step);
    return static_cast<std::uint16_t>(lo + static_cast<int>(rng() % static_cast<unsigned>(hi - lo + 1)));
  };
  s.rx_code = pick(SLOT_RX_6K25);
  s.tx_code = rng() % 5 == 0 ? 0 : pick(SLOT_TX_6K25);
  if (s.tx_code == 0) flags &= ~unsigned{SLOT_TX_6K25};
  const int ccts[] = {0, 30, 60, 90, 120, 150};
  s.cct = static_cast<std::uint8_t>(ccts[rng() % 6]);
  const auto tx_type = static_cast<ToneType>(rng() % 4);
  const auto rx_type = static_cast<ToneType>(rng() % 4);
  flags |= static_cast<unsigned>(tx_type) << SLOT_TX_TONE_TYPE_SHIFT;
  flags |= static_cast<unsigned>(rx_type) << SLOT_RX_TONE_TYPE_SHIFT;
  flags |= static_cast<unsigned>(rng()) & (SLOT_ST | SLOT_TXL);
  s.slot_flags = static_cast<std::uint8_t>(flags);
  // Tone values stay below 4096, the highest being 2541, so the top four bits are free for random
  // option flags. They are set even when there is no tone.
  s.tx_tone = static_cast<std::uint16_t>(tone_value(rng, tx_type, c.layout, s.cct, true) |
                                         (rng() & 0xF000u));
  s.rx_tone = static_cast<std::uint16_t>(tone_value(rng, rx_type, c.layout, s.cct, false) |
                                         (rng() & 0xF000u));
  return c;
}

// The slot as the decoder must give it back: the same frequencies on the raster the
// decoder recognises, the tone kinds the encoder tells apart, and the flags the layout keeps.
ChannelSlot expected_slot(const Case& c) {
  ChannelSlot e = c.slot;
  unsigned flags = e.slot_flags;
  // Rewrites one side's code and step bit to the form the decoder returns. On 800 MHz the step bit
  // is expected set whatever went in, and without a frequency it is expected clear.
  auto canonical = [&](std::uint16_t& code, unsigned bit) {
    if (code == 0) {
      flags &= ~bit;
    } else if (c.band == BAND_800) {
      flags |= bit;
    } else if ((flags & bit) != 0 && (code - 1) % 4 == 0) {
      // Four 6.25 kHz steps make 25 kHz, or five 5 kHz steps. Code 9 is 8 steps, 50 kHz above the
      // base, and becomes code 11, which is 10 steps of 5 kHz.
      code = static_cast<std::uint16_t>((code - 1) / 4 * 5 + 1);  // a 5 kHz multiple
      flags &= ~bit;
    }
  };
  canonical(e.tx_code, SLOT_TX_6K25);
  canonical(e.rx_code, SLOT_RX_6K25);
  // An inverted code is expected back as a digital one with the same code number.
  auto kind = [](ToneType t) { return t == ToneType::inverted ? ToneType::digital : t; };
  // The old tone kinds are cleared first, since the new ones are ORed in and bits of an inverted
  // kind would otherwise remain.
  flags &= ~0xF0u;
  flags |= static_cast<unsigned>(kind(tx_tone_type(c.slot))) << SLOT_TX_TONE_TYPE_SHIFT;
  flags |= static_cast<unsigned>(kind(rx_tone_type(c.slot))) << SLOT_RX_TONE_TYPE_SHIFT;
  if (c.layout == Layout::standard) {
    flags &= ~unsigned{SLOT_ST};
    e.tx_tone &= static_cast<std::uint16_t>(~(TX_TONE_QXSTAR | TX_TONE_SCN));
    e.rx_tone &= static_cast<std::uint16_t>(~RX_TONE_P47);
  } else {
    // In the Scan/System layout the slot's QXSTAR bit survives only if the star flags were enabled
    // when encoding.
    if ((c.star_flags & STAR_ENABLED) == 0) e.tx_tone &= static_cast<std::uint16_t>(~TX_TONE_QXSTAR);
    // Radios with this rule, such as code 3, read back with SCN set even when the slot was encoded
    // without it.
    if (radio_profile(c.radio_code).scan_flag_always) e.tx_tone |= TX_TONE_SCN;
  }
  e.slot_flags = static_cast<std::uint8_t>(flags);
  return e;
}

std::string describe(const Case& c, const ChannelSlot& s) {
  char text[200];
  std::snprintf(text, sizeof text,
                "%s band %d code %d: tx %u rx %u txt %04X rxt %04X flags %02X cct %u",
                c.layout == Layout::standard ? "Standard" : "Scan/System", c.band,
                c.radio_code, s.tx_code, s.rx_code, s.tx_tone, s.rx_tone, s.slot_flags, s.cct);
  return text;
}

// Encodes a slot into block 1 of a new image and returns that block's 32 bytes. The flags are
// parameters, not taken from the case, so that the second pass can use the decoded ones.
std::array<std::uint8_t, 32> encode(const Case& c, const ChannelSlot& slot, std::uint8_t star,
                                    std::uint8_t radio) {
  RadioImage image;
  // Byte 2016 is the start of block 63 (63 * 32), the block handed to the context below.
  std::memcpy(&image[2016], c.tracking.data(), 32);
  const ChannelContext ctx{c.layout, c.band, c.radio_code, radio, star, image.block(63)};
  encode_channel_name(image.block(1), slot);
  encode_channel(image.block(1), slot, ctx);
  std::array<std::uint8_t, 32> out{};
  std::memcpy(out.data(), &image[32], 32);
  return out;
}

// Frequency from the counts of one synthesizer word, 0 when r is 0. Different counts can agree:
// 800 with r 2112 and 1000 with r 2640 both give 5 MHz.
double synth_mhz(const std::array<std::uint8_t, 32>& b, std::size_t at) {
  const SynthWord w = unpack_synth_word(std::span<const std::uint8_t, 4>(b.data() + at, 4));
  return w.r == 0 ? 0.0 : (128 * w.n + w.a) * 13.2 / w.r;
}

// A 6.25 kHz channel on a multiple of 5 kHz reads back as a 5 kHz channel: the same
// frequency from other synthesizer counts. Everything else must be equal.
bool same_but_raster(const std::array<std::uint8_t, 32>& a, const std::array<std::uint8_t, 32>& b) {
  // The loop ends before byte 31, so a difference there is let through. The two synthesizer words,
  // at bytes 8 to 11 and 15 to 18, are compared by frequency below.
  for (std::size_t k = 0; k < 31; ++k) {
    const bool synth = (k >= 8 && k < 12) || (k >= 15 && k < 19);
    if (!synth && a[k] != b[k]) return false;
  }
  // The low bit of byte 15 is compared by itself because the frequency comparison would not show a
  // change in it.
  return (a[15] & 1) == (b[15] & 1) && std::fabs(synth_mhz(a, 8) - synth_mhz(b, 8)) < 1e-9 &&
         std::fabs(synth_mhz(a, 15) - synth_mhz(b, 15)) < 1e-9;
}

}  // namespace

TEST(RoundTrip, EncodeDecodeEncodeOverRandomSlots) {
  // The fixed seed gives the same generator sequence on each run, so a reported failure can be
  // repeated.
  std::mt19937 rng(20261222);
  int failures = 0;
  for (int i = 0; i < 4000 && failures < 10; ++i) {
    const Case c = random_case(rng);
    const auto block = encode(c, c.slot, c.star_flags, c.radio_flags);

    ChannelSlot decoded{};
    std::uint8_t star = 0;
    std::uint8_t radio = c.radio_flags ^ RADIO_CHANNEL_OPTION;  // must be overwritten
    decode_channel_slot(ConstBlock(block.data(), 32), c.layout, c.band,
                        band_info(c.band)->base_mhz, decoded, star, radio);
    const ChannelSlot want = expected_slot(c);
    const bool same = decoded.tx_code == want.tx_code && decoded.rx_code == want.rx_code &&
                      decoded.tx_tone == want.tx_tone && decoded.rx_tone == want.rx_tone &&
                      decoded.slot_flags == want.slot_flags && decoded.cct == want.cct;
    if (c.layout == Layout::scan_system) {
      // The option bit went into the decoder inverted, so this holds only if the decoder really
      // wrote it. It is checked for Scan/System alone.
      EXPECT_EQ(radio & RADIO_CHANNEL_OPTION, c.radio_flags & RADIO_CHANNEL_OPTION);
    }
    if (!same) {
      ADD_FAILURE() << "encoded " << describe(c, c.slot) << "\n  wanted  "
                    << describe(c, want) << "\n  decoded " << describe(c, decoded);
      ++failures;
      // A slot that already decoded wrongly is not encoded again, which would report the same
      // failure twice.
      continue;
    }
    // Uses the decoder's own flags, so one lost in decoding can show up as a changed byte.
    const auto again = encode(c, decoded, star, radio);
    if (again != block && !same_but_raster(block, again)) {
      std::string diff;
      for (std::size_t k = 0; k < 32; ++k) {
        if (again[k] != block[k]) {
          char t[32];
          std::snprintf(t, sizeof t, " byte %zu: %02X -> %02X", k, block[k], again[k]);
          diff += t;
        }
      }
      ADD_FAILURE() << "re-encoding changed the block of " << describe(c, c.slot) << diff;
      ++failures;
    }
  }
}
