// The radio-wide signalling regions of the Scan/System layout: Page 47 tone table and
// errors, DTMF tone values and timing, QX Star identity words, dialling strings.
#pragma once

#include <array>
#include <cstdint>

#include "common/personality.h"
#include "image/layout.h"

// Divider of a Page 47 tone of `value` tenths of a hertz with its prescale exponent (the
// prescale is 2 to that power), and how far the generated tone lies from it: the distance
// in tenths of a hertz and whether it lies above. All zero for no tone (value 0). The
// divider fits its byte up to P47_DIVIDER_MAX, the distance its 7 bits up to P47_ERROR_MAX.
struct P47Divider {
  int prescale_exponent = 0;
  std::int64_t n = 0;
  bool above = false;
  std::int64_t error = 0;
};
P47Divider p47_divider(std::uint16_t value);
inline constexpr std::int64_t P47_DIVIDER_MAX = 255;
inline constexpr std::int64_t P47_ERROR_MAX = 127;

// Units of the radio's DTMF and emergency timing bytes, in milliseconds; a time is stored
// as a whole number of units in one byte.
inline constexpr unsigned DTMF_TONE_UNIT_MS = 27;
inline constexpr unsigned DTMF_PAUSE_UNIT_MS = 100;
inline constexpr unsigned EMERGENCY_DELAY_UNIT_MS = 36;
// The QX Star words carry 14 bits of the unit identity.
inline constexpr unsigned STAR_ID_MAX = 0x3FFF;
// Characters of one dialling string in the image (blanks are left out).
inline constexpr std::size_t DIAL_STRING_SIZE = 16;

void build_p47_table(const PersonalityRecord& record, RadioImage& image);
void build_dtmf_region(const PersonalityRecord& record, RadioImage& image);
void build_star_region(const PersonalityRecord& record, RadioImage& image);
void build_dial_strings(const PersonalityRecord& record, RadioImage& image);

// One QX Star word of the unit identity: s = 0 for the first word, 1 for the second; the
// last byte carries the six-bit check.
std::array<std::uint8_t, 4> star_word(std::uint16_t id, int s);
