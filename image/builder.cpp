/*
 * Turns a personality record into the bytes of a radio image. build_image stamps the date and band
 * letter, picks one of two layouts, and runs either the short standard sequence or the scan/system
 * one: header, channels, mode table, signalling regions. The steps pass results on through the
 * image itself, so their order matters: the mode table, for one, reads its mode count from the
 * header already written. Later writes override earlier ones, which is how a standard personality
 * is fitted to a scan/system radio at the end.
 */
#include "image/builder.h"

#include <cstring>

#include "common/bits.h"

#include "image/channel_encoder.h"
#include "image/radio_profile.h"
#include "image/tables.h"
#include "image/signalling.h"

namespace {

// The result is 0 or 1, so it can be negated with ! for image bits whose sense is the reverse of
// the record's.
std::uint8_t bit(unsigned value, int n) { return static_cast<std::uint8_t>((value >> n) & 1u); }

// A 0 in the record stands for "not programmed", so a real 0 cannot be asked for through this
// function.
std::uint8_t or_default(std::uint8_t value, std::uint8_t fallback) {
  return value != 0 ? value : fallback;
}

// A byte of the record by its file offset. The priority modes of scan across modes lie
// in the last line of the radio text, and a power-up mode picks its priority entries by
// offset from the start of the P1 and P2 lists, beyond them for a mode above 8.
std::uint8_t record_byte(const PersonalityRecord& record, std::size_t offset) {
  return reinterpret_cast<const std::uint8_t*>(&record)[offset];
}

constexpr std::size_t P1_CHANNELS_OFFSET = offsetof(PersonalityRecord, p1_channels);
constexpr std::size_t P2_CHANNELS_OFFSET = offsetof(PersonalityRecord, p2_channels);

// A Standard personality on a radio that takes it in the Scan/System layout; comes last so
// that it overrides what the steps before wrote.
void adapt_standard_to_scan_system(RadioImage& image) {
  const std::span<std::uint8_t> h = image.bytes;
  using namespace ss_hdr;
  power_up_mode.put(h, 1);
  dtmf_silent.set(h, true);
  p47_kept.set(h, false);
  home_key_emergency.set(h, false);
  mode_count.put(h, 1);
  no_scan_across.set(h, true);
  p47_or_tones.set(h, true);
  for (const MapField& f : {emergency, several_modes, emergency_lock}) f.set(h, false);
  scan_resume_delay.put(h, 10);
  for (const MapField& f : {scan_enabled, p1_from_keypad, p1_selected, scan_with_tones}) f.set(h, false);
  p1_channel.put(h, 0);
  p2_channel.put(h, 0);
  emergency_channel.put(h, 1);
  home_mode.put(h, 1);
  // Clears tables filled earlier in the same run, the mode table among them, so this must not move
  // ahead of the steps that build them.
  const Region r = image_map::scan_system_tables;
  std::memset(image.bytes.data() + r.offset, 0, r.size);
}

}  // namespace

// Channel 0 means no channel and stays 0 whatever the mode; mode 0 gives the same number as mode
// 1. Mode 2, channel 4 with a stride of 4 gives 1 * 4 + 4 = 8. The result keeps its low byte
// alone: mode 8, channel 40 with a stride of 48 makes 376, stored as 120.
std::uint8_t absolute_channel(int mode, int channel, int stride) {
  if (channel == 0) return 0;
  if (mode == 0) return static_cast<std::uint8_t>(channel & 0xFF);
  return static_cast<std::uint8_t>(((mode - 1) * stride + channel) & 0xFF);
}

void build_standard_header(const PersonalityRecord& r, RadioImage& image) {
  const std::span<std::uint8_t> h = image.bytes;
  using namespace std_hdr;
  put_fixed_fields(header_fields(Layout::standard), h);
  home_channel.put(h, or_default(r.home_channels[0], 1));
  // Reads the home channel back after its own default was applied, so it must be written first:
  // with both record values 0, the power-up channel becomes 1.
  power_up_channel.put(h, or_default(r.power_up_channel, static_cast<std::uint8_t>(home_channel.get(h))));
  power_up_volume.put(h, or_default(r.power_up_volume, 7));
  minimum_volume.put(h, r.min_volume);
  programmed_power_up.set(h, bit(r.radio_flags, 3));
  for (const MapField& f : {zero_18_1, zero_18_2, zero_18_4}) f.set(h, false);
  beep.set(h, bit(r.radio_flags, 1));
}

