// The small rules the readers of persedit share: numbers as written, frequencies on a
// band's channel step, squelch tones the radio can make, names it can show.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/personality.h"
#include "image/layout.h"
#include "image/memory_map.h"

inline constexpr std::size_t NAME_MAX_CHARS = ch::NAME_SIZE;

// A whole number written in decimal ("12", "-3"); nullopt for anything else.
std::optional<long long> whole_number(std::string_view text);
// A decimal number ("155.3425", "1e2"); nullopt for anything else.
std::optional<double> decimal_number(std::string_view text);
// `value` in tenths when it has at most one decimal place.
std::optional<long long> tenths_of(double value);

// "month-day-years since 1900" as the programming run writes it (3-7-91, 12-31-124).
bool is_programmed_date(std::string_view text);
// Why such a text is not a day of the calendar as the programming run writes one (a month
// 13, a 31 April, a 29 February outside a leap year, a leading zero); empty when it is.
std::string programmed_date_problem(std::string_view text);

// Why a free text of the record (radio text, serial, software revision) cannot be kept: a
// control character (below 20h, 7Fh to 9Fh), which the report would print as a command to
// the terminal or printer; empty when it can.
std::string control_character_problem(std::string_view text);

// Why the radio cannot show a channel name (too long, a character it lacks); empty if it can.
std::string name_problem(std::string_view name);

// The band letter of a band code, "?" outside the table.
std::string band_letter(int band);

// The step bit of a side for a channel step in kHz on `band`: false for 5 kHz, true for
// 6.25 kHz (any value on the 800 MHz band, which has only 12.5 kHz); nullopt for a step the
// band does not have.
std::optional<bool> step_bit_for(double khz, int band);

// The frequencies a band's radio works on, as its range text says ("150 - 174": 150.0 to
// 174.0 MHz); nullopt for a code outside the band table.
struct BandRange {
  double low_mhz, high_mhz;
};
std::optional<BandRange> band_range(int band);
// Why `mhz` is no frequency of the band ("146.52000 MHz is outside band H (150 to 174
// MHz)"), empty when it lies within the band's range.
std::string out_of_band(double mhz, int band);
// What a refusal of such a frequency adds.
inline constexpr std::string_view OUT_OF_BAND_HINT = "; --allow-out-of-band writes it all the same";

struct FrequencyOnStep {
  int code = 0;           // 0: not on the step (see problem) or no frequency (0 MHz)
  bool step_6k25 = false;
  std::string problem;    // "is not on the 5 or 6.25 kHz step of band G", ...
};
// The frequency code of `mhz` on `band`: on the given step (the side's 6.25 kHz bit), or,
// without one, on the 5 kHz step where it lies on it, else on the 6.25 kHz step.
FrequencyOnStep frequency_on_step(double mhz, int band, std::optional<bool> step_6k25);

// Why the radio cannot make a tone of `tenths` tenths of a hertz in `layout`; empty if it can.
std::string tone_problem(unsigned tenths, Layout layout);

// Sets the squelch tone of one side (type bits and the 12-bit value), keeping its flags.
void set_side_tone(ChannelSlot& slot, bool tx, ToneType type, unsigned value);
