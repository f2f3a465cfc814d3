// The radio's 2048-byte memory as the PC holds it, in its two layouts: where each region
// lies, the radio's character code for channel names, and the synthesizer word of a
// channel side.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/checksum.h"
#include "common/personality.h"
#include "common/radio_memory.h"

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

enum class Layout : std::uint8_t { standard, scan_system };

// One region of the memory map: its first byte and length.
struct Region {
  std::size_t offset;
  std::size_t size;
  constexpr std::size_t end() const { return offset + size; }
};

// The memory map. Blocks 1 to 48 hold channels in both layouts; in the Standard layout
// channels go on to block 62, where the Scan/System layout keeps its radio-wide tables.
// The regions by name; the full map of each layout follows below.
namespace image_map {
inline constexpr Region date{8, 3};  // in the header
inline constexpr Region mode_table{1568, 32};
inline constexpr Region p47_tones{1600, 48};
inline constexpr Region dtmf{1648, 19};
inline constexpr Region star{1667, 17};
inline constexpr Region p47_errors{1696, 8};
inline constexpr Region dial_strings{1792, 160};
inline constexpr Region tracking{2016, 32};
// Zeroed for a Standard personality carried in the Scan/System layout.
inline constexpr Region scan_system_tables{1568, 448};
}  // namespace image_map

// Who fills a region of an image that progradio writes.
enum class RegionUse : std::uint8_t {
  built,         // written by the builder from the personality
  carried_over,  // read from the radio before building and written back unchanged
  left_alone,    // never written by the builder: zero in a built image
};

struct MapEntry {
  const char* name;
  Region region;
  RegionUse use;
  bool checksummed;  // every block of the region ends in a block checksum
};

// The whole memory of each layout, region after region from byte 0 to byte 2047.
inline constexpr std::array<MapEntry, 12> SCAN_SYSTEM_MAP = {{
    {"header", {0, 32}, RegionUse::built, false},
    {"channel blocks", {32, 1536}, RegionUse::built, true},
    {"mode table", {1568, 32}, RegionUse::built, false},
    {"Page 47 tone table", {1600, 48}, RegionUse::built, false},
    {"DTMF tones and timing", {1648, 19}, RegionUse::built, false},
    {"QX Star words and emergency delay", {1667, 17}, RegionUse::built, false},
    {"not written", {1684, 12}, RegionUse::left_alone, false},
    {"Page 47 tone errors", {1696, 8}, RegionUse::built, false},
    {"not written", {1704, 88}, RegionUse::left_alone, false},
    {"dialling strings", {1792, 160}, RegionUse::built, false},
    {"not written", {1952, 64}, RegionUse::left_alone, false},
    {"tracking block", {2016, 32}, RegionUse::carried_over, true},
}};
inline constexpr std::array<MapEntry, 3> STANDARD_MAP = {{
    {"header", {0, 32}, RegionUse::built, true},
    {"channel blocks", {32, 1984}, RegionUse::built, true},
    {"tracking block", {2016, 32}, RegionUse::carried_over, true},
}};

inline constexpr std::span<const MapEntry> memory_map(Layout layout) {
  return layout == Layout::standard ? std::span<const MapEntry>(STANDARD_MAP)
                                    : std::span<const MapEntry>(SCAN_SYSTEM_MAP);
}

inline constexpr std::uint8_t IMAGE_MARK[3] = {0x47, 0x32, 0x20};
inline constexpr std::size_t MAX_SCAN_SYSTEM_BLOCKS = 48;
inline constexpr std::size_t MAX_STANDARD_BLOCKS = 62;
inline constexpr std::size_t MODE_ENTRY_SIZE = 4;
inline constexpr std::size_t MODE_FLAGS_BYTE_MODE1 = 1568 + 3;  // read from the radio

// Volume levels are five-bit fields of the header in both layouts.
inline constexpr unsigned VOLUME_MAX = 31;

// Header bytes that both layouts share, and those of each layout.
inline constexpr std::size_t HDR_BAND_LETTER = 3;
inline constexpr std::size_t HDR_RADIO_TYPE = 4;
inline constexpr std::size_t HDR_CHANNELS_PER_MODE = 13;  // Scan/System
inline constexpr std::size_t HDR_MODE_COUNT = 14;         // Scan/System, bits 0-3
inline constexpr std::size_t HDR_STANDARD_COUNT = 13;     // Standard channel count

// Header byte 4 of the Scan/System layout on a radio that carries the personality's type:
// 1 Scan, 2 System, 3 Standard.
constexpr std::uint8_t radio_type_code(int radio_type) {
  return static_cast<std::uint8_t>(radio_type + 1);
}

// Bytes of a channel block.
namespace chan {
inline constexpr std::size_t NAME = 0;  // 8 bytes, first character in byte 7
inline constexpr std::size_t NAME_SIZE = 8;
inline constexpr std::size_t RX_SYNTH = 8;
inline constexpr std::size_t RX_TONE = 12;
inline constexpr std::size_t TX_SYNTH = 15;
inline constexpr std::size_t TX_TONE = 19;
inline constexpr std::size_t SQUELCH_OPEN = 22;
inline constexpr std::size_t SQUELCH_CLOSE = 23;
inline constexpr std::size_t POWER = 24;
inline constexpr std::size_t MODULATION = 25;
inline constexpr std::size_t TONE_LEVEL = 26;
inline constexpr std::size_t RX_OPTIONS = 27;
inline constexpr std::size_t TX_OPTIONS = 28;
inline constexpr std::size_t POWER_BYTE = 29;
inline constexpr std::size_t TONE_ERRORS = 30;  // Standard; high-power level in Scan/System
inline constexpr std::size_t HIGH_POWER = 30;
}  // namespace chan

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
