// Building personality records for tests and sample files from a short description: radio
// type, band, modes, and channels given in MHz and Hz instead of frequency codes and bit
// fields. Everything else in the record stays plain data that a test sets directly.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string_view>

#include "common/personality.h"

namespace fixture {

// A squelch tone of one channel side.
struct Tone {
  ToneType type = ToneType::none;
  std::uint16_t value = 0;  // code number, or tenths of a hertz
};

inline Tone no_tone() { return {}; }
// A tone frequency such as 100.0 or 131.8 Hz.
inline Tone tone_hz(double hz) {
  return {ToneType::frequency, static_cast<std::uint16_t>(std::lround(hz * 10.0))};
}
// A digital code written as its three octal digits read as decimal (023 -> 23).
inline Tone digital(int code) { return {ToneType::digital, static_cast<std::uint16_t>(code)}; }
inline Tone inverted(int code) { return {ToneType::inverted, static_cast<std::uint16_t>(code)}; }

// One channel. A frequency of 0.0 means none on that side.
struct Channel {
  double tx_mhz = 0.0;
  double rx_mhz = 0.0;
  Tone tx_tone{};
  Tone rx_tone{};
  std::uint8_t cct = 0;
  std::string_view name{};
  std::uint16_t tx_flags = 0;   // TX_TONE_TNE, TX_TONE_HI, TX_TONE_QXSTAR, TX_TONE_SCN
  std::uint16_t rx_flags = 0;   // RX_TONE_LIT, RX_TONE_OS, RX_TONE_P47, RX_TONE_STE
  std::uint8_t slot_flags = 0;  // SLOT_ST, SLOT_TXL (the step bits are set from the frequency)
};

struct FrequencyCode {
  std::uint16_t code = 0;
  bool step_6k25 = false;
};

// The code of a frequency on `band`: on the 12.5 kHz raster above 800 MHz, otherwise on the
// 5 kHz raster when it lies on it, else on the 6.25 kHz raster. A frequency on none of them,
// or outside 1..32767 codes, is a mistake in the description and stops the program.
inline FrequencyCode frequency_code(double mhz, int band) {
  if (mhz == 0.0) return {};
  const BandInfo* info = band_info(band);
  if (info == nullptr) std::abort();
  const double offset = mhz - info->base_mhz;
  auto on_raster = [&](double step, FrequencyCode& out) {
    const double steps = offset / step;
    const double whole = std::round(steps);
    if (std::fabs(steps - whole) > 1e-6 || whole < 0.0 || whole > 32766.0) return false;
    out.code = static_cast<std::uint16_t>(whole + 1.0);
    return true;
  };
  FrequencyCode out;
  if (band == BAND_800) {
    if (!on_raster(STEP_800_MHZ, out)) std::abort();
    return out;
  }
  if (on_raster(STEP_5K_MHZ, out)) return out;
  if (!on_raster(STEP_6K25_MHZ, out)) std::abort();
  out.step_6k25 = true;
  return out;
}

// Copies `text` into a fixed-size text field, NUL-padded. A text as long as the field fills it
// without a terminator, as the radio revision field is kept; a longer text stops the program.
template <std::size_t N>
void set_text(char (&field)[N], std::string_view text) {
  if (text.size() > N) std::abort();
  std::memset(field, 0, N);
  if (!text.empty()) std::memcpy(field, text.data(), text.size());
}

inline ChannelSlot make_slot(const Channel& ch, int band) {
  ChannelSlot s{};
  const FrequencyCode tx = frequency_code(ch.tx_mhz, band);
  const FrequencyCode rx = frequency_code(ch.rx_mhz, band);
  s.tx_code = tx.code;
  s.rx_code = rx.code;
  s.tx_tone = static_cast<std::uint16_t>((ch.tx_tone.value & TONE_VALUE_MASK) | ch.tx_flags);
  s.rx_tone = static_cast<std::uint16_t>((ch.rx_tone.value & TONE_VALUE_MASK) | ch.rx_flags);
  unsigned flags = ch.slot_flags & (SLOT_ST | SLOT_TXL);
  if (tx.step_6k25) flags |= SLOT_TX_6K25;
  if (rx.step_6k25) flags |= SLOT_RX_6K25;
  flags |= static_cast<unsigned>(ch.tx_tone.type) << SLOT_TX_TONE_TYPE_SHIFT;
  flags |= static_cast<unsigned>(ch.rx_tone.type) << SLOT_RX_TONE_TYPE_SHIFT;
  s.slot_flags = static_cast<std::uint8_t>(flags);
  s.cct = ch.cct;
  if (ch.name.size() > 8) std::abort();
  set_text(s.name, ch.name);
  return s;
}

// Replaces the squelch tone of one side of a slot (`tx` true: transmit), keeping its flags.
inline void set_tone(ChannelSlot& s, bool tx, Tone tone) {
  const int shift = tx ? SLOT_TX_TONE_TYPE_SHIFT : SLOT_RX_TONE_TYPE_SHIFT;
  s.slot_flags = static_cast<std::uint8_t>((s.slot_flags & ~(3u << shift)) |
                                           (static_cast<unsigned>(tone.type) << shift));
  std::uint16_t& word = tx ? s.tx_tone : s.rx_tone;
  word = static_cast<std::uint16_t>((word & ~TONE_VALUE_MASK) | (tone.value & TONE_VALUE_MASK));
}

// An all-zero record of the given type and band with `modes` modes of `channels_per_mode`
// channels; the absolute channel numbers count `channels_per_mode` channels per mode.
// A Standard radio gets one mode and the channel count of its list.
inline PersonalityRecord make_personality(std::uint8_t type, int band, int modes,
                                          int channels_per_mode) {
  PersonalityRecord r{};
  r.radio_type = type;
  r.band = static_cast<std::uint8_t>(band);
  r.mode_count = static_cast<std::uint8_t>(modes);
  r.channels_per_mode = static_cast<std::uint8_t>(channels_per_mode);
  r.channel_number_stride = static_cast<std::uint8_t>(channels_per_mode);
  return r;
}

// Channels 1, 2, ... of mode `mode` (1..8) of a Scan or System radio.
inline void set_mode_channels(PersonalityRecord& r, int mode, std::span<const Channel> list) {
  if (mode < 1 || mode > MAX_MODES || list.size() > MAX_CHANNELS_PER_MODE) std::abort();
  int c = 1;
  for (const Channel& ch : list) mode_slot(r, mode, c++) = make_slot(ch, r.band);
}
inline void set_mode_channels(PersonalityRecord& r, int mode, std::initializer_list<Channel> list) {
  set_mode_channels(r, mode, std::span<const Channel>(list.begin(), list.size()));
}

// Channels 1, 2, ... of the flat list of a Standard radio.
inline void set_standard_channels(PersonalityRecord& r, std::span<const Channel> list) {
  if (list.size() > SLOT_COUNT) std::abort();
  std::size_t i = 0;
  for (const Channel& ch : list) r.channels[i++] = make_slot(ch, r.band);
}
inline void set_standard_channels(PersonalityRecord& r, std::initializer_list<Channel> list) {
  set_standard_channels(r, std::span<const Channel>(list.begin(), list.size()));
}

inline std::span<const unsigned char> record_bytes(const PersonalityRecord& r) {
  return {reinterpret_cast<const unsigned char*>(&r), sizeof r};
}

}  // namespace fixture
