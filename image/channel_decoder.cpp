/*
 * Reads channel blocks back into the record. decode_channel_block finds the slot and the band's
 * origin; decode_channel_slot then turns the synthesizer words into frequency codes, the tone
 * bytes into type and value, and packs the option bits around them. Names and levels are read by
 * separate functions. In the scan/system layout decode_levels needs a slot decoded beforehand,
 * because the slot's high power flag selects the field. put_levels goes the other way and writes
 * levels into a block.
 */
#include "image/channel_decoder.h"

#include <cmath>
#include <cstring>

#include "image/tables.h"
#include "image/tone_encoder.h"

namespace {

// Applies to the fraction of a quotient, not to MHz; it absorbs rounding, since a step such as
// 0.005 has no exact binary form.
constexpr double WHOLE_TOLERANCE = 2e-11;

// Wraps rather than clamps a value outside 0 to 65535.
std::uint16_t low16(std::int64_t v) { return static_cast<std::uint16_t>(v & 0xFFFF); }

struct Side {
  std::uint16_t code = 0;
  bool step_6k25 = false;
  bool present = false;
};

// Frequency code of a synthesizer word whose frequency, after `offset`, is on the band.
Side decode_frequency(ConstBlock block, std::size_t at, double offset, double origin) {
  const SynthWord w = unpack_synth_word(std::span<const std::uint8_t, 4>(block.data() + at, 4));
  Side s;
  // A zero divider marks a side without a frequency and must be caught before the division below.
  if (w.r == 0) return s;
  s.present = true;
  // With 5 kHz per count, 412.0 MHz is 82400 counts: n = 643 and a = 96.
  const double f = (128 * w.n + w.a) * SYNTH_REFERENCE_MHZ / w.r + offset;
  double step;
  // The 5 kHz step is tried first, so 410.025 MHz, which lies on both steps, counts as 5 kHz.
  // 410.0125 MHz is 82002.5 steps of 5 kHz and falls to 6.25 kHz.
  if (f > 800.0) {
    step = STEP_800_MHZ;
    s.step_6k25 = true;
  } else if (whole_multiple(f, STEP_5K_MHZ)) {
    step = STEP_5K_MHZ;
  } else {
    step = STEP_6K25_MHZ;
    s.step_6k25 = true;
  }
  // Codes start at 1 at the origin, leaving 0 for no frequency: 15 kHz above it on the 5 kHz step
  // gives 4. The 0.1 keeps a quotient just short of a whole number from being truncated to the
  // code below.
  s.code = low16(trunc_to_int((f - (origin - step)) / step + 0.1));
  return s;
}

struct DecodedTone {
  ToneType type = ToneType::none;
  std::uint16_t value = 0;
  double hz = 0.0;  // tone frequency f' when type is frequency
};

DecodedTone decode_tone(ConstBlock block, std::size_t at, Layout layout, bool tx, int band) {
  const std::uint8_t first = block[at], second = block[at + 1], third = block[at + 2];
  DecodedTone t;
  // In the scan/system layout the upper five bits of the second byte do not count, so they may be
  // set on a side without a tone.
  const bool none = layout == Layout::standard ? (first == 0 && second == 0 && third == 0)
                                               : (first == 0 && third == 0 && (second & 7u) == 0);
  if (none) return t;
  // A nonzero third byte marks a digital code, read as a 24-bit word with the first byte highest.
  if (third != 0) {
    const std::uint32_t word = (std::uint32_t{first} << 16) | (std::uint32_t{second} << 8) | third;
    t.type = ToneType::digital;
    t.value = static_cast<std::uint16_t>(
        code_for_word(word, !tx && (band == 0 || band == 1)) & TONE_VALUE_MASK);
    return t;
  }
  const int y = first;
  const unsigned x = second & 7u;
  double f;
  if (layout == Layout::standard) {
    const int a = x == 2 ? 40 : 36;
    const int b = x == 2 ? 4 : 8;
    f = TONE_CLOCK_HZ / ((b * y + a) * 32);
    const auto e = static_cast<unsigned>((tx ? ch::tx_tone_error : ch::rx_tone_error).get(block));
    const bool above = (tx ? ch::tx_tone_above : ch::rx_tone_above).on(block);
    // Undoes the stored error, in tenths of a hertz. The added 0.05 turns the truncation at the
    // end into rounding: 99.98 with no error becomes 100.03, then 1000.
    f = above ? f - e / 10.0 + 0.05 : f + e / 10.0 + 0.05;
  } else {
    const int b = x == 2 ? 4 : 8;
    f = TONE_CLOCK_HZ / ((y + 0.5) * b * 32);
    const std::span<const std::uint8_t> code = std::span<const std::uint8_t>(block).subspan(at, 3);
    // The receive error is split over two fields, the low two bits in one and the rest in the
    // other.
    const auto e = static_cast<unsigned>(
        tx ? ch::tone_code::tx_error.get(code)
           : ch::tone_code::rx_error_low.get(code) | (ch::tone_code::rx_error_high.get(code) << 2));
    f = f - e / 10.0;
  }
  t.type = ToneType::frequency;
  t.hz = f;
  t.value = static_cast<std::uint16_t>(trunc_to_int(f * 10) & TONE_VALUE_MASK);
  return t;
}

// Scales the level by the transmit tone, with 67 Hz standing in for no tone and 135 Hz for a
// digital code, then rounds up to a class: level 40 at 100.0 Hz gives 51, hence 60.
std::uint8_t cct_class(std::uint8_t level, const DecodedTone& tx) {
  const double reference =
      tx.type == ToneType::none ? 67.0 : (tx.type == ToneType::frequency ? tx.hz : 135.0);
  const auto n = static_cast<int>(trunc_to_int(level * 128 / reference) & 0xFF);
  if (n > 120) return 150;
  if (n > 90) return 120;
  if (n > 60) return 90;
  if (n > 30) return 60;
  if (n > 0) return 30;
  return 0;
}

}  // namespace

