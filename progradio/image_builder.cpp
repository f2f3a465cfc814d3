/*
 * Turns a personality record into a radio's memory image, editing in place an image that already
 * holds that radio's own bytes. build_image stamps the date and band letter, then the record's
 * radio type and the identification's code choose one of two layouts. The Standard layout takes a
 * header and channels; the Scan/System layout adds a mode table and signalling regions, and its
 * header goes first because the mode table reads the mode count back from the image. Flag bytes
 * are changed bit by bit, so a bit left alone keeps the radio's value.
 */
#include "progradio/image_builder.h"

#include <cstdio>
#include <cstring>

#include "common/bits.h"

#include "image/channel_encoder.h"
#include "image/radio_profile.h"
#include "image/tables.h"
#include "image/signalling.h"

namespace {

std::uint8_t bit(unsigned value, int n) { return static_cast<std::uint8_t>((value >> n) & 1u); }

std::uint8_t or_default(std::uint8_t value, std::uint8_t fallback) {
  return value != 0 ? value : fallback;
}

// Value bits outside the mask are dropped, not clamped: with mask 0x0F a value of 16 writes 0.
void set_low_bits(std::uint8_t& byte, unsigned mask, unsigned value) {
  byte = static_cast<std::uint8_t>((byte & ~mask) | (value & mask));
}

// A byte of the record by its file offset. The priority modes of scan across modes lie
// in the last line of the radio text, and a power-up mode picks its priority entries by
// offset from the start of the P1 and P2 lists, beyond them for a mode above 8.
std::uint8_t record_byte(const PersonalityRecord& record, std::size_t offset) {
  return reinterpret_cast<const std::uint8_t*>(&record)[offset];
}

constexpr std::size_t P1_CHANNELS_OFFSET = offsetof(PersonalityRecord, p1_channels);
constexpr std::size_t P2_CHANNELS_OFFSET = offsetof(PersonalityRecord, p2_channels);

void write_mark(RadioImage& image) {
  for (std::size_t i = 0; i < 3; ++i) image[i] = IMAGE_MARK[i];
}

// A Standard personality on a radio that takes it in the Scan/System layout; comes last so
// that it overrides what the steps before wrote.
void adapt_standard_to_scan_system(RadioImage& image) {
  // Keeps only bit 4 of what the header step wrote and makes the power-up mode 1; byte 14 below
  // likewise becomes a single mode, whatever mode count the record holds.
  image[12] = static_cast<std::uint8_t>((image[12] & 0x10u) | 0x21u);
  image[14] = static_cast<std::uint8_t>((image[14] & 0x60u) | 0x91u);
  image[19] = static_cast<std::uint8_t>(image[19] & ~0x16u);
  image[24] = 10;
  image[25] = static_cast<std::uint8_t>(image[25] & ~0x4Eu);
  image[27] = 0;
  image[28] = 0;
  image[29] = 1;
  image[30] = 1;
  const Region r = image_map::scan_system_tables;
  std::memset(image.bytes.data() + r.offset, 0, r.size);
}

}  // namespace

// Channels are numbered through all modes, one stride per mode: mode 3, channel 5 with stride 16
// is 2 * 16 + 5 = 37. Channel 0 stays 0 in any mode, and mode 0 gives the same number as mode 1.
// The result is cut to one byte, so 257 becomes 1.
std::uint8_t absolute_channel(int mode, int channel, int stride) {
  if (channel == 0) return 0;
  if (mode == 0) return static_cast<std::uint8_t>(channel & 0xFF);
  return static_cast<std::uint8_t>(((mode - 1) * stride + channel) & 0xFF);
}

void write_date_digits(RadioImage& image, const std::tm& when) {
  // Two digits each; the year counted from 1900 keeps its last two digits, so 2024 is 24
  // as the radio's two-digit display shows it.
  const long month = static_cast<long>(when.tm_mon) + 1;
  const long day = when.tm_mday;
  const long year = ((static_cast<long>(when.tm_year) % 100) + 100) % 100;
  char text[64];
  std::snprintf(text, sizeof text, "%2ld%2ld%2ld", month, day, year);
  // The first digit goes in the low nibble and a padding space gives 0: 7 March 2024 prints as " 3
  // 724" and is stored as 0x30, 0x70, 0x42.
  for (std::size_t i = 0; i < 3; ++i) {
    const auto lo = static_cast<unsigned>(text[2 * i]) & 0x0Fu;
    const auto hi = static_cast<unsigned>(text[2 * i + 1]) & 0x0Fu;
    image[image_map::date.offset + i] = static_cast<std::uint8_t>(lo | (hi << 4));
  }
}

