/*
 * Turns the channel slots of a personality record into channel blocks of the radio image, for both
 * the Standard and the Scan/System layout. The two bulk encoders build one ChannelContext and walk
 * the slots; for each used one they write the name, then encode_channel derives the frequencies
 * and synthesizer counts, takes levels from the image's tracking points, and adds tones, options
 * and the checksum. The steps share the block itself: later ones read or mask bits that earlier
 * ones wrote, so their order matters. Tracking points, and for Scan/System the header's mode and
 * channel counts, must be in the image beforehand.
 */
#include "image/channel_encoder.h"

#include <algorithm>

#include "common/bits.h"
#include "image/channel_decoder.h"
#include "image/radio_profile.h"
#include "image/tables.h"
#include "image/tone_encoder.h"

namespace {

constexpr double BAND_OFFSET_MHZ = -9.9875;

// Codes are read as signed, so 0x8000 and above count as an empty channel just as 0 does.
bool positive(std::uint16_t code) { return static_cast<std::int16_t>(code) > 0; }

// Masks each count to its field without reporting a loss; SynthResult::fits tells beforehand
// whether a count is out of range.
void write_synth(Block block, std::size_t at, const SynthResult& s) {
  pack_synth_word(std::span<std::uint8_t, 4>(block.data() + at, 4),
                  static_cast<std::uint32_t>(s.a & SYNTH_A_MAX),
                  static_cast<std::uint32_t>(s.n & SYNTH_N_MAX),
                  static_cast<std::uint32_t>(s.r & SYNTH_R_MAX));
}

// f_tx or f_rx is 0 when the channel lacks that frequency. In the Standard layout the high-power
// flag must already be in the block, because it selects which level goes into the single power
// byte.
void encode_tracking(Block block, const ChannelSlot& slot, const ChannelContext& c, double f_tx,
                     double f_rx) {
  const ChannelLevels levels = channel_levels(c, f_tx, f_rx);
  // Written both ways: a block re-encoded in place (calibration) must not keep the flag of
  // a transmit frequency it no longer has, or it would take the wrong tracking points.
  ch::talkaround.set(block, levels.talkaround);

  ch::squelch_open.at(block) = low8(levels.squelch_open);
  // Derived from the byte just stored, so the closing level keeps its margin above what the block
  // really holds, modulo 256.
  ch::squelch_close.at(block) = static_cast<std::uint8_t>(ch::squelch_open.at(block) + ch::CLOSE_MARGIN);

  if (levels.transmits) {
    // Both levels where the layout keeps both, else the one the channel transmits with.
    const bool transmits_high = ch::high_power_flag.on(block);
    for (const bool high : {false, true})
      if (c.layout != Layout::standard || high == transmits_high)
        power_level_field(c.layout, high).at(block) = low8(high ? levels.high_power : levels.low_power);
    ch::modulation.put(block, static_cast<std::uint64_t>(levels.modulation));
  }

  // The modulation is scaled for the transmit tone, also on a channel that does not transmit.
  const auto v = static_cast<double>(ch::modulation.get(block));
  // Truncated, then capped at MODULATION_MAX: a stored 10 becomes 12 without a transmit tone
  // (12.9) and 19 with one (19.4).
  const std::int64_t w = (slot.tx_tone & TONE_VALUE_MASK) == 0 ? trunc_to_int(v * 1.1 + 1.9)
                                                               : trunc_to_int(v * 1.32 + 6.2);
  ch::modulation.put(block, static_cast<std::uint64_t>(std::min(w, MODULATION_MAX)));
}

// Runs after the tracking and tone steps, since it clears every bit of the option bytes that is
// not listed as kept. The fields ending in _off are inverted: they are set when the slot's flag is
// clear.
void encode_options(Block block, const ChannelSlot& slot, const ChannelContext& c) {
  ch::ste.set(block, (slot.rx_tone & RX_TONE_STE) != 0);
  ch::lit_off.set(block, (slot.rx_tone & RX_TONE_LIT) == 0);
  ch::tne_off.set(block, (slot.tx_tone & TX_TONE_TNE) == 0);
  ch::os_off.set(block, (slot.rx_tone & RX_TONE_OS) == 0);
  ch::txl.set(block, (slot.slot_flags & SLOT_TXL) != 0);
  // The option bytes' other bits are cleared, all but those listed.
  const auto keep_only = [&](const MapField& byte, std::initializer_list<MapField> kept) {
    std::uint8_t mask = 0;
    for (const MapField& f : kept) mask = static_cast<std::uint8_t>(mask | f.mask());
    byte.at(block) &= mask;
  };
  if (c.layout == Layout::standard) {
    ch::modulation.at(block) &= ch::modulation.mask();
    keep_only(ch::rx_options, {ch::lit_off, ch::ste});
    // Sets all bits around the high-power flag, so the byte ends as 0xFF for high power and 0x7F
    // for low.
    block[ch::power_byte.offset] |= static_cast<std::uint8_t>(~ch::high_power_flag.mask());
    // Kept bits that are not set in this function, such as channel_option and the two tone
    // direction bits, stay as the block already has them.
    keep_only(ch::tx_options, {ch::tne_off, ch::txl, ch::os_off, ch::channel_option,
                               ch::tx_tone_above, ch::rx_tone_above});
    return;
  }
  ch::hi.set(block, (slot.tx_tone & TX_TONE_HI) != 0);
  ch::scn.set(block, radio_profile(c.radio_code).scan_flag_always || (slot.tx_tone & TX_TONE_SCN) != 0);
  ch::p47_decode.set(block, (slot.rx_tone & RX_TONE_P47) != 0);
  // Needs both the record-wide enable and the slot's own flag.
  ch::qx_star.set(block, (c.star_flags & STAR_ENABLED) != 0 && (slot.tx_tone & TX_TONE_QXSTAR) != 0);
  ch::channel_option.set(block, (c.radio_flags & RADIO_CHANNEL_OPTION) != 0);
  ch::st.set(block, (slot.slot_flags & SLOT_ST) != 0);
  keep_only(ch::rx_options, {ch::lit_off, ch::scn, ch::ste});
  ch::power_byte.put(block, 0xFF);
  keep_only(ch::tx_options, {ch::tne_off, ch::txl, ch::hi, ch::os_off, ch::channel_option,
                             ch::qx_star, ch::st});
}

}  // namespace

