/*
 * Converts between PC values and the radio's memory bytes: name characters, packed synthesizer
 * words and channel positions. The packing and character functions come in pairs that undo each
 * other for values in range. Nothing here keeps state; results go to the caller or into the bytes
 * passed in.
 */
#include "image/layout.h"

#include <cmath>
#include <limits>

std::uint8_t to_radio_char(char c) {
  const auto u = static_cast<unsigned char>(c);
  // The unsigned copy makes bytes from 0x80 up fail the upper test, whether or not char is signed.
  if (u < 0x20 || u > 0x7E) return 0xA0;
  return static_cast<std::uint8_t>(u | 0x80u);
}

bool in_radio_charset(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ') return true;
  for (const char listed : std::string_view("+-<=>*/()@")) {
    if (c == listed) return true;
  }
  return false;
}

char from_radio_char(std::uint8_t code) {
  if (code < 0xA0 || code > 0xFE) return '?';
  return static_cast<char>(code & 0x7Fu);
}

void pack_synth_word(std::span<std::uint8_t, 4> word, std::uint32_t a, std::uint32_t n,
                     std::uint32_t r, const bool* flag) {
  // Bit 0 must be read before the loop overwrites word[0].
  std::uint32_t bit0 = word[0] & 1u;
  if (flag != nullptr) bit0 = *flag ? 1u : 0u;
  const std::uint32_t value = bit0 | ((a & SYNTH_A_MAX) << 1) | ((n & SYNTH_N_MAX) << 8) |
                              ((r & SYNTH_R_MAX) << 18);
  for (std::size_t i = 0; i < 4; ++i) word[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

SynthWord unpack_synth_word(std::span<const std::uint8_t, 4> word) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{word[i]} << (8 * i);
  SynthWord w;
  w.flag = (value & 1u) != 0;
  w.a = static_cast<std::uint8_t>((value >> 1) & SYNTH_A_MAX);
  w.n = static_cast<std::uint16_t>((value >> 8) & SYNTH_N_MAX);
  w.r = static_cast<std::uint16_t>((value >> 18) & SYNTH_R_MAX);
  return w;
}

// Block 0 is the header, so a Standard channel number is its block number. In Scan/System, mode 2,
// channel 1 with 12 per mode gives 1 + 12 + 0 = 13, byte 416.
std::size_t channel_block_offset(Layout layout, int mode, int channel, int channels_per_mode) {
  const int block = layout == Layout::standard
                        ? channel
                        : 1 + (mode - 1) * channels_per_mode + (channel - 1);
  return static_cast<std::size_t>(block) * BLOCK_SIZE;
}

std::int64_t trunc_to_int(double x) {
  // NaN fails both comparisons below and would reach the cast, which is undefined for it.
  if (std::isnan(x)) return 0;
  constexpr double LIMIT = 9.0e18;
  if (x >= LIMIT) return std::numeric_limits<std::int64_t>::max();
  if (x <= -LIMIT) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(x);
}

void copy_prepared_bytes(const RadioImage& radio, RadioImage& image) {
  for (const MemoryRange& read : PREPARED_READS)
    for (std::size_t i = read.address; i < read.end(); ++i) image[i] = radio[i];
}
