// The radio's memory map, declared once: every region of the 2048 bytes in each layout and
// every field of each region with its name, place, bits and meaning. The encoders, the
// decoders, maint's write-back and tracking screens, radioimage's reports, the simulator's
// factory memory and the programming run's checks all read their bytes through it, so a
// field is known here and nowhere else.
//
// A field is named by where it lies within its region (a header byte, a byte of a channel
// block, of a mode entry, of a tracking block): `get` and `put` take the bytes of that
// region (or entry), so the same field serves every channel block or mode entry.
// A field with a `report` key is shown by radioimage (show --json and diff) under that key;
// adding one is adding a row here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/radio_memory.h"

enum class Layout : std::uint8_t { standard, scan_system };

// One region of the memory: its first byte and length.
struct Region {
  std::size_t offset;
  std::size_t size;
  constexpr std::size_t end() const { return offset + size; }
};

// One field: `bits` bits from bit `bit` of byte `offset` on; a field wider than its first
// byte runs on over the following bytes, least significant first.
struct MapField {
  std::string_view name;
  std::size_t offset = 0;
  unsigned bit = 0;
  unsigned bits = 8;
  std::string_view meaning;
  std::string_view report = {};  // key radioimage shows it under ("power_up.volume"); "" none
  std::uint64_t fixed = 0;       // a field that always holds one value: that value

  constexpr std::size_t size() const { return (bit + bits + 7) / 8; }
  // Whether the field is a number get and put can carry; a longer one (a name, a table of
  // fixed bytes) is only a place.
  constexpr bool is_value() const { return bit + bits <= 64; }
  constexpr std::uint64_t max() const { return bits >= 64 ? ~0ull : (1ull << bits) - 1; }
  // The bits of a field within one byte, in place: 0x1F for bits 0 to 4.
  constexpr std::uint8_t mask() const { return static_cast<std::uint8_t>(max() << bit); }

