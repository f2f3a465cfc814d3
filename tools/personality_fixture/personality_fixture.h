// Building personality records for tests and sample files from a short description: radio
// type, band, modes, and channels given in MHz and Hz instead of frequency codes and bit
// fields. Everything else in the record stays plain data that a test sets directly.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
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


// A random personality that the programmer would accept: a random type, band and shape,
// channels on the band's steps with tones the radio can make, radio-wide values within what
// the image holds, and random bytes wherever no program reads (the unused bytes, the rest
// of each text field after its end), so that a copy that drops them shows.
inline PersonalityRecord random_personality(std::mt19937& rng) {
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
  auto byte = [&] { return static_cast<std::uint8_t>(pick(0, 255)); };
  static constexpr int BANDS[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  static constexpr double TONES[] = {67.0, 71.9, 77.0, 88.5, 100.0, 103.5, 110.9, 123.0,
                                     131.8, 146.2, 156.7, 167.9, 179.9, 192.8, 210.7, 250.3};
  static constexpr int CODES[] = {23, 25, 26, 31, 32, 43, 47, 51, 54, 65, 71, 72, 114, 131,
                                  155, 162, 165, 205, 223, 245, 251, 261, 263, 265, 306, 311,
                                  315, 331, 343, 346, 351, 364, 365, 371, 411, 412, 413, 423,
                                  431, 432, 445, 464, 465, 466, 503, 506, 516, 532, 546, 565,
                                  606, 612, 624, 627, 631, 632, 654, 662, 664, 703, 712, 723,
                                  731, 732, 734, 743, 754};
  const int type = pick(0, 2);
  const int band = BANDS[pick(0, 10)];
  int modes = 1, per_mode = pick(1, 48);
  if (type != RADIO_STANDARD) {
    modes = pick(1, 8);
    per_mode = pick(1, 48 / modes);
  } else {
    per_mode = pick(1, 62);
  }
  PersonalityRecord r{};
  auto* bytes = reinterpret_cast<std::uint8_t*>(&r);
  for (std::size_t i = 0; i < sizeof r; ++i) bytes[i] = byte();  // every byte, then the fields
  r.radio_type = static_cast<std::uint8_t>(type);
  r.band = static_cast<std::uint8_t>(band);
  r.mode_count = static_cast<std::uint8_t>(modes);
  r.channels_per_mode = static_cast<std::uint8_t>(per_mode);
  r.channel_number_stride = static_cast<std::uint8_t>(pick(0, 1) ? per_mode : byte());
  r.min_volume = static_cast<std::uint8_t>(pick(0, 31));
  r.power_up_volume = static_cast<std::uint8_t>(pick(0, 31));
  r.power_up_mode = static_cast<std::uint8_t>(pick(0, modes));
  r.dtmf_digit_ms = static_cast<std::uint16_t>(pick(0, 6900));
  r.dtmf_star_hash_ms = static_cast<std::uint16_t>(pick(0, 6900));
  r.dtmf_pause_ms = static_cast<std::uint16_t>(pick(0, 25599));
  r.emergency_start_delay_ms = static_cast<std::uint16_t>(pick(0, 9215));
  r.scan_resume_delay = static_cast<std::uint16_t>(pick(0, 255));
  r.star_id = static_cast<std::uint16_t>(pick(0, 0x3FFF));
  static constexpr std::uint16_t P47[] = {0, 0, 3497, 10000, 15000, 6000, 8800, 20000};
  for (auto& t : r.p47_group1_tones) t = P47[pick(0, 7)];
  for (auto& t : r.p47_group2_tones) t = P47[pick(0, 7)];

  static constexpr char PRINTABLE[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz0123456789-.,/#\\\"";
  static constexpr char NAME_CHARS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-<=>*/()@ ";
  // Text of up to `most` characters followed by a NUL; the bytes after it stay random.
  auto text = [&](char* field, std::size_t most, const char* chars, std::size_t n_chars) {
    const auto length = static_cast<std::size_t>(pick(0, static_cast<int>(most)));
    for (std::size_t i = 0; i < length; ++i) field[i] = chars[pick(0, static_cast<int>(n_chars) - 1)];
    field[length] = '\0';
  };
  text(r.serial, 12, PRINTABLE, sizeof PRINTABLE - 1);
  for (auto& line : r.radio_text) text(line, 34, PRINTABLE, sizeof PRINTABLE - 1);
  static constexpr char DIAL[] = "0123456789*# ";
  for (auto& number : r.phone_numbers) text(number, 16, DIAL, sizeof DIAL - 1);
  if (pick(0, 1)) {
    std::memset(r.programmed_date, 0, sizeof r.programmed_date);  // never programmed
  } else {
    set_text(r.programmed_date, pick(0, 1) ? "3-7-91" : "12-31-124");
    set_text(r.software_revision, pick(0, 1) ? "03" : "9");
  }

  const BandInfo* info = band_info(band);
  const double low = band == BAND_800 ? info->base_mhz : info->base_mhz + 10.0;
  const double span = band == BAND_800 ? 64.0 : 18.0;
  auto frequency = [&] {
    const double step = band == BAND_800 ? STEP_800_MHZ : (pick(0, 1) ? STEP_5K_MHZ : STEP_6K25_MHZ);
    return low + step * pick(0, static_cast<int>(span / step));
  };
  auto tone = [&]() -> Tone {
    switch (pick(0, 3)) {
      case 0: return no_tone();
      case 1: return digital(CODES[pick(0, static_cast<int>(std::size(CODES)) - 1)]);
      case 2: return tone_hz(TONES[pick(0, static_cast<int>(std::size(TONES)) - 1)]);
      default: return inverted(CODES[pick(0, static_cast<int>(std::size(CODES)) - 1)]);
    }
  };
  // A receive side of value 0 has no tone to the radio, whatever its type says.
  auto rx_tone = [&]() -> Tone {
    if (pick(0, 7) == 0) return {static_cast<ToneType>(pick(1, 3)), 0};
    return tone();
  };
  auto channel = [&](int index) {
    Channel ch;
    ch.rx_mhz = frequency();
    ch.tx_mhz = pick(0, 5) == 0 ? 0.0 : frequency();
    ch.tx_tone = tone();
    ch.rx_tone = rx_tone();
    ch.cct = static_cast<std::uint8_t>(pick(0, 128));
    ch.tx_flags = static_cast<std::uint16_t>(pick(0, 15) << 12);
    ch.rx_flags = static_cast<std::uint16_t>(pick(0, 15) << 12);
    ch.slot_flags = static_cast<std::uint8_t>(pick(0, 3));
    char name[9] = {};
    const int length = pick(0, 8);
    for (int i = 0; i < length; ++i) name[i] = NAME_CHARS[pick(0, static_cast<int>(sizeof NAME_CHARS) - 2)];
    ch.name = std::string_view(name, static_cast<std::size_t>(length));
    ChannelSlot s = make_slot(ch, band);
    // Random bytes after the name's end, as an editor may leave them.
    for (std::size_t i = static_cast<std::size_t>(length) + 1; i < sizeof s.name; ++i) s.name[i] = static_cast<char>(byte());
    (void)index;
    return s;
  };
  if (type == RADIO_STANDARD) {
    const int used = pick(0, per_mode);
    for (int c = 0; c < used; ++c) r.channels[c] = channel(c);
    if (used < SLOT_COUNT) r.channels[used].rx_code = 0;  // the list ends here
    // The report shows the first channel even when it is not in use, and runs on from it.
    if (used == 0) r.channels[1].rx_code = 0;
  } else {
    // Modes may be empty, and a mode's channels may have gaps (the first channel too): the
    // programmer gives the radio every channel of a mode, wherever the unused ones lie. The
    // slot after a mode's channels is not in use, so that the report, which runs on from
    // the first channel while the slots are in use, stops within the mode.
    for (int m = 1; m <= MAX_MODES; ++m) {
      const int used = m <= modes ? pick(0, per_mode) : 0;
      for (int c = 1; c <= MAX_CHANNELS_PER_MODE; ++c) {
        ChannelSlot& s = mode_slot(r, m, c);
        if (c <= used && pick(0, 5) != 0) s = channel(c);
        else if (c <= used + 1 || m > modes || c <= per_mode + 1) s.rx_code = 0;  // not in use
        else s.rx_code = static_cast<std::uint16_t>(s.rx_code & 0x7FFF);     // beyond the mode
      }
    }
  }
  // The report shows the first channel of the list even when it is not in use, with every
  // byte of it; an editor leaves such a slot clear.
  if (r.channels[0].rx_code == 0) r.channels[0] = ChannelSlot{};
  return r;
}

}  // namespace fixture
