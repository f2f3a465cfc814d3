// The record's own data: the stamp of a programming run and the band table. No file or
// other operating-system call here, so every build (the Windows one too) has it.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/personality.h"

void stamp_programmed(PersonalityRecord& record, std::string_view identification,
                      const std::tm& when) {
  // At most three characters, stopping at the end of the text or at a NUL in it.
  bool ended = false;
  for (std::size_t i = 0; i < sizeof record.software_revision; ++i) {
    const char c = (!ended && i < identification.size()) ? identification[i] : '\0';
    if (c == '\0') ended = true;
    record.software_revision[i] = c;
  }
  // Month, day and years since 1900 fit the 11-byte field until the year 2899; a text that
  // would not fit is cut at the field, never written past it.
  char text[40];
  std::snprintf(text, sizeof text, "%d-%d-%d", when.tm_mon + 1, when.tm_mday, when.tm_year);
  std::memset(record.programmed_date, 0, sizeof record.programmed_date);
  std::memcpy(record.programmed_date, text,
              std::min(std::strlen(text), sizeof record.programmed_date - 1));
}

namespace {
// Letter, family, range, frequency origin, synthesizer band constant, medium and high
// tracking points, IF offset.
constexpr BandInfo BANDS[BAND_COUNT] = {
    {'G', "VHF", "136 - 160", 126.0, 135.9875, 148.0, 160.0, -45.0},
    {'H', "VHF", "150 - 174", 140.0, 149.9875, 162.0, 174.0, -45.0},
    {'P', "UHF", "403 - 423", 393.0, 402.9875, 413.0, 423.0, 45.0},
    {'R', "UHF", "410 - 430", 400.0, 409.9875, 420.0, 430.0, 45.0},
    {'S', "UHF", "420 - 440", 410.0, 419.9875, 430.0, 440.0, 45.0},
    {'T', "UHF", "440 - 460", 430.0, 439.9875, 450.0, 460.0, 45.0},
    {'U', "UHF", "450 - 470", 440.0, 449.9875, 460.0, 470.0, 45.0},
    {'V', "UHF", "470 - 488", 460.0, 469.9875, 479.0, 488.0, 45.0},
    {'W', "UHF", "482 - 500", 472.0, 481.9875, 491.0, 500.0, 45.0},
    {'X', "UHF", "494 - 512", 484.0, 493.9875, 503.0, 512.0, 45.0},
    {'Z', "800", "806 - 870", 806.0, 805.9875, 0.0, 0.0, 45.0125},
};
}  // namespace

const BandInfo* band_info(int band) {
  if (band < 0 || band >= BAND_COUNT) return nullptr;
  return &BANDS[band];
}

double frequency_mhz(int code, int band, bool step_6k25) {
  const BandInfo* info = band_info(band);
  const double base = info ? info->base_mhz : 0.0;
  const double step = channel_step_mhz(band, step_6k25);
  const double result = (base - step) + code * step;
  if (result == base - step) return 0.0;
  return result;
}
