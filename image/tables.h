// The band table with the synthesizer and tracking frequencies of each band, and the table
// of digital squelch codes with their 23-bit code words.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

// The synthesizer counts its reference divider from this reference frequency.
inline constexpr double SYNTH_REFERENCE_MHZ = 13.2;

struct BandParams {
  double b = 0.0;          // band constant the synthesizer arithmetic counts from
  double rx_low = 0.0, rx_medium = 0.0, rx_high = 0.0;
  double tx_low = 0.0, tx_medium = 0.0, tx_high = 0.0;
  double if_offset = 0.0;  // subtracted from a receive frequency
  char letter = '\0';      // '\0' for a band code without a row
};

// The 800 MHz transmitter has two sets of tracking points: those of the mobile transmit band
// (806 to 825 MHz) and those of talkaround, transmitting on the base stations' frequencies
// (851 to 870 MHz). Two frequencies decide, and they are two on purpose:
// - Above TALKAROUND_ABOVE_MHZ a channel transmits in talkaround: its transmit word carries
//   the talkaround flag and its levels come from the talkaround bytes of the tracking
//   block, not clamped at the band edges. 825.0 is the mobile band's high point, so every
//   frequency beyond that band counts.
// - From TALKAROUND_POINTS_FROM_MHZ on, band_params gives the talkaround points' frequencies
//   (849.9875, 860.0, 870.0) to interpolate at; below it the mobile band's (805.9875, 815.5,
//   825.0).
// A transmit frequency between them (825.0125 to 825.9875 MHz), which the 800 MHz channel
// plan does not use, takes the talkaround bytes at the mobile band's frequencies just past
// their high point. That is how every radio has been programmed, so it stays: a change here
// would change the level bytes of such a channel in every image.
inline constexpr double TALKAROUND_ABOVE_MHZ = 825.0;
inline constexpr double TALKAROUND_POINTS_FROM_MHZ = 826.0;

// Frequencies of a band code; the transmit points of the 800 MHz band depend on the
// transmit frequency (above). A band code outside 0..10 gives all zeros.
BandParams band_params(int band, double tx_mhz);

// Band code of a band letter reported by the radio.
std::optional<int> band_for_letter(char letter);

inline constexpr std::size_t DIGITAL_CODE_COUNT = 104;

struct DigitalCode {
  std::uint16_t code;                   // octal digits read as decimal: 023 is 23
  std::uint32_t word;                   // stored 23-bit code word
  std::array<std::uint16_t, 4> equivalents;  // other codes with the same word, 0 = none
  std::uint16_t inverse;                // code sent when the word goes out inverted
};

std::span<const DigitalCode, DIGITAL_CODE_COUNT> digital_codes();

// Stored code word of a digital code (also found through its equivalent codes), or of its
// inverse code when `inverted`; 0 when the code has no row.
std::uint32_t word_for_code(int code, bool inverted);
// Code of a stored code word, or its inverse code when `inverted`; 0 when no row holds it.
int code_for_word(std::uint32_t word, bool inverted);
