/*
 * Judges whether the shape asked for a new personality fits the radio, and builds the empty record
 * for it. The two functions share no state and neither calls the other. The caller asks
 * new_shape_problem first, because new_personality refuses nothing and cuts its numbers to 8 bits.
 */
#include "persedit/commands.h"

#include <cerrno>

#include "platform/file_util.h"
#include "common/text.h"
#include "exchange/export.h"
#include "image/check.h"
#include "image/layout.h"
#include "image/radio_profile.h"
#include "image/tables.h"
#include "exchange/values.h"

std::string new_shape_problem(RadioKind kind, int modes, int channels) {
  if (kind == RadioKind::standard) {
    if (channels < 1 || channels > static_cast<int>(MAX_STANDARD_BLOCKS))
      return text_printf("a Standard radio holds 1 to %zu channels", MAX_STANDARD_BLOCKS);
    if (modes != 1) return "a Standard radio has no modes";
    return {};
  }
  if (modes < 1 || modes > MAX_MODES) return text_printf("a radio has 1 to %d modes", MAX_MODES);
  // The limit is on the product, since modes share one store of channels: 4 modes of 16 channels
  // count as 64.
  if (channels < 1 || modes * channels > static_cast<int>(MAX_SCAN_SYSTEM_BLOCKS))
    return text_printf("%d modes of %d channels: the radio holds at most %zu channels", modes, channels,
                       MAX_SCAN_SYSTEM_BLOCKS);
  return {};
}

PersonalityRecord new_personality(RadioKind kind, int band, int modes, int channels) {
  // Zeroes the whole record, so what is not set below stays 0.
  PersonalityRecord r{};
  r.radio_type = static_cast<std::uint8_t>(kind);
  r.band = static_cast<std::uint8_t>(band);
  r.mode_count = static_cast<std::uint8_t>(modes);
  r.channels_per_mode = static_cast<std::uint8_t>(channels);
  r.channel_number_stride = static_cast<std::uint8_t>(channels);
  r.radio_flags = RADIO_BEEP;
  r.power_up_mode = 1;
  r.power_up_channel = 1;
  r.home_mode = 1;
  // The second bound keeps the index below MAX_MODES whatever the caller passes.
  for (int m = 0; m < modes && m < MAX_MODES; ++m) r.home_channels[m] = 1;
  r.min_volume = 0;
  r.power_up_volume = 0;  // the programmer's own default (20, on a Standard radio 7)
  // Ordinary DTMF timing, should it be switched on.
  r.dtmf_digit_ms = 81;
  r.dtmf_star_hash_ms = 81;
  r.dtmf_pause_ms = 1500;
  return r;
}

