// The radio's 2048-byte memory as the PC holds it (the map of its regions and fields is
// image/memory_map.h), the radio's character code for channel names, and the synthesizer
// word of a channel side.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/checksum.h"
#include "common/personality.h"
#include "common/radio_memory.h"
#include "image/memory_map.h"

// The image is the radio's whole memory, block for block.
inline constexpr std::size_t IMAGE_SIZE = RADIO_MEMORY_SIZE;
inline constexpr std::size_t BLOCK_SIZE = RADIO_BLOCK_SIZE;
inline constexpr std::size_t BLOCK_COUNT = RADIO_BLOCK_COUNT;  // 64
inline constexpr std::size_t CHECKSUM_BYTE = BLOCK_SIZE - 1;

using Block = std::span<std::uint8_t, BLOCK_SIZE>;
using ConstBlock = std::span<const std::uint8_t, BLOCK_SIZE>;

struct RadioImage {
  std::array<std::uint8_t, IMAGE_SIZE> bytes{};

  Block block(std::size_t k) { return Block(bytes.data() + k * BLOCK_SIZE, BLOCK_SIZE); }
  ConstBlock block(std::size_t k) const {
    return ConstBlock(bytes.data() + k * BLOCK_SIZE, BLOCK_SIZE);
  }
  std::uint8_t& operator[](std::size_t i) { return bytes[i]; }
  const std::uint8_t& operator[](std::size_t i) const { return bytes[i]; }
};

// Header byte 4 of the Scan/System layout on a radio that carries the personality's type:
// 1 Scan, 2 System, 3 Standard.
constexpr std::uint8_t radio_type_code(int radio_type) {
  return static_cast<std::uint8_t>(radio_type + 1);
}

// The decimal value of the leading digits of a radio identification, 0 when it does not
// begin with a digit. Saturates instead of overflowing on an absurdly long run of digits.
int radio_code(std::string_view identification);

// Layout that programming uses for a personality of this type on this radio, and the one
// a readout assumes; both come from the radio's row in image/radio_profile.h.
Layout programming_layout(int radio_type, int radio_code);
Layout readout_layout(int radio_code);

// Radio character code of an ASCII character: printable characters get bit 7 set, so
// 'A' is 0xC1 and a space 0xA0; the NUL that ends a text and anything unprintable give
// the blank 0xA0.
std::uint8_t to_radio_char(char c);
// Whether the radio's display has the character: A to Z, 0 to 9, + - < = > * / ( ) @ and
// the space. to_radio_char maps other printable characters too, which the display has no
// glyph for.
bool in_radio_charset(char c);
// ASCII character of a radio code: bit 7 cleared for 0xA0 to 0xFE; any other code, which
// no name the suite writes contains, reads as '?'.
char from_radio_char(std::uint8_t code);

// Largest value of each count of a synthesizer word (7, 10 and 14 bits).
inline constexpr std::uint32_t SYNTH_A_MAX = 0x7F;
inline constexpr std::uint32_t SYNTH_N_MAX = 0x3FF;
inline constexpr std::uint32_t SYNTH_R_MAX = 0x3FFF;

struct SynthWord {
  bool flag = false;         // transmit word: talkaround
  std::uint8_t a = 0;        // swallow count, 7 bits
  std::uint16_t n = 0;       // coarse count, 10 bits
  std::uint16_t r = 0;       // reference divider, 14 bits
};

// Packs A, N and R into the four bytes at `word` (little-endian); bit 0 is set to `flag`
// when one is given and otherwise keeps its value.
void pack_synth_word(std::span<std::uint8_t, 4> word, std::uint32_t a, std::uint32_t n,
                     std::uint32_t r, const bool* flag = nullptr);
SynthWord unpack_synth_word(std::span<const std::uint8_t, 4> word);

// Byte offset of the channel block of mode `mode` (1-based, ignored in the Standard layout)
// and channel `channel` (1-based); `channels_per_mode` is header byte 13 of a Scan/System
// image.
std::size_t channel_block_offset(Layout layout, int mode, int channel, int channels_per_mode);

// Copies the bytes a programming session reads from the radio before it builds the image:
// header bytes 0 to 9, the mode-1 flags byte and the tracking block without its checksum.
void copy_prepared_bytes(const RadioImage& radio, RadioImage& image);

// Sets byte 31 of a block so that the block sums to 0 modulo 256.
inline void set_block_checksum(Block block) {
  block[CHECKSUM_BYTE] = block_checksum(block.first<CHECKSUM_BYTE>());
}
inline bool block_checksum_ok(ConstBlock block) {
  return block_checksum(block.first<CHECKSUM_BYTE>()) == block[CHECKSUM_BYTE];
}

// Conversion of a double to an integer toward zero, defined for every input: NaN gives 0
// and values beyond the 64-bit range saturate. Callers keep the low bits they store.
std::int64_t trunc_to_int(double x);