void build_scan_system_header(const PersonalityRecord& r, RadioImage& image, int radio_code,
                              const BuildNotifier& notify) {
  const std::span<std::uint8_t> h = image.bytes;
  using namespace ss_hdr;
  put_fixed_fields(header_fields(Layout::scan_system), h);
  const int stride = r.channel_number_stride;
  const bool emergency_enabled = bit(r.star_flags, 4);

  power_up_channel.put(h, or_default(r.power_up_channel, 1));
  power_up_mode.put(h, or_default(r.power_up_mode, 1));
  ramp_around.set(h, bit(r.radio_flags, 4));
  // Several header bits hold the reverse of the record flag (this one, p47_kept, no_scan_across,
  // p47_or_tones), so a clear flag sets them.
  dtmf_silent.set(h, !bit(r.dtmf_flags, 1));
  p47_kept.set(h, !bit(r.p47_flags, 0));
  // A home key flag left over in the record has no effect while emergency is disabled.
  home_key_emergency.set(h, emergency_enabled && bit(r.star_flags, 1));

  channels_per_mode.put(h, r.channels_per_mode);
  mode_count.put(h, r.mode_count);
  no_scan_across.set(h, !bit(r.scan_flags, 3));
  p47_or_tones.set(h, !bit(r.p47_flags, 1));

  power_up_volume.put(h, or_default(r.power_up_volume, 20));
  minimum_volume.put(h, r.min_volume);

  programmed_power_up.set(h, bit(r.radio_flags, 3));
  emergency.set(h, emergency_enabled);
  several_modes.set(h, r.radio_type == RADIO_SYSTEM && r.mode_count > 1);
  emergency_lock.set(h, bit(r.star_flags, 2));
  beep.set(h, bit(r.radio_flags, 1));

  scan_resume_delay.put(h, r.scan_resume_delay);

  scan_enabled.set(h, bit(r.scan_flags, 0));
  // Any one of scan flag bits 2, 4 and 5 clears this bit.
  p1_from_keypad.set(h, !(bit(r.scan_flags, 2) || bit(r.scan_flags, 5)) && !bit(r.scan_flags, 4));
  const RadioProfile& radio = radio_profile(radio_code);
  // On a restricted radio both bits are forced off whatever the record says, and the message goes
  // out even when neither option was asked for.
  if (radio.group1_scan_restricted) {
    p1_selected.set(h, false);
    scan_with_tones.set(h, false);
    if (notify) notify(MSG_SCAN_ST_P1_GROUP1);
  } else {
    p1_selected.set(h, bit(r.scan_flags, 5));
    scan_with_tones.set(h, bit(r.scan_flags, 1));
  }

  // Home channel 0 goes with a disabled home key, on radios that carry a radio type; others ignore
  // the flag. build_mode_table applies the same rule to its entries, so change both together.
  home_channel.put(h, (bit(r.radio_flags, 5) && radio.carries_radio_type)
                          ? 0
                          : absolute_channel(r.home_mode, r.home_channels[0], stride));

  // Priority channels: across modes from entry 0 with their own mode bytes; otherwise
  // those of the power-up mode. A power-up mode of 0 counts as mode 1, as in byte 12.
  int p1_mode, p2_mode, p1, p2;
  if (bit(r.scan_flags, 3)) {
    p1_mode = record_byte(r, RECORD_P1_ACROSS_MODES_MODE);
    p2_mode = record_byte(r, RECORD_P2_ACROSS_MODES_MODE);
    p1 = r.p1_channels[0];
    p2 = r.p2_channels[0];
  } else {
    // Mode 0 must be caught before the subtraction, as 0 - 1u would wrap to a huge offset.
    const std::size_t index = r.power_up_mode == 0 ? 0 : r.power_up_mode - 1u;
    p1_mode = p2_mode = r.power_up_mode;
    p1 = record_byte(r, P1_CHANNELS_OFFSET + index);
    p2 = record_byte(r, P2_CHANNELS_OFFSET + index);
  }
  // When P1 is the selected channel there is no fixed number to store, hence 0; the mode table
  // does the same.
  p1_channel.put(h, bit(r.scan_flags, 5) ? 0 : absolute_channel(p1_mode, p1, stride));
  p2_channel.put(h, absolute_channel(p2_mode, p2, stride));
  emergency_channel.put(h, bit(r.star_flags, 3)
                               ? absolute_channel(r.emergency_mode, r.emergency_channel, stride)
                               : 0);
  if (r.radio_type == RADIO_SCAN) {
    home_mode.put(h, 1);
  } else {
    // For a system radio, 0 means one home channel per mode, which build_mode_table then takes
    // from the mode's own entry of home_channels.
    home_mode.put(h, bit(r.radio_flags, 0) ? or_default(r.home_mode, 1) : 0);
  }
}