// Both ends of the fraction are tested because rounding can leave a whole quotient slightly below
// its number, with a fraction near 1.
bool whole_multiple(double f, double step) {
  const double q = std::fabs(f / step);
  const double frac = q - std::floor(q);
  return frac <= WHOLE_TOLERANCE || frac >= 1.0 - WHOLE_TOLERANCE;
}

void decode_channel_name(ConstBlock block, char (&name)[10]) {
  std::memset(name, 0, sizeof name);
  bool blank = true;
  for (std::size_t i = 0; i < ch::NAME_SIZE; ++i) {
    // The block holds the name back to front.
    name[i] = from_radio_char(block[ch::name.offset + ch::NAME_SIZE - 1 - i]);
    if (name[i] != ' ') blank = false;
  }
  // A name of spaces alone becomes an empty string.
  if (blank) std::memset(name, 0, sizeof name);
}

void decode_channel_slot(ConstBlock block, Layout layout, int band, double origin,
                         ChannelSlot& slot, std::uint8_t& star_flags, std::uint8_t& radio_flags) {
  slot.tx_code = slot.rx_code = slot.tx_tone = slot.rx_tone = 0;
  slot.slot_flags = 0;
  slot.cct = 0;

  const Side tx = decode_frequency(block, ch::tx_synth.offset, 0.0, origin);
  slot.tx_code = tx.code;
  const Side rx = decode_frequency(block, ch::rx_synth.offset, band_params(band, 0.0).if_offset, origin);
  // A channel without a receive frequency keeps its transmit code; the other fields set here stay
  // 0 and the radio-wide flags are untouched.
  if (!rx.present) return;
  slot.rx_code = rx.code;

  unsigned flags = 0;
  if (tx.step_6k25) flags |= SLOT_TX_6K25;
  if (rx.step_6k25) flags |= SLOT_RX_6K25;

  const DecodedTone tx_tone = decode_tone(block, ch::tx_tone.offset, layout, true, band);
  const DecodedTone rx_tone = decode_tone(block, ch::rx_tone.offset, layout, false, band);
  unsigned txw = tx_tone.value;
  unsigned rxw = rx_tone.value;
  flags |= static_cast<unsigned>(tx_tone.type) << SLOT_TX_TONE_TYPE_SHIFT;
  flags |= static_cast<unsigned>(rx_tone.type) << SLOT_RX_TONE_TYPE_SHIFT;

  // The "off" bits are reversed: a clear bit in the block sets the option. The tone values were
  // masked, so the flags can be added to the same word.
  if (!ch::tne_off.on(block)) txw |= TX_TONE_TNE;
  if (!ch::lit_off.on(block)) rxw |= RX_TONE_LIT;
  if (!ch::os_off.on(block)) rxw |= RX_TONE_OS;
  if (ch::ste.on(block)) rxw |= RX_TONE_STE;
  if (ch::txl.on(block)) flags |= SLOT_TXL;
  if (layout == Layout::standard) {
    if (ch::high_power_flag.on(block)) txw |= TX_TONE_HI;
  } else {
    if (ch::hi.on(block)) txw |= TX_TONE_HI;
    if (ch::qx_star.on(block)) {
      txw |= TX_TONE_QXSTAR;
      // One such channel is enough to set this flag for the whole radio; nothing here clears it.
      star_flags = static_cast<std::uint8_t>(star_flags | STAR_ENABLED);
    }
    if (ch::scn.on(block)) txw |= TX_TONE_SCN;
    if (ch::p47_decode.on(block)) rxw |= RX_TONE_P47;
    if (ch::st.on(block)) flags |= SLOT_ST;
    // Overwritten by each channel that gets this far, so the last one decoded decides.
    radio_flags = static_cast<std::uint8_t>(ch::channel_option.on(block)
                                                ? (radio_flags | RADIO_CHANNEL_OPTION)
                                                : (radio_flags & ~RADIO_CHANNEL_OPTION));
  }
  slot.tx_tone = static_cast<std::uint16_t>(txw);
  slot.rx_tone = static_cast<std::uint16_t>(rxw);
  slot.slot_flags = static_cast<std::uint8_t>(flags);
  slot.cct = cct_class(static_cast<std::uint8_t>(ch::tone_level.get(block)), tx_tone);
}

