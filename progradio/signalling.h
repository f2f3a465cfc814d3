// The radio-wide signalling regions of the Scan/System layout: Page 47 tone table and
// errors, DTMF tone values and timing, QX Star identity words, dialling strings.
#pragma once

#include <array>
#include <cstdint>

#include "common/personality.h"
#include "image/layout.h"

void build_p47_table(const PersonalityRecord& record, RadioImage& image);
void build_dtmf_region(const PersonalityRecord& record, RadioImage& image);
void build_star_region(const PersonalityRecord& record, RadioImage& image);
void build_dial_strings(const PersonalityRecord& record, RadioImage& image);

// One QX Star word of the unit identity: s = 0 for the first word, 1 for the second; the
// last byte carries the six-bit check.
std::array<std::uint8_t, 4> star_word(std::uint16_t id, int s);