void build_standard_header(const PersonalityRecord& r, RadioImage& image) {
  write_mark(image);
  image[11] = or_default(r.home_channels[0], 1);
  // Falls back to the home channel just written, so byte 11 has to come first; with both unset the
  // radio gets channel 1.
  image[12] = or_default(r.power_up_channel, image[11]);
  set_low_bits(image[14], VOLUME_MAX, or_default(r.power_up_volume, 7));
  set_low_bits(image[15], VOLUME_MAX, r.min_volume);
  image[16] = 0xA3;
  image[17] = 0x92;
  std::uint8_t b18 = image[18];
  set_bit(b18, 0, bit(r.radio_flags, 3));
  set_bit(b18, 1, false);
  set_bit(b18, 2, false);
  set_bit(b18, 4, false);
  set_bit(b18, 5, bit(r.radio_flags, 1));
  set_bit(b18, 6, true);
  set_bit(b18, 7, false);
  image[18] = b18;
  static constexpr std::uint8_t FIXED[6] = {0x56, 0x5E, 0x68, 0x72, 0x7D, 0x89};
  for (std::size_t i = 0; i < 6; ++i) image[19 + i] = FIXED[i];
}

void build_scan_system_header(const PersonalityRecord& r, RadioImage& image, int radio_code,
                              const BuildNotifier& notify) {
  write_mark(image);
  const int stride = r.channel_number_stride;
  const bool emergency_enabled = bit(r.star_flags, 4);

  image[11] = or_default(r.power_up_channel, 1);
  std::uint8_t b12 = image[12];
  set_low_bits(b12, 0x0F, or_default(r.power_up_mode, 1));
  set_bit(b12, 4, bit(r.radio_flags, 4));
  set_bit(b12, 5, !bit(r.dtmf_flags, 1));
  set_bit(b12, 6, !bit(r.p47_flags, 0));
  set_bit(b12, 7, emergency_enabled && bit(r.star_flags, 1));
  image[12] = b12;

  image[13] = r.channels_per_mode;
  std::uint8_t b14 = image[14];
  set_low_bits(b14, 0x0F, r.mode_count);
  set_bit(b14, 4, !bit(r.scan_flags, 3));
  set_bit(b14, 7, !bit(r.p47_flags, 1));
  image[14] = b14;

  set_low_bits(image[15], VOLUME_MAX, or_default(r.power_up_volume, 20));
  set_low_bits(image[16], VOLUME_MAX, r.min_volume);
  image[17] = 0xA3;
  image[18] = 0x92;

  std::uint8_t b19 = image[19];
  set_bit(b19, 0, bit(r.radio_flags, 3));
  set_bit(b19, 1, emergency_enabled);
  set_bit(b19, 2, r.radio_type == RADIO_SYSTEM && r.mode_count > 1);
  set_bit(b19, 4, bit(r.star_flags, 2));
  set_bit(b19, 5, bit(r.radio_flags, 1));
  set_bit(b19, 6, true);
  set_bit(b19, 7, false);
  image[19] = b19;

  image[20] = 0x74;
  image[21] = 0x77;
  image[22] = 0x25;
  image[23] = 0x00;
  image[24] = static_cast<std::uint8_t>(r.scan_resume_delay & 0xFF);

  std::uint8_t b25 = image[25];
  set_bit(b25, 1, bit(r.scan_flags, 0));
  set_bit(b25, 2, !(bit(r.scan_flags, 2) || bit(r.scan_flags, 5)) && !bit(r.scan_flags, 4));
  const RadioProfile& radio = radio_profile(radio_code);
  // Such a radio has both bits cleared whatever the record asks, and the notice goes out even if
  // it asked for neither. An empty notifier is skipped.
  if (radio.group1_scan_restricted) {
    set_bit(b25, 3, false);
    set_bit(b25, 6, false);
    if (notify) notify(MSG_SCAN_ST_P1_GROUP1);
  } else {
    set_bit(b25, 3, bit(r.scan_flags, 5));
    set_bit(b25, 6, bit(r.scan_flags, 1));
  }
  image[25] = b25;

  // Zero when radio_flags bit 5 is set on a radio whose profile carries the type. build_mode_table
  // zeroes its home channels on the same two conditions, so the two must stay in step.
  image[26] = (bit(r.radio_flags, 5) && radio.carries_radio_type)
                  ? 0
                  : absolute_channel(r.home_mode, r.home_channels[0], stride);

  // Priority channels: across modes from entry 0 with their own mode bytes; otherwise
  // those of the power-up mode. A power-up mode of 0 counts as mode 1, as in byte 12.
  int p1_mode, p2_mode, p1_channel, p2_channel;
  if (bit(r.scan_flags, 3)) {
    p1_mode = record_byte(r, RECORD_P1_ACROSS_MODES_MODE);
    p2_mode = record_byte(r, RECORD_P2_ACROSS_MODES_MODE);
    p1_channel = r.p1_channels[0];
    p2_channel = r.p2_channels[0];
  } else {
    // A power-up mode of 3 picks entry 2. Mode 0 is handled apart because 0 - 1u would wrap to a
    // huge offset.
    const std::size_t index = r.power_up_mode == 0 ? 0 : r.power_up_mode - 1u;
    p1_mode = p2_mode = r.power_up_mode;
    p1_channel = record_byte(r, P1_CHANNELS_OFFSET + index);
    p2_channel = record_byte(r, P2_CHANNELS_OFFSET + index);
  }
  image[27] = bit(r.scan_flags, 5) ? 0 : absolute_channel(p1_mode, p1_channel, stride);
  image[28] = absolute_channel(p2_mode, p2_channel, stride);
  image[29] = bit(r.star_flags, 3)
                  ? absolute_channel(r.emergency_mode, r.emergency_channel, stride)
                  : 0;
  if (r.radio_type == RADIO_SCAN) {
    image[30] = 1;
  } else {
    // With radio_flags bit 0 clear this is 0, and on a System radio the mode table then gives each
    // mode its own home channel instead of the first one.
    image[30] = bit(r.radio_flags, 0) ? or_default(r.home_mode, 1) : 0;
  }
}

