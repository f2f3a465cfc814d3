// Calibration of a radio's tracking data, the part without a screen or a port: the band's
// calibration points, the calibration channels that replace the first channels of mode 1,
// the image written for calibration and the image that puts the replaced channels back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "common/personality.h"
#include "image/layout.h"

// Channels replaced by calibration channels: six on an 800 MHz radio (the last three on
// the talkaround points), three on every other band.
inline constexpr int CALIBRATION_CHANNELS_800 = 6;
inline constexpr int CALIBRATION_CHANNELS = 3;
int calibration_channel_count(int band);

// Transmit and receive frequency of one calibration channel, offset applied, in MHz.
struct CalibrationPoint {
  double tx_mhz = 0.0;
  double rx_mhz = 0.0;
};

struct CalibrationPoints {
  int count = 0;  // 0 for a band code without a row in the band table
  std::array<CalibrationPoint, CALIBRATION_CHANNELS_800> channels{};
};

// The points of a band code (0 to 10). Bands 0 to 9 take the low, medium and high tracking
// points of the band table (low = the band constant rounded up to the whole MHz), moved
// 0.025 MHz inside the band (0.03 MHz on band H); the 800 MHz band has its own six.
CalibrationPoints calibration_points(int band);

// What the set-up replaces, to be put back by the restore.
struct CalibrationBackup {
  int count = 0;
  // Channels 1 to count of mode 1 as they were; only the fields the set-up replaces are
  // put back from here.
  std::array<ChannelSlot, CALIBRATION_CHANNELS_800> slots{};
  // Standard layout: header bytes 12 (power-up channel) and 31 (header checksum).
  // Scan/System layout: bits 0-3 of header byte 12 (power-up mode) and header byte 11.
  std::uint8_t power_up_12 = 0;
  std::uint8_t power_up_other = 0;
  // The whole memory as the radio held it before anything was written.
  RadioImage as_read;
};

// Everything the set-up and the two image preparations need about the radio.
struct CalibrationRadio {
  Layout layout = Layout::scan_system;
  int band = 0;
  int radio_code = 0;
};

// Why a radio cannot be calibrated, as a message for the technician; nothing when it can.
// A Scan/System radio needs room for the calibration channels in mode 1.
std::optional<std::string> calibration_refusal(const RadioImage& image, const CalibrationRadio& radio);

// Copies the fields it replaces into the backup, then turns channels 1 to n of mode 1 into
// the calibration channels "CAL 01  " onward: the band's points, no squelch tones, high
// power. The step is 12.5 kHz on the 800 MHz band, else 5 kHz where the transmit
// frequency is a whole multiple of it and 6.25 kHz otherwise.
void set_up_calibration_channels(PersonalityRecord& record, const CalibrationRadio& radio,
                                 CalibrationBackup& backup);

// Re-encodes every channel block of the image from the record with the layout's walk; the
// levels come from the image's tracking block.
void encode_all_channels(RadioImage& image, const PersonalityRecord& record,
                         const CalibrationRadio& radio);

// encode_all_channels for a radio being calibrated: every block but those of the first
// `replaced` channels of mode 1 keeps its tone level (byte 26). The readout rounds a cct
// value to a multiple of 30, so the encoder alone would change the tone level of every
// channel whose cct is another number; calibration has no business with tone levels.
void reencode_channels(RadioImage& image, const PersonalityRecord& record,
                       const CalibrationRadio& radio, int replaced);

// The image for the calibration write: the power-up backup taken, power-up on channel 1 of
// mode 1, every channel block re-encoded. In the Standard layout the header checksum is set
// after encoding, since the walk may change the channel count in byte 13.
void prepare_calibration_image(RadioImage& image, const PersonalityRecord& record,
                               const CalibrationRadio& radio, CalibrationBackup& backup);

// Puts the replaced channels back: power-up bytes and slot fields from the backup, and each
// replaced channel block first from the block as read, so that the bytes the encoder leaves
// alone (the transmit word of a receive-only channel, ...) are back too; then every channel
// block is re-encoded, its levels now from the calibrated tracking block. With `marks` the
// hand-adjusted marks of the replaced blocks (squelch and low power, bytes 1684 to 1695)
// are put back as read too: they were set for the calibration channels.
void prepare_restored_image(RadioImage& image, PersonalityRecord& record,
                            const CalibrationRadio& radio, const CalibrationBackup& backup,
                            bool marks);

// Copies the fields of `from` that the set-up replaces into `to`.
void restore_replaced_fields(ChannelSlot& to, const ChannelSlot& from);
