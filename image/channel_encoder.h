// Channel blocks of the radio image from the channel slots of a personality: name,
// synthesizer words, levels interpolated from the radio's tracking block, tone codes and
// option bits.
#pragma once

#include "common/personality.h"
#include "image/layout.h"

// What encoding one channel needs besides its slot.
struct ChannelContext {
  Layout layout = Layout::scan_system;
  int band = 0;
  int radio_code = 0;
  std::uint8_t radio_flags = 0;  // bit 6 goes into every Scan/System block
  std::uint8_t star_flags = 0;   // bit 0: QX Star enabled
  ConstBlock tracking;           // the radio's tracking block
};

ChannelContext channel_context(const RadioImage& image, const PersonalityRecord& record,
                               Layout layout, int radio_code);

// Standard layout: channels from the start of the table up to the first one not in use,
// at most 62, into blocks 1 upward; header byte 13 gets their number.
void encode_channels_standard(RadioImage& image, const PersonalityRecord& record,
                              int radio_code);
// Scan/System layout: every slot of the modes and channels that header bytes 14 and 13
// name, mode by mode from block 1, at most 48 blocks; slots not in use are blanked.
void encode_channels_scan_system(RadioImage& image, const PersonalityRecord& record,
                                 int radio_code);

// Name bytes 0-7: the characters in reverse order, the rest blank.
void encode_channel_name(Block block, const ChannelSlot& slot);
// Everything but the name, and the checksum.
void encode_channel(Block block, const ChannelSlot& slot, const ChannelContext& context);
// The block of a Scan/System slot not in use: BLANK, zeros, checksum.
void blank_channel(Block block);

struct SynthResult {
  std::int64_t a = 0, n = 0, r = 0;
  // Whether the counts fit the bit fields of the synthesizer word (A 7 bits, N 10, R 14);
  // counts that do not would set the synthesizer to some other frequency.
  bool fits() const;
};
// Synthesizer counts for frequency `mhz` at `step`; the receive side rounds its coarse
// count up by a small epsilon.
SynthResult synth_counts(double mhz, double step, bool receive);

// One side of a channel as the encoder sets its synthesizer.
struct SideSynth {
  bool present = false;  // the side has a frequency and gets a synthesizer word
  double mhz = 0.0;      // its channel frequency, 0.0 when not present
  SynthResult counts;    // receive side: for the frequency less the band's IF offset
};
struct ChannelSynth {
  SideSynth tx, rx;
};
// Frequencies and synthesizer counts of both sides of a slot on a band: the transmit side
// only when both codes are positive, the receive side when its code is.
ChannelSynth channel_synth(const ChannelSlot& slot, int band);

// Level interpolated from three tracking points p0, p1, p2 at the frequencies L, M, H, as
// computed: it can lie outside 0..255 where the points are steep or, unclamped, far from
// the frequency; its byte keeps the low 8 bits.
std::int64_t interpolated_level(int p0, int p1, int p2, double low, double medium, double high,
                                double mhz, bool clamped);

// Transmit modulation is a 5-bit field.
inline constexpr std::int64_t MODULATION_MAX = static_cast<std::int64_t>(ch::modulation.max());

// Levels of a channel from the radio's tracking points, before they are stored: squelch
// opening and closing (0 and 5 without a receive frequency) and, for a channel that
// transmits (f_tx above 0), high and low power and modulation from the normal or the
// talkaround points.
struct ChannelLevels {
  bool talkaround = false;
  std::int64_t squelch_open = 0, squelch_close = 0;
  bool transmits = false;
  std::int64_t high_power = 0, low_power = 0, modulation = 0;
  // Whether each fits its field: the squelch and power levels a byte, the modulation 5 bits.
  bool fits() const;
};
ChannelLevels channel_levels(const ChannelContext& context, double f_tx, double f_rx);