// The tracking points are a view into the image, so the image must outlive the context.
ChannelContext channel_context(const RadioImage& image, const PersonalityRecord& record,
                               Layout layout, int radio_code) {
  ChannelContext c{layout,
                   record.band,
                   radio_code,
                   record.radio_flags,
                   record.star_flags,
                   image.block(image_map::TRACKING_BLOCK)};
  return c;
}

bool SynthResult::fits() const {
  auto within = [](std::int64_t v, std::uint32_t most) {
    return v >= 0 && v <= std::int64_t{most};
  };
  return within(a, SYNTH_A_MAX) && within(n, SYNTH_N_MAX) && within(r, SYNTH_R_MAX);
}

// Splits mhz / step into 128 * n + a. 146.0 MHz at 5 kHz is 29200 steps: n = 228 (29184) and a =
// 16, with r = 2640. The small addition on receive keeps a quotient just under a whole number from
// losing one n.
SynthResult synth_counts(double mhz, double step, bool receive) {
  SynthResult s;
  s.r = trunc_to_int(SYNTH_REFERENCE_MHZ / step + 0.000005);
  const double ntot = mhz / step;
  s.n = receive ? trunc_to_int(ntot / 128 + 0.000001) : trunc_to_int(ntot / 128);
  s.a = trunc_to_int(ntot - static_cast<double>(128 * s.n) + 0.5);
  // Rounding can lift a to 128 when the quotient sits just below a multiple: 29311.9999 gives n =
  // 228, a = 128, which is carried to n = 229, a = 0.
  if (s.a == 128) {
    s.a = 0;
    s.n += 1;
  }
  return s;
}

// Linear interpolation, from p0 to p1 below medium and from p1 to p2 above it, both over the span
// d between low and medium. Band edges are compared with the exact f, but the slope uses whole
// MHz. With points 100, 120, 150 and low 136, medium 146, f = 141.7 gives 100 + 20 * 5 / 10 = 110.
// Unclamped, the line runs on past the edges and may leave the byte range.
std::int64_t interpolated_level(int p0, int p1, int p2, double low, double medium, double high,
                                double f, bool clamped) {
  const double d = static_cast<double>(trunc_to_int(medium)) - low;
  if (d == 0.0) return p0;  // no tracking points for this band
  const double whole = static_cast<double>(trunc_to_int(f));
  if (f < medium) {
    if (clamped && f < low) return p0;
    const double x = whole - low;
    return trunc_to_int((p1 - p0) * x / d + p0 + 0.5);
  }
  if (clamped && f > high) return p2;
  const double x = whole - medium;
  return trunc_to_int((p2 - p1) * x / d + p1 + 0.5);
}

