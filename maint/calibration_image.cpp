/*
 * Builds the memory image and channel record for calibration, and later the image that undoes it.
 * calibration_refusal comes first, since it finds out whether the band has points and the layout
 * has room. set_up_calibration_channels then saves and overwrites the slots in the record and sets
 * backup.count, which both prepare functions rely on. prepare_calibration_image encodes that
 * record into the image and saves the power-up bytes in the same CalibrationBackup.
 * prepare_restored_image needs all of this plus backup.as_read, which the caller fills.
 */
#include "maint/calibration_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "image/channel_encoder.h"
#include "image/tables.h"
#include "image/channel_decoder.h"
#include "maint/write_back.h"

namespace {

constexpr double OFFSET_MHZ = 0.025;
constexpr double OFFSET_BAND_H_MHZ = 0.03;
constexpr int BAND_H = 1;
constexpr double STEP_800 = 0.0125;
constexpr double STEP_5K = 0.005;
constexpr double STEP_6K25 = 0.00625;
// A tenth of a step added before truncation, so that a quotient such as 5.9999999 from binary
// fractions still gives 6 and not 5.
constexpr double CODE_ROUNDING = 0.1;
constexpr std::size_t CALIBRATION_NAME_LENGTH = 8;  // "CAL 01" and two blanks

// The 800 MHz band: transmit and receive points before the offset, and its direction.
struct Point800 {
  double tx, rx;
  int sign;
};
constexpr std::array<Point800, CALIBRATION_CHANNELS_800> POINTS_800 = {{
    {806.0, 851.0, +1},
    {815.5, 860.5, +1},
    {824.9875, 870.0, -1},
    {851.0, 851.0, +1},  // talkaround
    {860.5, 860.5, +1},
    {870.0, 870.0, -1},
}};

// The fields of a slot the set-up replaces.
constexpr std::uint16_t TX_TONE_REPLACED = TONE_VALUE_MASK | TX_TONE_HI;
constexpr std::uint16_t RX_TONE_REPLACED = TONE_VALUE_MASK;
// Bits 0 and 1 lie outside the mask, so a restore leaves them as the record holds them at that
// time.
constexpr std::uint8_t SLOT_FLAGS_REPLACED = 0xFC;  // step bits 2, 3 and the tone types

// Codes count steps from 1 at the origin: 0.025 MHz above it with a 0.005 step is 0.030 / 0.005 =
// 6. The result is cut to 16 bits.
std::uint16_t frequency_code(double mhz, double origin, double step) {
  return static_cast<std::uint16_t>(trunc_to_int((mhz - (origin - step)) / step + CODE_ROUNDING) &
                                    0xFFFF);
}

std::uint16_t merge16(std::uint16_t to, std::uint16_t from, std::uint16_t mask) {
  return static_cast<std::uint16_t>((to & ~mask) | (from & mask));
}

}  // namespace

int calibration_channel_count(int band) {
  return band == BAND_800 ? CALIBRATION_CHANNELS_800 : CALIBRATION_CHANNELS;
}

CalibrationPoints calibration_points(int band) {
  CalibrationPoints out;
  if (band == BAND_800) {
    out.count = CALIBRATION_CHANNELS_800;
    for (std::size_t i = 0; i < POINTS_800.size(); ++i) {
      const Point800& p = POINTS_800[i];
      out.channels[i] = {p.tx + p.sign * OFFSET_MHZ, p.rx + p.sign * OFFSET_MHZ};
    }
    return out;
  }
  const BandParams p = band_params(band, 0.0);
  // An unsupported band returns here before count is set; calibration_refusal notices it because
  // count differs from calibration_channel_count.
  if (p.letter == '\0') return out;
  const double offset = band == BAND_H ? OFFSET_BAND_H_MHZ : OFFSET_MHZ;
  // The lower two points move up by the offset and the highest moves down. Transmit and receive
  // share each point, unlike in the 800 MHz table.
  const double points[CALIBRATION_CHANNELS] = {std::round(p.b) + offset, p.rx_medium + offset,
                                               p.rx_high - offset};
  out.count = CALIBRATION_CHANNELS;
  for (int i = 0; i < CALIBRATION_CHANNELS; ++i) out.channels[static_cast<std::size_t>(i)] = {points[i], points[i]};
  return out;
}