  constexpr std::uint64_t get(std::span<const std::uint8_t> bytes) const {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < size() && i < 8; ++i) v |= std::uint64_t{bytes[offset + i]} << (8 * i);
    return (v >> bit) & max();
  }
  constexpr bool on(std::span<const std::uint8_t> bytes) const { return get(bytes) != 0; }
  // Stores the low `bits` bits of `value`; the other bits of the bytes keep their values.
  constexpr void put(std::span<std::uint8_t> bytes, std::uint64_t value) const {
    std::uint64_t v = 0;
    const std::size_t n = size() < 8 ? size() : 8;
    for (std::size_t i = 0; i < n; ++i) v |= std::uint64_t{bytes[offset + i]} << (8 * i);
    v = (v & ~(max() << bit)) | ((value & max()) << bit);
    for (std::size_t i = 0; i < n; ++i) bytes[offset + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
  constexpr void set(std::span<std::uint8_t> bytes, bool value) const { put(bytes, value ? 1 : 0); }
  // The first byte of a field, to write in place.
  constexpr std::uint8_t& at(std::span<std::uint8_t> bytes) const { return bytes[offset]; }
};

using MapFields = std::span<const MapField>;

// --- Header block (block 0) ---------------------------------------------------------------

// Bytes 0 to 10, the same in both layouts.
namespace hdr {
inline constexpr MapField image_mark{.name = "image_mark", .offset = 0, .bits = 24,
                                  .meaning = "47h 32h 20h", .fixed = 0x203247};
inline constexpr MapField band_letter{.name = "band_letter", .offset = 3,
                                   .meaning = "ASCII band letter of the radio"};
inline constexpr MapField radio_type{.name = "radio_type_code", .offset = 4,
                                  .meaning = "1 Scan, 2 System, 3 Standard where the radio carries "
                                             "the personality's type; else the radio's own",
                                  .report = "radio_type_code"};
inline constexpr MapField radio_own{.name = "radio_own", .offset = 5, .bits = 24,
                                 .meaning = "the radio's own bytes, never written"};
// Each date byte holds two decimal digits, the tens in the low nibble.
inline constexpr MapField date_month{.name = "date_month", .offset = 8,
                                  .meaning = "month of programming, 1-12"};
inline constexpr MapField date_day{.name = "date_day", .offset = 9,
                                .meaning = "day of programming"};
inline constexpr MapField date_year{.name = "date_year", .offset = 10,
                                 .meaning = "year of programming counted from 1900"};
inline constexpr Region date{8, 3};
}  // namespace hdr
inline constexpr std::uint8_t IMAGE_MARK[3] = {0x47, 0x32, 0x20};

// Standard layout, bytes 11 to 31.
namespace std_hdr {
inline constexpr MapField home_channel{.name = "home_channel", .offset = 11, .meaning = "1-based"};
inline constexpr MapField power_up_channel{.name = "power_up_channel", .offset = 12,
                                        .meaning = "channel selected at power-up",
                                        .report = "power_up.channel"};
inline constexpr MapField channel_count{.name = "channel_count", .offset = 13,
                                     .meaning = "channel blocks after the header, 0-62",
                                     .report = "channel_count"};
inline constexpr MapField power_up_volume{.name = "power_up_volume", .offset = 14, .bits = 5,
                                       .meaning = "volume at power-up", .report = "power_up.volume"};
inline constexpr MapField minimum_volume{.name = "minimum_volume", .offset = 15, .bits = 5,
                                      .meaning = "lowest volume", .report = "power_up.minimum_volume"};
inline constexpr MapField fixed_a3{.name = "fixed_a3", .offset = 16, .meaning = "A3h", .fixed = 0xA3};
inline constexpr MapField fixed_92{.name = "fixed_92", .offset = 17, .meaning = "92h", .fixed = 0x92};
inline constexpr MapField programmed_power_up{.name = "programmed_power_up", .offset = 18, .bit = 0,
                                           .bits = 1,
                                           .meaning = "power up on the programmed channel",
                                           .report = "power_up.programmed"};
inline constexpr MapField zero_18_1{.name = "zero_18_1", .offset = 18, .bit = 1, .bits = 1,
                                 .meaning = "written as 0"};
inline constexpr MapField zero_18_2{.name = "zero_18_2", .offset = 18, .bit = 2, .bits = 1,
                                 .meaning = "written as 0"};
inline constexpr MapField zero_18_4{.name = "zero_18_4", .offset = 18, .bit = 4, .bits = 1,
                                 .meaning = "written as 0"};
inline constexpr MapField beep{.name = "beep", .offset = 18, .bit = 5, .bits = 1, .meaning = "beep on"};
inline constexpr MapField fixed_18{.name = "fixed_18", .offset = 18, .bit = 6, .bits = 2, .meaning = "01",
                                .fixed = 1};
inline constexpr MapField fixed_19{.name = "fixed_19", .offset = 19, .bits = 48,
                                .meaning = "56h 5Eh 68h 72h 7Dh 89h", .fixed = 0x897D72685E56};
inline constexpr MapField checksum{.name = "checksum", .offset = 31, .meaning = "block checksum"};
}  // namespace std_hdr

// Volume levels are five-bit fields of the header in both layouts.
inline constexpr unsigned VOLUME_MAX = static_cast<unsigned>(std_hdr::power_up_volume.max());

// Scan/System layout, bytes 11 to 31 (no checksum).
namespace ss_hdr {
inline constexpr MapField power_up_channel{.name = "power_up_channel", .offset = 11,
                                        .meaning = "channel selected at power-up, 1-based",
                                        .report = "power_up.channel"};
inline constexpr MapField power_up_mode{.name = "power_up_mode", .offset = 12, .bits = 4,
                                     .meaning = "mode selected at power-up, 1-based",
                                     .report = "power_up.mode"};
inline constexpr MapField ramp_around{.name = "ramp_around", .offset = 12, .bit = 4, .bits = 1,
                                   .meaning = "channel selection wraps around"};
inline constexpr MapField dtmf_silent{.name = "dtmf_silent", .offset = 12, .bit = 5, .bits = 1,
                                   .meaning = "DTMF tones not heard in the speaker"};
inline constexpr MapField p47_kept{.name = "p47_kept_after_ptt", .offset = 12, .bit = 6, .bits = 1,
                                .meaning = "Page 47 stays enabled after a transmission"};
inline constexpr MapField home_key_emergency{.name = "home_key_emergency", .offset = 12, .bit = 7,
                                          .bits = 1, .meaning = "the home key raises an emergency"};
inline constexpr MapField channels_per_mode{.name = "channels_per_mode", .offset = 13,
                                         .meaning = "channel blocks of each mode, 1-48",
                                         .report = "channels_per_mode"};
inline constexpr MapField mode_count{.name = "mode_count", .offset = 14, .bits = 4,
                                  .meaning = "number of modes, 1-8", .report = "mode_count"};
inline constexpr MapField no_scan_across{.name = "no_scan_across_modes", .offset = 14, .bit = 4,
                                      .bits = 1, .meaning = "scanning stays within the mode"};
inline constexpr MapField p47_or_tones{.name = "p47_or_tones", .offset = 14, .bit = 7, .bits = 1,
                                    .meaning = "Page 47 and squelch tones combine with OR"};
inline constexpr MapField power_up_volume{.name = "power_up_volume", .offset = 15, .bits = 5,
                                       .meaning = "volume at power-up", .report = "power_up.volume"};
inline constexpr MapField minimum_volume{.name = "minimum_volume", .offset = 16, .bits = 5,
                                      .meaning = "lowest volume", .report = "power_up.minimum_volume"};
inline constexpr MapField fixed_a3{.name = "fixed_a3", .offset = 17, .meaning = "A3h", .fixed = 0xA3};
inline constexpr MapField fixed_92{.name = "fixed_92", .offset = 18, .meaning = "92h", .fixed = 0x92};
inline constexpr MapField programmed_power_up{.name = "programmed_power_up", .offset = 19, .bit = 0,
                                           .bits = 1,
                                           .meaning = "power up on the programmed mode and channel",
                                           .report = "power_up.programmed"};
inline constexpr MapField emergency{.name = "emergency_enabled", .offset = 19, .bit = 1, .bits = 1,
                                 .meaning = "emergency enabled"};
inline constexpr MapField several_modes{.name = "several_modes", .offset = 19, .bit = 2, .bits = 1,
                                     .meaning = "a System radio with more than one mode"};
inline constexpr MapField emergency_lock{.name = "emergency_lock", .offset = 19, .bit = 4, .bits = 1,
                                      .meaning = "lock on the emergency channel"};
inline constexpr MapField beep{.name = "beep", .offset = 19, .bit = 5, .bits = 1, .meaning = "beep on"};
inline constexpr MapField fixed_19{.name = "fixed_19", .offset = 19, .bit = 6, .bits = 2, .meaning = "01",
                                .fixed = 1};
inline constexpr MapField fixed_20{.name = "fixed_20", .offset = 20, .bits = 32,
                                .meaning = "74h 77h 25h 00h", .fixed = 0x00257774};
inline constexpr MapField scan_resume_delay{.name = "scan_resume_delay", .offset = 24,
                                         .meaning = "hang-and-scan resume delay, tenths of a second"};
inline constexpr MapField scan_enabled{.name = "scan_enabled", .offset = 25, .bit = 1, .bits = 1,
                                    .meaning = "scan enabled"};
inline constexpr MapField p1_from_keypad{.name = "p1_from_keypad", .offset = 25, .bit = 2, .bits = 1,
                                      .meaning = "priority-1 channel programmed from the keypad"};
inline constexpr MapField p1_selected{.name = "p1_selected", .offset = 25, .bit = 3, .bits = 1,
                                   .meaning = "priority-1 is the selected channel"};
inline constexpr MapField scan_with_tones{.name = "scan_with_tones", .offset = 25, .bit = 6, .bits = 1,
                                       .meaning = "scan with squelch tones"};
inline constexpr MapField home_channel{.name = "home_channel", .offset = 26,
                                    .meaning = "absolute channel number; 0 none"};
inline constexpr MapField p1_channel{.name = "p1_channel", .offset = 27,
                                  .meaning = "priority-1 channel, absolute; 0 none or selected"};
inline constexpr MapField p2_channel{.name = "p2_channel", .offset = 28,
                                  .meaning = "priority-2 channel, absolute; 0 none"};
inline constexpr MapField emergency_channel{.name = "emergency_channel", .offset = 29,
                                         .meaning = "absolute; 0 the selected channel"};
inline constexpr MapField home_mode{.name = "home_mode", .offset = 30,
                                 .meaning = "mode of the single home channel; 0 one per mode"};
}  // namespace ss_hdr

// --- Channel blocks ---------------------------------------------------------------------------

// Bytes of one channel block; where the two layouts differ the field says which it is.
namespace ch {
inline constexpr MapField name{.name = "name", .offset = 0, .bits = 64,
                            .meaning = "8 radio characters, the first in byte 7, blank 0A0h"};
inline constexpr std::size_t NAME_SIZE = 8;
inline constexpr MapField rx_synth{.name = "rx_synth", .offset = 8, .bits = 32,
                                .meaning = "receive synthesizer word"};
// The three tone-code bytes of a side: first, second and third byte.
inline constexpr MapField rx_tone{.name = "rx_tone_code", .offset = 12, .bits = 24,
                               .meaning = "receive tone code, first byte at 12"};
inline constexpr MapField tx_synth{.name = "tx_synth", .offset = 15, .bits = 32,
                                .meaning = "transmit synthesizer word"};
inline constexpr MapField talkaround{.name = "talkaround", .offset = 15, .bit = 0, .bits = 1,
                                  .meaning = "the transmitter takes the talkaround tracking points"};
inline constexpr MapField tx_tone{.name = "tx_tone_code", .offset = 19, .bits = 24,
                               .meaning = "transmit tone code, first byte at 19"};
inline constexpr MapField squelch_open{.name = "squelch_open", .offset = 22,
                                    .meaning = "squelch opening level"};
inline constexpr MapField squelch_close{.name = "squelch_close", .offset = 23,
                                     .meaning = "squelch closing level, opening + 5"};
inline constexpr int CLOSE_MARGIN = 5;  // closing level above the opening level
inline constexpr MapField power{.name = "power", .offset = 24,
                             .meaning = "Standard: the level of the channel's power; "
                                        "Scan/System: the low-power level"};
inline constexpr MapField modulation{.name = "modulation", .offset = 25, .bits = 5,
                                  .meaning = "transmit modulation level, 0-31"};
inline constexpr MapField p47_decode{.name = "p47_decode", .offset = 25, .bit = 5, .bits = 1,
                                  .meaning = "Scan/System: Page 47 decode (P47)"};
// Marks maint sets in byte 25 when a level was changed by hand.
inline constexpr MapField modulation_mark_standard{.name = "modulation_adjusted", .offset = 25,
                                                .bit = 5, .bits = 1,
                                                .meaning = "Standard: modulation changed by hand",
                                                .report = "changed_by_hand.modulation"};
inline constexpr MapField high_power_mark{.name = "high_power_adjusted", .offset = 25, .bit = 6,
                                       .bits = 1, .meaning = "high-power level changed by hand",
                                       .report = "changed_by_hand.high_power"};
inline constexpr MapField modulation_mark_scan_system{.name = "modulation_adjusted", .offset = 25,
                                                   .bit = 7, .bits = 1,
                                                   .meaning = "Scan/System: modulation changed by hand",
                                                   .report = "changed_by_hand.modulation"};
inline constexpr MapField tone_level{.name = "tone_level", .offset = 26,
                                  .meaning = "squelch-tone level from the cct value"};
inline constexpr MapField rx_options{.name = "rx_options", .offset = 27, .meaning = "receive options"};
inline constexpr MapField lit_off{.name = "lit_off", .offset = 27, .bit = 0, .bits = 1,
                               .meaning = "set when Lit is clear"};
inline constexpr MapField scn{.name = "scn", .offset = 27, .bit = 2, .bits = 1,
                           .meaning = "Scan/System: Scn"};
inline constexpr MapField ste{.name = "ste", .offset = 27, .bit = 7, .bits = 1, .meaning = "Ste"};
inline constexpr MapField tx_options{.name = "tx_options", .offset = 28, .meaning = "transmit options"};
inline constexpr MapField tne_off{.name = "tne_off", .offset = 28, .bit = 0, .bits = 1,
                               .meaning = "set when Tne is clear"};
inline constexpr MapField txl{.name = "txl", .offset = 28, .bit = 2, .bits = 1, .meaning = "Txl"};
inline constexpr MapField hi{.name = "hi", .offset = 28, .bit = 3, .bits = 1,
                          .meaning = "Scan/System: high power (Hi)"};
inline constexpr MapField os_off{.name = "os_off", .offset = 28, .bit = 4, .bits = 1,
                              .meaning = "set when Os is clear"};
inline constexpr MapField channel_option{.name = "channel_option", .offset = 28, .bit = 5, .bits = 1,
                                      .meaning = "Scan/System: bit 6 of the radio flags"};
inline constexpr MapField tx_tone_above{.name = "tx_tone_above", .offset = 28, .bit = 6, .bits = 1,
                                     .meaning = "Standard: transmit tone above its nominal one"};
inline constexpr MapField qx_star{.name = "qx_star", .offset = 28, .bit = 6, .bits = 1,
                               .meaning = "Scan/System: QX Star (Qx*)"};
inline constexpr MapField rx_tone_above{.name = "rx_tone_above", .offset = 28, .bit = 7, .bits = 1,
                                     .meaning = "Standard: receive tone above its nominal one"};
inline constexpr MapField st{.name = "st", .offset = 28, .bit = 7, .bits = 1,
                          .meaning = "Scan/System: ST"};
inline constexpr MapField power_byte{.name = "power_byte", .offset = 29,
                                  .meaning = "Standard: 7Fh and bit 7; Scan/System: FFh"};
inline constexpr MapField high_power_flag{.name = "high_power", .offset = 29, .bit = 7, .bits = 1,
                                       .meaning = "Standard: high power (Hi)"};
inline constexpr MapField tx_tone_error{.name = "tx_tone_error", .offset = 30, .bits = 4,
                                     .meaning = "Standard: transmit tone error, tenths of a hertz"};
inline constexpr MapField rx_tone_error{.name = "rx_tone_error", .offset = 30, .bit = 4, .bits = 4,
                                     .meaning = "Standard: receive tone error, tenths of a hertz"};
inline constexpr MapField high_power_level{.name = "high_power_level", .offset = 30,
                                        .meaning = "Scan/System: high-power level"};
inline constexpr MapField checksum{.name = "checksum", .offset = 31, .meaning = "block checksum"};

// The three bytes of a side's tone code (receive at 12, transmit at 19): a digital code
// word's bits 16-23, 8-15 and 0-7, or for a tone frequency the divider, the second byte
// below and 0. The Scan/System layout arranges the second byte of a tone frequency so:
namespace tone_code {
inline constexpr MapField prescale{.name = "prescale", .offset = 1, .bits = 3,
                                   .meaning = "prescale code, 2 or 3; 0 no tone (Scan/System)"};
inline constexpr MapField tx_low_tone{.name = "tx_low_tone", .offset = 1, .bit = 3, .bits = 1,
                                      .meaning = "transmit tone of 90.0 Hz or below"};
inline constexpr MapField tx_error{.name = "tx_error", .offset = 1, .bit = 4, .bits = 4,
                                   .meaning = "transmit tone error, tenths of a hertz"};
inline constexpr MapField rx_low_tone{.name = "rx_low_tone", .offset = 1, .bit = 5, .bits = 1,
                                      .meaning = "receive tone of 90.0 Hz or below"};
inline constexpr MapField rx_error_low{.name = "rx_error_low", .offset = 1, .bit = 3, .bits = 2,
                                       .meaning = "bits 0-1 of the receive tone error"};
inline constexpr MapField rx_error_high{.name = "rx_error_high", .offset = 1, .bit = 6, .bits = 2,
                                        .meaning = "bits 2-3 of the receive tone error"};
}  // namespace tone_code

// A Scan/System slot not in use: BLANK in reverse order, zeros, checksum.
inline constexpr std::uint8_t BLANK_NAME[8] = {0xA0, 0xA0, 0xA0, 0xCB, 0xCE, 0xC1, 0xCC, 0xC2};
}  // namespace ch

// --- Mode table (Scan/System), four bytes per mode -------------------------------------------

namespace mode_entry {
inline constexpr std::size_t SIZE = 4;
inline constexpr MapField home_channel{.name = "home_channel", .offset = 0,
                                    .meaning = "home channel of the mode, 1-based; 0 home key off"};
inline constexpr MapField p1_channel{.name = "p1_channel", .offset = 1,
                                  .meaning = "priority-1 channel, absolute; 0 the selected one"};
inline constexpr MapField p2_channel{.name = "p2_channel", .offset = 2,
                                  .meaning = "priority-2 channel, absolute"};
inline constexpr MapField scan_radio{.name = "scan_radio", .offset = 3, .bit = 0, .bits = 1,
                                  .meaning = "set for a Scan radio, clear for a System radio"};
inline constexpr MapField p47_group2{.name = "p47_group2", .offset = 3, .bit = 1, .bits = 1,
                                  .meaning = "the mode decodes Page 47 group 2"};
inline constexpr MapField no_qx{.name = "no_qx_format", .offset = 3, .bit = 2, .bits = 1,
                             .meaning = "the mode does not use the QX format"};
inline constexpr MapField fixed_scan_list{.name = "fixed_scan_list", .offset = 3, .bit = 3,
                                       .bits = 1, .meaning = "fixed scan list"};
inline constexpr MapField dtmf_off{.name = "dtmf_disabled", .offset = 3, .bit = 4, .bits = 1,
                                .meaning = "DTMF disabled in this mode"};
inline constexpr MapField tone_b_high{.name = "tone_b_high", .offset = 3, .bit = 5, .bits = 1,
                                   .meaning = "tone B of the decode group is 1000.0 Hz or higher"};
}  // namespace mode_entry

// --- Signalling regions (Scan/System) --------------------------------------------------------

// One of the eight Page 47 tones, six bytes; its error byte lies in the error region.
namespace p47_entry {
inline constexpr std::size_t SIZE = 6;
inline constexpr MapField prescale{.name = "prescale", .offset = 0, .bits = 4,
                                .meaning = "prescale exponent e, prescale 2^e"};
inline constexpr MapField marker0{.name = "marker_0", .offset = 0, .bit = 4, .bits = 4, .meaning = "2"};
inline constexpr MapField divider{.name = "divider", .offset = 1, .meaning = "divider n; 0 no tone"};
inline constexpr MapField duration_high{.name = "duration_high", .offset = 2,
                                     .meaning = "bits 8-15 of the duration count"};
inline constexpr MapField duration_low{.name = "duration_low", .offset = 3,
                                    .meaning = "bits 0-7 of the duration count"};
inline constexpr MapField second_high{.name = "second_count_high", .offset = 4, .bits = 4,
                                   .meaning = "bits 8-11 of the second count"};
inline constexpr MapField marker4{.name = "marker_4", .offset = 4, .bit = 4, .bits = 4, .meaning = "2"};
inline constexpr MapField second_low{.name = "second_count_low", .offset = 5,
                                  .meaning = "bits 0-7 of the second count"};
}  // namespace p47_entry

namespace p47_error {
inline constexpr MapField above{.name = "above", .offset = 0, .bit = 7, .bits = 1,
                             .meaning = "the generated tone lies above the nominal one"};
inline constexpr MapField distance{.name = "distance", .offset = 0, .bits = 7,
                                .meaning = "distance to the nominal tone, tenths of a hertz"};
}  // namespace p47_error

namespace dtmf {
inline constexpr MapField tones{.name = "tone_values", .offset = 0, .bits = 128,
                             .meaning = "eight fixed 16-bit big-endian tone-generator values"};
inline constexpr MapField digit_time{.name = "digit_time", .offset = 16,
                                  .meaning = "digit tone length, units of 27 ms"};
inline constexpr MapField star_hash_time{.name = "star_hash_time", .offset = 17,
                                      .meaning = "* and # tone length, units of 27 ms"};
inline constexpr MapField pause_time{.name = "pause_time", .offset = 18,
                                  .meaning = "pause delay, units of 100 ms"};
inline constexpr std::uint8_t TONE_VALUES[16] = {0x12, 0xF1, 0x14, 0xED, 0x17, 0x28, 0x19, 0x93,
                                                 0x20, 0xDB, 0x24, 0x4F, 0x28, 0x24, 0x2C, 0x61};
}  // namespace dtmf

namespace star {
inline constexpr MapField word0{.name = "word0", .offset = 0, .bits = 32, .meaning = "QX Star word 0"};
inline constexpr MapField check0{.name = "check0", .offset = 4, .bits = 32,
                              .meaning = "word 0 with bytes 0 and 1 inverted (1Fh, FFh)"};
inline constexpr MapField word1{.name = "word1", .offset = 8, .bits = 32, .meaning = "QX Star word 1"};
inline constexpr MapField check1{.name = "check1", .offset = 12, .bits = 32,
                              .meaning = "word 1 with bytes 0 and 1 inverted (1Fh, FFh)"};
inline constexpr MapField emergency_delay{.name = "emergency_start_delay", .offset = 16,
                                       .meaning = "emergency start delay, units of 36 ms"};
inline constexpr std::size_t WORD_STRIDE = 8;  // word 1 and its check follow word 0's
}  // namespace star

namespace dial {
inline constexpr std::size_t SLOT_SIZE = 16;  // ASCII, right-justified, blank 20h, # as =
}

// Marks of hand-adjusted levels that maint keeps in bytes the builder leaves alone: one
// bit per channel block k, bit k mod 8 of byte k div 8, where k counts from 0 for channel
// block 1.
namespace marks {
inline constexpr Region squelch{1684, 6};
inline constexpr Region low_power{1690, 6};
inline constexpr Region both{squelch.offset, squelch.size + low_power.size};
// In the Standard layout the marks' bytes lie in this channel block (its bytes 20 to 31),
// so only a radio with fewer channels keeps them.
inline constexpr std::size_t STANDARD_BLOCK = squelch.offset / RADIO_BLOCK_SIZE;
// Where channel block `block`'s mark lies in `marks`.
constexpr std::size_t byte_of(Region marks, std::size_t block) { return marks.offset + (block - 1) / 8; }
constexpr std::uint8_t bit_of(std::size_t block) {
  return static_cast<std::uint8_t>(1u << ((block - 1) % 8));
}
}  // namespace marks

// --- Tracking block (block 63) ----------------------------------------------------------------

// One quantity of the tracking block: its low, medium and high points, and the two bytes
// between them that the Tracking Data screen writes as the mean of their neighbours (none
// for the low-power quantities, whose points lie side by side).
struct TrackingQuantity {
  std::string_view name;   // report key
  std::string_view label;  // as the report prints it
  std::array<std::size_t, 3> points;
  bool between = false;  // bytes points[0]+1 and points[1]+1 hold the means
  bool talkaround = false;  // used on 800 MHz radios only
  unsigned bits = 8;        // a modulation point has 5
};

enum TrackingIndex : std::size_t {
  TQ_SQUELCH, TQ_HIGH_POWER, TQ_MODULATION, TQ_LOW_POWER,
  TQ_TA_LOW_POWER, TQ_TA_HIGH_POWER, TQ_TA_MODULATION, TRACKING_QUANTITY_COUNT
};

inline constexpr std::array<TrackingQuantity, TRACKING_QUANTITY_COUNT> TRACKING_QUANTITIES = {{
    {.name = "squelch_opening", .label = "squelch opening", .points = {0, 2, 4}, .between = true},
    {.name = "high_power", .label = "high power", .points = {5, 7, 9}, .between = true},
    {.name = "modulation", .label = "modulation", .points = {10, 12, 14}, .between = true,
     .bits = 5},
    {.name = "low_power", .label = "low power", .points = {15, 16, 17}},
    {.name = "talkaround_low_power", .label = "talkaround low power", .points = {18, 19, 20},
     .talkaround = true},
    {.name = "talkaround_high_power", .label = "talkaround high power", .points = {21, 23, 25},
     .between = true, .talkaround = true},
    {.name = "talkaround_modulation", .label = "talkaround modulation", .points = {26, 28, 30},
     .between = true, .talkaround = true, .bits = 5},
}};

inline constexpr std::size_t tracking_point(TrackingIndex q, std::size_t point) {
  return TRACKING_QUANTITIES[q].points[point];
}
// Bytes of the tracking block up to its last point of the quantities every radio has, and
// of all quantities (the talkaround ones of an 800 MHz radio too): 18 and 31.
constexpr std::size_t tracking_bytes(bool talkaround) {
  std::size_t end = 0;
  for (const TrackingQuantity& q : TRACKING_QUANTITIES)
    if (talkaround || !q.talkaround)
      for (const std::size_t p : q.points) end = p + 1 > end ? p + 1 : end;
  return end;
}

// --- Regions of each layout -------------------------------------------------------------------

// Who fills a region of an image that progradio writes.
enum class RegionUse : std::uint8_t {
  built,         // written by the builder from the personality
  carried_over,  // read from the radio before building and written back unchanged
  left_alone,    // never written by the builder: zero in a built image
};

enum class RegionKind : std::uint8_t {
  header, channels, mode_table, p47_tones, dtmf, star, p47_errors, dial_strings, tracking,
  unused
};

struct MapEntry {
  const char* name;
  RegionKind kind;
  Region region;
  RegionUse use;
  bool checksummed;        // every block of the region ends in a block checksum
  std::size_t entry_size;  // the region is a table of entries of this size; its size for one
  MapFields fields;           // of one entry, offsets within it
  std::string_view report = {};  // key radioimage shows the region's reported fields under
};

// Two lists of fields as one.
template <std::size_t A, std::size_t B>
constexpr std::array<MapField, A + B> join(const std::array<MapField, A>& a, const std::array<MapField, B>& b) {
  std::array<MapField, A + B> all{};
  for (std::size_t i = 0; i < A; ++i) all[i] = a[i];
  for (std::size_t i = 0; i < B; ++i) all[A + i] = b[i];
  return all;
}

// The fields of each table.
inline constexpr std::array<MapField, 7> HEADER_COMMON_FIELDS = {
    hdr::image_mark, hdr::band_letter, hdr::radio_type, hdr::radio_own,
    hdr::date_month, hdr::date_day, hdr::date_year};
inline constexpr auto STANDARD_HEADER_FIELDS = join(HEADER_COMMON_FIELDS, std::array{
    std_hdr::home_channel, std_hdr::power_up_channel, std_hdr::channel_count,
    std_hdr::power_up_volume, std_hdr::minimum_volume, std_hdr::fixed_a3, std_hdr::fixed_92,
    std_hdr::programmed_power_up, std_hdr::zero_18_1, std_hdr::zero_18_2, std_hdr::zero_18_4,
    std_hdr::beep, std_hdr::fixed_18, std_hdr::fixed_19, std_hdr::checksum});
inline constexpr auto SCAN_SYSTEM_HEADER_FIELDS = join(HEADER_COMMON_FIELDS, std::array{
    ss_hdr::power_up_channel, ss_hdr::power_up_mode, ss_hdr::ramp_around, ss_hdr::dtmf_silent,
    ss_hdr::p47_kept, ss_hdr::home_key_emergency, ss_hdr::channels_per_mode, ss_hdr::mode_count,
    ss_hdr::no_scan_across, ss_hdr::p47_or_tones, ss_hdr::power_up_volume,
    ss_hdr::minimum_volume, ss_hdr::fixed_a3, ss_hdr::fixed_92, ss_hdr::programmed_power_up,
    ss_hdr::emergency, ss_hdr::several_modes, ss_hdr::emergency_lock, ss_hdr::beep,
    ss_hdr::fixed_19, ss_hdr::fixed_20, ss_hdr::scan_resume_delay, ss_hdr::scan_enabled,
    ss_hdr::p1_from_keypad, ss_hdr::p1_selected, ss_hdr::scan_with_tones, ss_hdr::home_channel,
    ss_hdr::p1_channel, ss_hdr::p2_channel, ss_hdr::emergency_channel, ss_hdr::home_mode});
inline constexpr std::array<MapField, 16> CHANNEL_COMMON_FIELDS = {
    ch::name, ch::rx_synth, ch::rx_tone, ch::tx_synth, ch::talkaround, ch::tx_tone,
    ch::squelch_open, ch::squelch_close, ch::power, ch::modulation, ch::high_power_mark,
    ch::tone_level, ch::lit_off, ch::ste, ch::tne_off, ch::txl};
inline constexpr auto STANDARD_CHANNEL_FIELDS = join(CHANNEL_COMMON_FIELDS, std::array{
    ch::modulation_mark_standard, ch::os_off, ch::tx_tone_above, ch::rx_tone_above,
    ch::high_power_flag, ch::tx_tone_error, ch::rx_tone_error, ch::checksum});
inline constexpr auto SCAN_SYSTEM_CHANNEL_FIELDS = join(CHANNEL_COMMON_FIELDS, std::array{
    ch::p47_decode, ch::modulation_mark_scan_system, ch::scn, ch::hi, ch::os_off,
    ch::channel_option, ch::qx_star, ch::st, ch::power_byte, ch::high_power_level,
    ch::checksum});
inline constexpr std::array MODE_ENTRY_FIELDS = {
    mode_entry::home_channel, mode_entry::p1_channel, mode_entry::p2_channel,
    mode_entry::scan_radio, mode_entry::p47_group2, mode_entry::no_qx,
    mode_entry::fixed_scan_list, mode_entry::dtmf_off, mode_entry::tone_b_high};
inline constexpr std::array P47_ENTRY_FIELDS = {
    p47_entry::prescale, p47_entry::marker0, p47_entry::divider, p47_entry::duration_high,
    p47_entry::duration_low, p47_entry::second_high, p47_entry::marker4, p47_entry::second_low};
inline constexpr std::array P47_ERROR_FIELDS = {p47_error::distance, p47_error::above};
inline constexpr std::array DTMF_FIELDS = {dtmf::tones, dtmf::digit_time, dtmf::star_hash_time,
                                           dtmf::pause_time};
inline constexpr std::array STAR_FIELDS = {star::word0, star::check0, star::word1, star::check1,
                                           star::emergency_delay};

// The whole memory of each layout, region after region from byte 0 to byte 2047.
inline constexpr std::array<MapEntry, 12> SCAN_SYSTEM_MAP = {{
    {"header", RegionKind::header, {0, 32}, RegionUse::built, false, 32,
     SCAN_SYSTEM_HEADER_FIELDS, "header"},
    {"channel blocks", RegionKind::channels, {32, 1536}, RegionUse::built, true, 32,
     SCAN_SYSTEM_CHANNEL_FIELDS, "channels"},
    {"mode table", RegionKind::mode_table, {1568, 32}, RegionUse::built, false,
     mode_entry::SIZE, MODE_ENTRY_FIELDS, "mode_table"},
    {"Page 47 tone table", RegionKind::p47_tones, {1600, 48}, RegionUse::built, false,
     p47_entry::SIZE, P47_ENTRY_FIELDS, "p47_tones"},
    {"DTMF tones and timing", RegionKind::dtmf, {1648, 19}, RegionUse::built, false, 19,
     DTMF_FIELDS, "dtmf"},
    {"QX Star words and emergency delay", RegionKind::star, {1667, 17}, RegionUse::built, false,
     17, STAR_FIELDS, "qx_star"},
    {"marks of levels changed by hand", RegionKind::unused, marks::both, RegionUse::left_alone,
     false, 12, {}},
    {"Page 47 tone errors", RegionKind::p47_errors, {1696, 8}, RegionUse::built, false, 1,
     P47_ERROR_FIELDS, "p47_errors"},
    {"not written", RegionKind::unused, {1704, 88}, RegionUse::left_alone, false, 88, {}},
    {"dialling strings", RegionKind::dial_strings, {1792, 160}, RegionUse::built, false,
     dial::SLOT_SIZE, {}},
    {"not written", RegionKind::unused, {1952, 64}, RegionUse::left_alone, false, 64, {}},
    {"tracking block", RegionKind::tracking, {2016, 32}, RegionUse::carried_over, true, 32, {},
     "tracking"},
}};
inline constexpr std::array<MapEntry, 3> STANDARD_MAP = {{
    {"header", RegionKind::header, {0, 32}, RegionUse::built, true, 32, STANDARD_HEADER_FIELDS,
     "header"},
    {"channel blocks", RegionKind::channels, {32, 1984}, RegionUse::built, true, 32,
     STANDARD_CHANNEL_FIELDS, "channels"},
    {"tracking block", RegionKind::tracking, {2016, 32}, RegionUse::carried_over, true, 32, {},
     "tracking"},
}};

constexpr std::span<const MapEntry> memory_map(Layout layout) {
  return layout == Layout::standard ? std::span<const MapEntry>(STANDARD_MAP)
                                    : std::span<const MapEntry>(SCAN_SYSTEM_MAP);
}
// The entry of a region in a layout; every layout has a header, channel blocks and a
// tracking block.
constexpr const MapEntry& map_entry(Layout layout, RegionKind kind) {
  for (const MapEntry& e : memory_map(layout))
    if (e.kind == kind) return e;
  return memory_map(layout).front();
}
constexpr Region region_of(RegionKind kind) { return map_entry(Layout::scan_system, kind).region; }
constexpr MapFields header_fields(Layout layout) { return map_entry(layout, RegionKind::header).fields; }
constexpr MapFields channel_fields(Layout layout) { return map_entry(layout, RegionKind::channels).fields; }

// Writes every field of the list that always holds one value (the image mark, the fixed
// bytes of the header) into `bytes`.
constexpr void put_fixed_fields(MapFields fields, std::span<std::uint8_t> bytes) {
  for (const MapField& f : fields)
    if (f.fixed != 0) f.put(bytes, f.fixed);
}

// Header byte 13 counts the channel blocks: the whole list in the Standard layout, the
// blocks of each mode in the Scan/System layout.
constexpr const MapField& block_count_field(Layout layout) {
  return layout == Layout::standard ? std_hdr::channel_count : ss_hdr::channels_per_mode;
}

// The regions by name.
namespace image_map {
inline constexpr Region header = region_of(RegionKind::header);
inline constexpr Region mode_table = region_of(RegionKind::mode_table);
inline constexpr Region p47_tones = region_of(RegionKind::p47_tones);
inline constexpr Region dtmf = region_of(RegionKind::dtmf);
inline constexpr Region star = region_of(RegionKind::star);
inline constexpr Region p47_errors = region_of(RegionKind::p47_errors);
inline constexpr Region dial_strings = region_of(RegionKind::dial_strings);
inline constexpr Region tracking = region_of(RegionKind::tracking);
inline constexpr Region date = hdr::date;
// Zeroed for a Standard personality carried in the Scan/System layout.
inline constexpr Region scan_system_tables{mode_table.offset, tracking.offset - mode_table.offset};
inline constexpr std::size_t HEADER_BLOCK = header.offset / RADIO_BLOCK_SIZE;
inline constexpr std::size_t TRACKING_BLOCK = tracking.offset / RADIO_BLOCK_SIZE;
}  // namespace image_map

inline constexpr std::size_t MAX_SCAN_SYSTEM_BLOCKS =
    map_entry(Layout::scan_system, RegionKind::channels).region.size / RADIO_BLOCK_SIZE;  // 48
inline constexpr std::size_t MAX_STANDARD_BLOCKS =
    map_entry(Layout::standard, RegionKind::channels).region.size / RADIO_BLOCK_SIZE;  // 62

// The mode-1 flags byte, which tells a Scan radio from a System radio, is the one byte of
// the mode table a programming session reads.
inline constexpr std::size_t MODE_FLAGS_BYTE_MODE1 = image_map::mode_table.offset + mode_entry::scan_radio.offset;

// The prepared reads of the link lie where the map says.
static_assert(PREPARED_READS[0].address == image_map::header.offset &&
              PREPARED_READS[0].end() == hdr::date_month.offset + 2);
static_assert(PREPARED_READS[1].address == image_map::tracking.offset &&
              PREPARED_READS[1].count == image_map::tracking.size - 1);
static_assert(PREPARED_READS[2].address == MODE_FLAGS_BYTE_MODE1 && PREPARED_READS[2].count == 1);