// A channel that does not transmit is judged by its squelch alone. Modulation is checked here
// before the tone scaling that encode_tracking applies.
bool ChannelLevels::fits() const {
  auto byte = [](std::int64_t v) { return v >= 0 && v <= 0xFF; };
  if (!byte(squelch_open) || !byte(squelch_close)) return false;
  if (!transmits) return true;
  return byte(high_power) && byte(low_power) && modulation >= 0 && modulation <= MODULATION_MAX;
}

// A frequency of 0 means absent: without f_rx the opening squelch keeps its initial value, and
// without f_tx the power and modulation levels do.
ChannelLevels channel_levels(const ChannelContext& c, double f_tx, double f_rx) {
  const BandParams p = band_params(c.band, f_tx);
  const ConstBlock& t = c.tracking;
  ChannelLevels levels;
  // On the 800 MHz band a transmit frequency above the mobile band is talkaround (see
  // image/tables.h for the two thresholds); on the other bands the radio decides, and only
  // in the Standard layout.
  levels.talkaround = c.band == BAND_800 ? f_tx > TALKAROUND_ABOVE_MHZ
                                         : (c.layout == Layout::standard &&
                                            radio_profile(c.radio_code).standard_talkaround);
  // The level of a quantity at a frequency, from its three points.
  auto level = [&](TrackingIndex q, double low, double medium, double high, double f, bool clamped) {
    const auto& at = TRACKING_QUANTITIES[q].points;
    return interpolated_level(t[at[0]], t[at[1]], t[at[2]], low, medium, high, f, clamped);
  };
  if (f_rx > 0.0) levels.squelch_open = level(TQ_SQUELCH, p.rx_low, p.rx_medium, p.rx_high, f_rx, true);
  levels.squelch_close = levels.squelch_open + ch::CLOSE_MARGIN;
  levels.transmits = f_tx > 0.0;
  if (levels.transmits) {
    // The talkaround points are not clamped at the band edges.
    const bool ta = levels.talkaround;
    auto tx_level = [&](TrackingIndex q) {
      return level(q, p.tx_low, p.tx_medium, p.tx_high, f_tx, !ta);
    };
    levels.high_power = tx_level(ta ? TQ_TA_HIGH_POWER : TQ_HIGH_POWER);
    levels.low_power = tx_level(ta ? TQ_TA_LOW_POWER : TQ_LOW_POWER);
    levels.modulation = tx_level(ta ? TQ_TA_MODULATION : TQ_MODULATION);
  }
  return levels;
}

// Stored back to front: "AB" puts A in byte 7 and B in byte 6. The blanks go in first, so a
// shorter name leaves nothing of an older one; eight characters need no NUL.
void encode_channel_name(Block block, const ChannelSlot& slot) {
  for (std::size_t i = 0; i < ch::NAME_SIZE; ++i) block[ch::name.offset + i] = to_radio_char(' ');
  for (std::size_t i = 0; i < ch::NAME_SIZE && slot.name[i] != '\0'; ++i) {
    block[ch::name.offset + ch::NAME_SIZE - 1 - i] = to_radio_char(slot.name[i]);
  }
}