void build_mode_table(const PersonalityRecord& r, RadioImage& image, int radio_code) {
  const auto modes = static_cast<unsigned>(ss_hdr::mode_count.get(image.bytes));
  const int stride = r.channel_number_stride;
  const bool home_key_disabled = radio_profile(radio_code).carries_radio_type && bit(r.radio_flags, 5);
  for (unsigned i = 0; i < MAX_MODES; ++i) {
    const std::span<std::uint8_t> e =
        std::span<std::uint8_t>(image.bytes).subspan(image_map::mode_table.offset + mode_entry::SIZE * i, mode_entry::SIZE);
    using namespace mode_entry;
    // An entry beyond the mode count gets home channel 1; its other bytes stay as they were, apart
    // from the overrides at the end of the loop.
    if (i >= modes) {
      home_channel.put(e, 1);
    } else {
      fixed_scan_list.set(e, bit(r.scan_flags, 2));
      scan_radio.set(e, r.radio_type != RADIO_SYSTEM);
      no_qx.set(e, !bit(r.qx_format, static_cast<int>(i)));
      const bool group2 = bit(r.p47_decode_group_mask, static_cast<int>(i));
      p47_group2.set(e, group2);
      dtmf_off.set(e, !bit(r.dtmf_mode_mask, static_cast<int>(i)));
      const int mode = static_cast<int>(i) + 1;
      // P1 and P2 are stored as absolute numbers, the home channel below as its number within the
      // mode: with a stride of 4, P1 channel 2 of mode 2 is stored as 6.
      p1_channel.put(e, bit(r.scan_flags, 5) ? 0 : absolute_channel(mode, r.p1_channels[i], stride));
      p2_channel.put(e, absolute_channel(mode, r.p2_channels[i], stride));
      // Tones are in tenths of a hertz, so the bit is set from 1000.0 Hz upwards.
      const std::uint16_t tone_b = group2 ? r.p47_group2_tones[1] : r.p47_group1_tones[1];
      tone_b_high.set(e, tone_b >= 10000);
      home_channel.put(e, (r.radio_type == RADIO_SYSTEM && !bit(r.radio_flags, 0)) ? r.home_channels[i]
                                                                                 : r.home_channels[0]);
    }
    // These two overrides cover unused entries as well and replace what the branches wrote, so
    // they stay last.
    if (home_key_disabled) home_channel.put(e, 0);
    if (!bit(r.dtmf_flags, 0)) dtmf_off.set(e, true);
  }
}

void build_image(const PersonalityRecord& record, RadioImage& image,
                 std::string_view identification, const std::tm& when,
                 const BuildNotifier& notify) {
  write_date_digits(image, when);
  const BandParams band = band_params(record.band, 0.0);
  if (band.letter != '\0') hdr::band_letter.put(image.bytes, static_cast<std::uint8_t>(band.letter));
  const int code = radio_code(identification);

  if (programming_layout(record.radio_type, code) == Layout::standard) {
    build_standard_header(record, image);
    encode_channels_standard(image, record, code);
    // The header block carries a checksum in this layout, so it is set once the fields are final.
    // The scan/system layout has none there, which lets that path still change header fields at
    // its end.
    set_block_checksum(image.block(image_map::HEADER_BLOCK));
    set_block_checksum(image.block(image_map::TRACKING_BLOCK));
    return;
  }

  build_scan_system_header(record, image, code, notify);
  encode_channels_scan_system(image, record, code);
  build_mode_table(record, image, code);
  build_p47_table(record, image);
  build_dtmf_region(record, image);
  build_star_region(record, image);
  build_dial_strings(record, image);
  set_block_checksum(image.block(image_map::TRACKING_BLOCK));
  if (radio_profile(code).carries_radio_type && record.radio_type <= RADIO_STANDARD) {
    hdr::radio_type.put(image.bytes, radio_type_code(record.radio_type));
    if (record.radio_type == RADIO_STANDARD) adapt_standard_to_scan_system(image);
  }
}