void build_mode_table(const PersonalityRecord& r, RadioImage& image, int radio_code) {
  // Read back from the image, so build_scan_system_header must have run. A count above 8 fills the
  // eight rows and no more.
  const unsigned modes = image[HDR_MODE_COUNT] & 0x0Fu;
  const int stride = r.channel_number_stride;
  const bool home_key_disabled = radio_profile(radio_code).carries_radio_type && bit(r.radio_flags, 5);
  for (unsigned i = 0; i < 8; ++i) {
    std::uint8_t* e = &image[image_map::mode_table.offset + MODE_ENTRY_SIZE * i];
    // A row past the last mode gets only its first byte; the others stay as they were, but for the
    // overrides below.
    if (i >= modes) {
      e[0] = 1;
    } else {
      std::uint8_t b3 = e[3];
      set_bit(b3, 3, bit(r.scan_flags, 2));
      set_bit(b3, 0, r.radio_type != RADIO_SYSTEM);
      set_bit(b3, 2, !bit(r.qx_format, static_cast<int>(i)));
      const bool group2 = bit(r.p47_decode_group_mask, static_cast<int>(i));
      set_bit(b3, 1, group2);
      set_bit(b3, 4, !bit(r.dtmf_mode_mask, static_cast<int>(i)));
      const int mode = static_cast<int>(i) + 1;
      e[1] = bit(r.scan_flags, 5) ? 0 : absolute_channel(mode, r.p1_channels[i], stride);
      e[2] = absolute_channel(mode, r.p2_channels[i], stride);
      const std::uint16_t tone_b = group2 ? r.p47_group2_tones[1] : r.p47_group1_tones[1];
      set_bit(b3, 5, tone_b >= 10000);
      e[3] = b3;
      e[0] = (r.radio_type == RADIO_SYSTEM && !bit(r.radio_flags, 0)) ? r.home_channels[i]
                                                                      : r.home_channels[0];
    }
    // These two overrides also cover the unused rows, so they come last: with dtmf_flags bit 0
    // clear, bit 4 is set in every row whatever dtmf_mode_mask says.
    if (home_key_disabled) e[0] = 0;
    if (!bit(r.dtmf_flags, 0)) e[3] = static_cast<std::uint8_t>(e[3] | 0x10u);
  }
}

void build_image(const PersonalityRecord& record, RadioImage& image,
                 std::string_view identification, const std::tm& when,
                 const BuildNotifier& notify) {
  write_date_digits(image, when);
  const BandParams band = band_params(record.band, 0.0);
  if (band.letter != '\0') image[HDR_BAND_LETTER] = static_cast<std::uint8_t>(band.letter);
  const int code = radio_code(identification);

  if (programming_layout(record.radio_type, code) == Layout::standard) {
    build_standard_header(record, image);
    encode_channels_standard(image, record, code);
    // Both checksums follow the header and channel steps, since a later change to either block
    // would make its checksum stale.
    set_block_checksum(image.block(0));
    set_block_checksum(image.block(BLOCK_COUNT - 1));
    return;
  }

  build_scan_system_header(record, image, code, notify);
  encode_channels_scan_system(image, record, code);
  build_mode_table(record, image, code);
  build_p47_table(record, image);
  build_dtmf_region(record, image);
  build_star_region(record, image);
  build_dial_strings(record, image);
  // Block 0 gets no checksum here in this layout, so the header changes below can still follow.
  // The last block is finished at this point: nothing after may write to it.
  set_block_checksum(image.block(BLOCK_COUNT - 1));
  if (radio_profile(code).carries_radio_type && record.radio_type <= RADIO_STANDARD) {
    image[HDR_RADIO_TYPE] = radio_type_code(record.radio_type);
    if (record.radio_type == RADIO_STANDARD) adapt_standard_to_scan_system(image);
  }
}