// A transmit frequency counts only when the channel also has a receive code. On the 800 MHz band k
// cancels the "- step" term, so code 3601 lies 45.0125 MHz above b; elsewhere code 1 lies at b +
// BAND_OFFSET_MHZ.
ChannelSynth channel_synth(const ChannelSlot& slot, int band) {
  const double b = band_params(band, 0.0).b;
  ChannelSynth s;
  if (positive(slot.tx_code) && positive(slot.rx_code)) {
    const double step = channel_step_mhz(band, (slot.slot_flags & SLOT_TX_6K25) != 0);
    const double k = band == BAND_800 ? step : BAND_OFFSET_MHZ;
    s.tx.present = true;
    s.tx.mhz = slot.tx_code * step + (b - step) + k;
    s.tx.counts = synth_counts(s.tx.mhz + 0.0, step, false);
  }
  if (positive(slot.rx_code)) {
    const double step = channel_step_mhz(band, (slot.slot_flags & SLOT_RX_6K25) != 0);
    const double k = band == BAND_800 ? STEP_800_MHZ : BAND_OFFSET_MHZ;
    s.rx.present = true;
    s.rx.mhz = slot.rx_code * step + (b - step) + k;
    // The offset is looked up by transmit frequency, so the transmit half must be worked out
    // first; without one it is looked up with 0. Only the counts include it: on band 1, 150.0 MHz
    // less -45 gives counts for 195.0 MHz, while rx.mhz stays 150.0 for the squelch lookup.
    const double if_offset = band_params(band, s.tx.mhz).if_offset;
    s.rx.counts = synth_counts(s.rx.mhz - if_offset, step, true);
  }
  return s;
}

// Leaves the name to the caller. An absent frequency leaves its synthesizer word in the block as
// it was.
void encode_channel(Block block, const ChannelSlot& slot, const ChannelContext& c) {
  const ChannelSynth s = channel_synth(slot, c.band);
  if (s.tx.present) write_synth(block, ch::tx_synth.offset, s.tx.counts);
  if (s.rx.present) write_synth(block, ch::rx_synth.offset, s.rx.counts);
  const double f_tx = s.tx.mhz;
  const double f_rx = s.rx.mhz;
  // Must precede encode_tracking, which reads this flag back to choose the power level.
  if (c.layout == Layout::standard) ch::high_power_flag.set(block, (slot.tx_tone & TX_TONE_HI) != 0);
  encode_tracking(block, slot, c, f_tx, f_rx);
  encode_tx_tone(block, slot, c.layout);
  encode_rx_tone(block, slot, c.band, c.layout);
  encode_options(block, slot, c);
  // Last, so that it covers every byte written above.
  set_block_checksum(block);
}

// The zeroed receive word is what makes the block decode as a channel with receive code 0.
void blank_channel(Block block) {
  for (std::size_t i = 0; i < ch::NAME_SIZE; ++i) block[ch::name.offset + i] = ch::BLANK_NAME[i];
  for (std::size_t i = 8; i < CHECKSUM_BYTE; ++i) block[i] = 0;
  set_block_checksum(block);
}

// Stops at the first slot without a receive code, so channels after a gap are not written and
// their blocks stay untouched. Slot i goes to block i + 1, and the header gets the number written.
void encode_channels_standard(RadioImage& image, const PersonalityRecord& record,
                              int radio_code) {
  const ChannelContext c = channel_context(image, record, Layout::standard, radio_code);
  std::size_t written = 0;
  while (written < MAX_STANDARD_BLOCKS && positive(record.channels[written].rx_code)) {
    const Block block = image.block(written + 1);
    encode_channel_name(block, record.channels[written]);
    encode_channel(block, record.channels[written], c);
    ++written;
  }
  std_hdr::channel_count.put(image.bytes, written);
}

// Each counted channel owns a fixed block, so an empty slot is blanked rather than skipped;
// skipping would shift all later channels.
void encode_channels_scan_system(RadioImage& image, const PersonalityRecord& record,
                                 int radio_code) {
  const ChannelContext c = channel_context(image, record, Layout::scan_system, radio_code);
  const std::size_t modes = ss_hdr::mode_count.get(image.bytes);
  const std::size_t per_mode = ss_hdr::channels_per_mode.get(image.bytes);
  std::size_t written = 0;
  for (std::size_t m = 0; m < modes; ++m) {
    for (std::size_t j = 0; j < per_mode; ++j) {
      if (written == MAX_SCAN_SYSTEM_BLOCKS) return;
      const Block block = image.block(written + 1);
      ++written;
      // A mode counted beyond the table holds no slot; such a block is blanked.
      const std::size_t slot_index = m * MAX_CHANNELS_PER_MODE + j;
      if (slot_index < SLOT_COUNT && positive(record.channels[slot_index].rx_code)) {
        encode_channel_name(block, record.channels[slot_index]);
        encode_channel(block, record.channels[slot_index], c);
      } else {
        blank_channel(block);
      }
    }
  }
}