void decode_channel_block(ConstBlock block, Layout layout, PersonalityRecord& record, int mode,
                          int channel) {
  // The standard layout ignores the mode. A number out of range leaves the record unchanged.
  ChannelSlot* slot = nullptr;
  if (layout == Layout::standard) {
    if (channel >= 1 && channel <= static_cast<int>(MAX_STANDARD_BLOCKS)) {
      slot = &record.channels[channel - 1];
    }
  } else if (mode >= 1 && mode <= MAX_MODES && channel >= 1 && channel <= MAX_CHANNELS_PER_MODE) {
    slot = &mode_slot(record, mode, channel);
  }
  if (slot == nullptr) return;
  const BandInfo* info = band_info(record.band);
  decode_channel_slot(block, layout, record.band, info ? info->base_mhz : 0.0, *slot,
                      record.star_flags, record.radio_flags);
}

// The standard layout keeps either power level in the same field; scan/system has a second one for
// high power.
const MapField& power_level_field(Layout layout, bool high) {
  return layout == Layout::standard || !high ? ch::power : ch::high_power_level;
}

// Fills either the high or the low power level; the other keeps its initial value.
LevelSet decode_levels(ConstBlock block, Layout layout, const ChannelSlot& slot) {
  LevelSet levels;
  const bool high = layout == Layout::standard ? ch::high_power_flag.on(block)
                                               : (slot.tx_tone & TX_TONE_HI) != 0;
  (high ? levels.high_power : levels.low_power) =
      static_cast<std::uint8_t>(power_level_field(layout, high).get(block));
  levels.modulation = static_cast<std::uint8_t>(ch::modulation.get(block));
  levels.squelch = static_cast<std::uint8_t>(ch::squelch_open.get(block));
  return levels;
}

// The closing threshold follows from the opening one plus a fixed margin. The block checksum is
// not renewed here.
void put_levels(Block block, Layout layout, const ChannelSlot& slot, const LevelSet& levels) {
  ch::squelch_open.at(block) = levels.squelch;
  ch::squelch_close.at(block) = static_cast<std::uint8_t>(levels.squelch + ch::CLOSE_MARGIN);
  const bool high = (slot.tx_tone & TX_TONE_HI) != 0;
  power_level_field(layout, high).at(block) = high ? levels.high_power : levels.low_power;
  ch::modulation.put(block, levels.modulation);
}
