// Squelch tones of a channel side: a tone frequency as divider settings of the 3579545 Hz
// tone clock with the error of the tone actually produced, or a digital code as its code
// word; and the tone level byte.
#pragma once

#include <cstdint>

#include "common/personality.h"
#include "image/layout.h"

enum class SideTone : std::uint8_t { none, digital, frequency };

// What the transmit side carries goes by its tone type alone.
SideTone tx_side_tone(const ChannelSlot& slot);
// A receive side with a tone value of 0 carries none whatever its type; a non-zero value is
// a tone frequency for type 2 and a digital code for any other type.
SideTone rx_side_tone(const ChannelSlot& slot);

inline constexpr double TONE_CLOCK_HZ = 3579545.0;

struct ToneDivider {
  std::int64_t m = 0;         // divider, stored in one byte
  int prescale = 0;           // prescale code, 2 or 3
  double generated_hz = 0.0;  // tone that the divider produces
  std::int64_t error = 0;     // distance to the nominal tone, tenths of a hertz, in 4 bits
};
inline constexpr std::int64_t TONE_DIVIDER_MAX = 255;
inline constexpr std::int64_t TONE_ERROR_MAX = 15;

// Divider settings for a tone of `hz` in the given layout (the two layouts round the
// divider differently). `hz` must be positive.
ToneDivider tone_divider(double hz, Layout layout);

// Code word a digital squelch code goes out with, 0 when the code has no row in the code
// table (the side would then carry no code at all). A receive code is sent inverted on
// bands 0 and 1; a transmit code never is.
std::uint32_t tx_code_word(const ChannelSlot& slot);
std::uint32_t rx_code_word(const ChannelSlot& slot, int band);

// Tone level of byte 26 before it is stored: cct x factor / 128, the factor set by what
// the transmit side carries. It fits the byte up to TONE_LEVEL_MAX.
std::int64_t tone_level(const ChannelSlot& slot);
inline constexpr std::int64_t TONE_LEVEL_MAX = 255;

// Transmit tone code (bytes 19-21) and tone level (byte 26); in the Standard layout also
// the transmit direction bit (byte 28 bit 6) and error nibble (byte 30 bits 0-3).
void encode_tx_tone(Block block, const ChannelSlot& slot, Layout layout);
// Receive tone code (bytes 12-14); in the Standard layout also the receive direction bit
// (byte 28 bit 7) and error nibble (byte 30 bits 4-7). A receive digital code goes out
// inverted on bands 0 and 1.
void encode_rx_tone(Block block, const ChannelSlot& slot, int band, Layout layout);