std::optional<std::string> calibration_refusal(const RadioImage& image,
                                               const CalibrationRadio& radio) {
  const int n = calibration_channel_count(radio.band);
  if (calibration_points(radio.band).count != n) return "No calibration points for this band.";
  if (radio.layout == Layout::scan_system) {
    const int per_mode = static_cast<int>(ss_hdr::channels_per_mode.get(image.bytes));
    const int modes = static_cast<int>(ss_hdr::mode_count.get(image.bytes));
    // The test for modes below 1 is needed because a zero would make the product 0 and pass the
    // upper limit.
    if (modes < 1 || per_mode < n || per_mode * modes > static_cast<int>(MAX_SCAN_SYSTEM_BLOCKS)) {
      char text[64];
      std::snprintf(text, sizeof text, "Mode 1 needs at least %d channels for calibration.", n);
      return std::string(text);
    }
  }
  return std::nullopt;
}

// Puts back just what the set-up overwrote. The remaining tone and flag bits keep their present
// values in the slot, so changes made there during calibration survive.
void restore_replaced_fields(ChannelSlot& to, const ChannelSlot& from) {
  to.tx_code = from.tx_code;
  to.rx_code = from.rx_code;
  to.tx_tone = merge16(to.tx_tone, from.tx_tone, TX_TONE_REPLACED);
  to.rx_tone = merge16(to.rx_tone, from.rx_tone, RX_TONE_REPLACED);
  to.slot_flags = static_cast<std::uint8_t>((to.slot_flags & ~SLOT_FLAGS_REPLACED) |
                                            (from.slot_flags & SLOT_FLAGS_REPLACED));
  std::memcpy(to.name, from.name, sizeof to.name);
}

void set_up_calibration_channels(PersonalityRecord& record, const CalibrationRadio& radio,
                                 CalibrationBackup& backup) {
  const CalibrationPoints points = calibration_points(radio.band);
  const BandInfo* info = band_info(radio.band);
  const double origin = info != nullptr ? info->base_mhz : 0.0;
  backup.count = points.count;
  for (int i = 1; i <= points.count; ++i) {
    ChannelSlot& slot = mode_slot(record, 1, i);
    const auto at = static_cast<std::size_t>(i - 1);
    // The slot must be saved before the first change below. A second set-up with the same backup
    // would save the calibration channels as the originals.
    backup.slots[at] = slot;

    const CalibrationPoint& f = points.channels[at];
    double step;
    if (origin > 800.0) step = STEP_800;
    else step = whole_multiple(f.tx_mhz, STEP_5K) ? STEP_5K : STEP_6K25;
    const auto step_bits = static_cast<std::uint8_t>(SLOT_TX_6K25 | SLOT_RX_6K25);
    // The 800 MHz step of 0.0125 also sets both step bits; only the 0.005 step clears them.
    slot.slot_flags = static_cast<std::uint8_t>(step == STEP_5K ? slot.slot_flags & ~step_bits
                                                                : slot.slot_flags | step_bits);
    slot.tx_code = frequency_code(f.tx_mhz, origin, step);
    slot.rx_code = frequency_code(f.rx_mhz, origin, step);

    char name[24];
    std::snprintf(name, sizeof name, "CAL %02d  ", i);
    std::memset(slot.name, 0, sizeof slot.name);
    // Exactly eight characters are copied, without the terminator; the rest of the field stays
    // zero from the memset.
    std::memcpy(slot.name, name, CALIBRATION_NAME_LENGTH);

    slot.tx_tone = static_cast<std::uint16_t>((slot.tx_tone & ~TONE_VALUE_MASK) | TX_TONE_HI);
    slot.rx_tone = static_cast<std::uint16_t>(slot.rx_tone & ~TONE_VALUE_MASK);
    // The mask keeps bits 2 and 3, so the step chosen above survives.
    slot.slot_flags = static_cast<std::uint8_t>(slot.slot_flags & 0x0F);  // no squelch tones
  }
}

void encode_all_channels(RadioImage& image, const PersonalityRecord& record,
                         const CalibrationRadio& radio) {
  if (radio.layout == Layout::standard)
    encode_channels_standard(image, record, radio.radio_code);
  else
    encode_channels_scan_system(image, record, radio.radio_code);
}

