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

// Frequencies of a band code; the transmit points of the 800 MHz band depend on the
// transmit frequency (talkaround above 826 MHz). A band code outside 0..10 gives all zeros.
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