// Encodes every channel but keeps the tone level the image already had in each block after the
// first `replaced` ones. With 3 replaced, blocks 1 to 3 take the encoder's tone level and block 4
// onwards keep theirs; with 0, all of them keep theirs.
void reencode_channels(RadioImage& image, const PersonalityRecord& record,
                       const CalibrationRadio& radio, int replaced) {
  const RadioImage before = image;
  encode_all_channels(image, record, radio);
  const std::size_t blocks =
      block_count_field(radio.layout).get(image.bytes) *
      (radio.layout == Layout::standard ? 1 : ss_hdr::mode_count.get(image.bytes));
  // The header's count is capped at the layout's maximum, so a larger value cannot take the loop
  // past the channel blocks.
  const std::size_t last = std::min<std::size_t>(
      blocks, radio.layout == Layout::standard ? MAX_STANDARD_BLOCKS : MAX_SCAN_SYSTEM_BLOCKS);
  for (std::size_t k = static_cast<std::size_t>(replaced) + 1; k <= last; ++k) {
    const Block b = image.block(k);
    const std::uint64_t as_before = ch::tone_level.get(before.block(k));
    if (ch::tone_level.get(b) == as_before) continue;
    ch::tone_level.put(b, as_before);
    // The block has changed since it was encoded, so its checksum must be renewed after the tone
    // level is put back.
    set_block_checksum(b);
  }
}

void prepare_calibration_image(RadioImage& image, const PersonalityRecord& record,
                               const CalibrationRadio& radio, CalibrationBackup& backup) {
  // The radio powers up on channel 1 (of mode 1) while it is calibrated.
  if (radio.layout == Layout::standard) {
    // The two backup bytes depend on the layout: power-up channel and header checksum here,
    // power-up mode and channel in the other branch. Both are read before the image is changed.
    backup.power_up_12 = static_cast<std::uint8_t>(std_hdr::power_up_channel.get(image.bytes));
    backup.power_up_other = static_cast<std::uint8_t>(std_hdr::checksum.get(image.bytes));
    std_hdr::power_up_channel.put(image.bytes, 1);
    reencode_channels(image, record, radio, backup.count);
    set_block_checksum(image.block(image_map::HEADER_BLOCK));
  } else {
    backup.power_up_12 = static_cast<std::uint8_t>(ss_hdr::power_up_mode.get(image.bytes));
    backup.power_up_other = static_cast<std::uint8_t>(ss_hdr::power_up_channel.get(image.bytes));
    ss_hdr::power_up_mode.put(image.bytes, 1);
    ss_hdr::power_up_channel.put(image.bytes, 1);
    reencode_channels(image, record, radio, backup.count);
  }
}

void prepare_restored_image(RadioImage& image, PersonalityRecord& record,
                            const CalibrationRadio& radio, const CalibrationBackup& backup,
                            bool marks) {
  if (radio.layout == Layout::standard) {
    std_hdr::power_up_channel.put(image.bytes, backup.power_up_12);
    // The saved checksum goes back together with the channel it was read with, so it is not
    // computed again.
    std_hdr::checksum.put(image.bytes, backup.power_up_other);
  } else {
    ss_hdr::power_up_mode.put(image.bytes, backup.power_up_12);
    ss_hdr::power_up_channel.put(image.bytes, backup.power_up_other);
  }
  const int per_mode = static_cast<int>(ss_hdr::channels_per_mode.get(image.bytes));
  for (int i = 1; i <= backup.count; ++i) {
    const auto at = static_cast<std::size_t>(i - 1);
    restore_replaced_fields(mode_slot(record, 1, i), backup.slots[at]);
    const std::size_t offset = channel_block_offset(radio.layout, 1, i, per_mode);
    // The original block must be in place before reencode_channels runs, since that takes the tone
    // level to keep from the image. Otherwise the calibration channel's tone level would remain.
    std::memcpy(image.bytes.data() + offset, backup.as_read.bytes.data() + offset, BLOCK_SIZE);
    if (!marks) continue;
    const std::size_t k = offset / BLOCK_SIZE - 1;  // block index of the channel
    for (const Region region : {marks::squelch, marks::low_power}) {
      const std::size_t mark = marks::byte_of(region, k + 1);
      const std::uint8_t bit = marks::bit_of(k + 1);
      // One byte holds the marks of several blocks, so only this channel's bit is taken from the
      // memory as read.
      image[mark] = static_cast<std::uint8_t>((image[mark] & ~bit) | (backup.as_read[mark] & bit));
    }
  }
  reencode_channels(image, record, radio, 0);
}
