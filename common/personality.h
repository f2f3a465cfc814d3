// The personality record: the complete configuration of one radio as it is kept in a
// personality file (10246 bytes, no header). The struct mirrors the file byte for byte, so
// a file is loaded and saved with one read and one write; every offset is checked below.
#pragma once

#include "platform/file_util.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

static_assert(std::endian::native == std::endian::little,
              "personality files and radio images are little-endian; this host is not");

inline constexpr std::size_t PERSONALITY_SIZE = 10246;
inline constexpr int MAX_MODES = 8;
inline constexpr int MAX_CHANNELS_PER_MODE = 48;
inline constexpr int SLOT_COUNT = MAX_MODES * MAX_CHANNELS_PER_MODE;  // 384

// Two-bit kind of squelch tone of a channel side.
enum class ToneType : std::uint8_t {
  none = 0,       // no squelch tone
  digital = 1,    // digital code number
  frequency = 2,  // tone frequency in tenths of a hertz
  inverted = 3,   // inverted digital code number
};

// The kind of a radio, and of the personality written for one: a Scan radio (4 keys), a
// System radio (16 keys) or a Standard radio (no modes, one flat channel list). The
// personality's `radio_type` byte holds its value.
enum class RadioKind : std::uint8_t { scan = 0, system = 1, standard = 2 };
inline constexpr std::uint8_t RADIO_SCAN = static_cast<std::uint8_t>(RadioKind::scan);
inline constexpr std::uint8_t RADIO_SYSTEM = static_cast<std::uint8_t>(RadioKind::system);
inline constexpr std::uint8_t RADIO_STANDARD = static_cast<std::uint8_t>(RadioKind::standard);

// "scan", "system" or "standard".
constexpr const char* radio_kind_name(RadioKind kind) {
  switch (kind) {
    case RadioKind::scan: return "scan";
    case RadioKind::system: return "system";
    case RadioKind::standard: return "standard";
  }
  return "?";
}

// Bits of ChannelSlot::tx_tone / rx_tone above the 12-bit tone value.
inline constexpr std::uint16_t TONE_VALUE_MASK = 0x0FFF;
inline constexpr std::uint16_t TX_TONE_TNE = 1u << 12;
inline constexpr std::uint16_t TX_TONE_HI = 1u << 13;
inline constexpr std::uint16_t TX_TONE_QXSTAR = 1u << 14;
inline constexpr std::uint16_t TX_TONE_SCN = 1u << 15;
inline constexpr std::uint16_t RX_TONE_LIT = 1u << 12;
inline constexpr std::uint16_t RX_TONE_OS = 1u << 13;
inline constexpr std::uint16_t RX_TONE_P47 = 1u << 14;
inline constexpr std::uint16_t RX_TONE_STE = 1u << 15;

// Bits of ChannelSlot::slot_flags.
inline constexpr std::uint8_t SLOT_ST = 1u << 0;
inline constexpr std::uint8_t SLOT_TXL = 1u << 1;
inline constexpr std::uint8_t SLOT_TX_6K25 = 1u << 2;
inline constexpr std::uint8_t SLOT_RX_6K25 = 1u << 3;
inline constexpr int SLOT_TX_TONE_TYPE_SHIFT = 4;
inline constexpr int SLOT_RX_TONE_TYPE_SHIFT = 6;

// Bits of PersonalityRecord::scan_flags.
inline constexpr std::uint8_t SCAN_ENABLED = 1u << 0;
inline constexpr std::uint8_t SCAN_WITH_TONES = 1u << 1;
inline constexpr std::uint8_t SCAN_FIXED_LIST = 1u << 2;
inline constexpr std::uint8_t SCAN_ACROSS_MODES = 1u << 3;
inline constexpr std::uint8_t SCAN_P1_FIXED = 1u << 4;
inline constexpr std::uint8_t SCAN_P1_SELECTED = 1u << 5;

// Bits of PersonalityRecord::star_flags.
inline constexpr std::uint8_t STAR_ENABLED = 1u << 0;
inline constexpr std::uint8_t STAR_EMERGENCY_HOME_KEY = 1u << 1;
inline constexpr std::uint8_t STAR_EMERGENCY_LOCK = 1u << 2;
inline constexpr std::uint8_t STAR_EMERGENCY_PROGRAMMED = 1u << 3;
inline constexpr std::uint8_t STAR_EMERGENCY_ENABLED = 1u << 4;

// Bits of PersonalityRecord::radio_flags.
inline constexpr std::uint8_t RADIO_ONE_HOME = 1u << 0;
inline constexpr std::uint8_t RADIO_BEEP = 1u << 1;
inline constexpr std::uint8_t RADIO_POWER_UP_PROGRAMMED = 1u << 3;
inline constexpr std::uint8_t RADIO_RAMP_AROUND = 1u << 4;
inline constexpr std::uint8_t RADIO_HOME_KEY_DISABLED = 1u << 5;
inline constexpr std::uint8_t RADIO_CHANNEL_OPTION = 1u << 6;

// Bits of dtmf_flags and p47_flags.
inline constexpr std::uint8_t DTMF_ENABLED = 1u << 0;
inline constexpr std::uint8_t DTMF_AUDIBLE = 1u << 1;
inline constexpr std::uint8_t P47_DISABLED_AFTER_PTT = 1u << 0;
inline constexpr std::uint8_t P47_AND_SQUELCH = 1u << 1;

struct ChannelSlot {
  std::uint16_t tx_code;    // transmit frequency code, 0 = none
  std::uint16_t rx_code;    // receive frequency code, 0 = slot not in use
  std::uint16_t tx_tone;    // bits 0-11 value, 12 Tne, 13 Hi, 14 Qx*, 15 Scn
  std::uint16_t rx_tone;    // bits 0-11 value, 12 Lit, 13 Os, 14 P47, 15 Ste
  std::uint8_t slot_flags;  // SLOT_* bits and the two tone types
  std::uint8_t cct;
  char name[10];  // up to 8 characters and a NUL
};

struct PersonalityRecord {
  ChannelSlot channels[SLOT_COUNT];
  std::uint8_t dtmf_flags;
  std::uint8_t dtmf_mode_mask;
  std::uint16_t dtmf_digit_ms;
  std::uint16_t dtmf_pause_ms;
  std::uint16_t dtmf_star_hash_ms;
  char phone_numbers[10][17];
  std::uint8_t scan_flags;
  std::uint8_t unused_7859;
  std::uint16_t scan_resume_delay;  // tenths of a second
  std::uint8_t p1_channels[8];
  std::uint8_t p2_channels[8];
  std::uint8_t star_flags;
  std::uint8_t emergency_channel;
  std::uint8_t emergency_mode;
  std::uint8_t unused_7881;
  std::uint16_t star_id;
  std::uint16_t emergency_start_delay_ms;
  std::uint16_t p47_group1_tones[4];  // tenths of a hertz
  std::uint16_t p47_group2_tones[4];
  std::uint8_t p47_decode_group_mask;
  std::uint8_t qx_format;
  std::uint8_t p47_flags;
  std::uint8_t unused_7905;
  char serial[13];
  std::uint8_t min_volume;
  std::uint8_t power_up_volume;
  std::uint8_t channels_per_mode;
  std::uint8_t channel_number_stride;
  std::uint8_t mode_count;
  std::uint8_t power_up_mode;
  std::uint8_t power_up_channel;
  std::uint8_t home_mode;
  std::uint8_t home_channels[8];
  std::uint8_t radio_flags;
  std::uint8_t band;
  std::uint8_t radio_type;
  char programmed_date[11];   // "%d-%d-%d": month, day, years since 1900
  char software_revision[3];  // NUL-padded, not terminated when 3 characters long
  // Eight lines of radio text. The last line doubles as two option bytes: with scan across
  // modes the image builder reads its first two characters (file offsets 8197 and 8198)
  // as the modes of the P1 and P2 channels, while the report prints the line as text.
  char radio_text[8][35];
  std::uint8_t unused_tail[2014];
};

static_assert(sizeof(ChannelSlot) == 20);
static_assert(offsetof(ChannelSlot, tx_code) == 0);
static_assert(offsetof(ChannelSlot, rx_code) == 2);
static_assert(offsetof(ChannelSlot, tx_tone) == 4);
static_assert(offsetof(ChannelSlot, rx_tone) == 6);
static_assert(offsetof(ChannelSlot, slot_flags) == 8);
static_assert(offsetof(ChannelSlot, cct) == 9);
static_assert(offsetof(ChannelSlot, name) == 10);

static_assert(sizeof(PersonalityRecord) == PERSONALITY_SIZE);
static_assert(offsetof(PersonalityRecord, channels) == 0);
static_assert(offsetof(PersonalityRecord, dtmf_flags) == 7680);
static_assert(offsetof(PersonalityRecord, dtmf_mode_mask) == 7681);
static_assert(offsetof(PersonalityRecord, dtmf_digit_ms) == 7682);
static_assert(offsetof(PersonalityRecord, dtmf_pause_ms) == 7684);
static_assert(offsetof(PersonalityRecord, dtmf_star_hash_ms) == 7686);
static_assert(offsetof(PersonalityRecord, phone_numbers) == 7688);
static_assert(offsetof(PersonalityRecord, scan_flags) == 7858);
static_assert(offsetof(PersonalityRecord, scan_resume_delay) == 7860);
static_assert(offsetof(PersonalityRecord, p1_channels) == 7862);
static_assert(offsetof(PersonalityRecord, p2_channels) == 7870);
static_assert(offsetof(PersonalityRecord, star_flags) == 7878);
static_assert(offsetof(PersonalityRecord, emergency_channel) == 7879);
static_assert(offsetof(PersonalityRecord, emergency_mode) == 7880);
static_assert(offsetof(PersonalityRecord, star_id) == 7882);
static_assert(offsetof(PersonalityRecord, emergency_start_delay_ms) == 7884);
static_assert(offsetof(PersonalityRecord, p47_group1_tones) == 7886);
static_assert(offsetof(PersonalityRecord, p47_group2_tones) == 7894);
static_assert(offsetof(PersonalityRecord, p47_decode_group_mask) == 7902);
static_assert(offsetof(PersonalityRecord, qx_format) == 7903);
static_assert(offsetof(PersonalityRecord, p47_flags) == 7904);
static_assert(offsetof(PersonalityRecord, serial) == 7906);
static_assert(offsetof(PersonalityRecord, min_volume) == 7919);
static_assert(offsetof(PersonalityRecord, power_up_volume) == 7920);
static_assert(offsetof(PersonalityRecord, channels_per_mode) == 7921);
static_assert(offsetof(PersonalityRecord, channel_number_stride) == 7922);
static_assert(offsetof(PersonalityRecord, mode_count) == 7923);
static_assert(offsetof(PersonalityRecord, power_up_mode) == 7924);
static_assert(offsetof(PersonalityRecord, power_up_channel) == 7925);
static_assert(offsetof(PersonalityRecord, home_mode) == 7926);
static_assert(offsetof(PersonalityRecord, home_channels) == 7927);
static_assert(offsetof(PersonalityRecord, radio_flags) == 7935);
static_assert(offsetof(PersonalityRecord, band) == 7936);
static_assert(offsetof(PersonalityRecord, radio_type) == 7937);
static_assert(offsetof(PersonalityRecord, programmed_date) == 7938);
static_assert(offsetof(PersonalityRecord, software_revision) == 7949);
static_assert(offsetof(PersonalityRecord, radio_text) == 7952);
static_assert(offsetof(PersonalityRecord, unused_tail) == 8232);

// The modes of the P1 and P2 channels of scan across modes: the first two bytes of the last
// line of the radio text (see radio_text above).
inline constexpr std::size_t RECORD_P1_ACROSS_MODES_MODE =
    offsetof(PersonalityRecord, radio_text) + 7 * sizeof(PersonalityRecord::radio_text[0]);
inline constexpr std::size_t RECORD_P2_ACROSS_MODES_MODE = RECORD_P1_ACROSS_MODES_MODE + 1;
static_assert(RECORD_P1_ACROSS_MODES_MODE == 8197);

// Slot of mode m (1..8) and channel c (1..48) in the Scan/System table.
inline ChannelSlot& mode_slot(PersonalityRecord& r, int mode, int channel) {
  return r.channels[(mode - 1) * MAX_CHANNELS_PER_MODE + (channel - 1)];
}
inline const ChannelSlot& mode_slot(const PersonalityRecord& r, int mode, int channel) {
  return r.channels[(mode - 1) * MAX_CHANNELS_PER_MODE + (channel - 1)];
}

inline ToneType tx_tone_type(const ChannelSlot& s) {
  return static_cast<ToneType>((s.slot_flags >> SLOT_TX_TONE_TYPE_SHIFT) & 3u);
}
inline ToneType rx_tone_type(const ChannelSlot& s) {
  return static_cast<ToneType>((s.slot_flags >> SLOT_RX_TONE_TYPE_SHIFT) & 3u);
}

// Text of a fixed-size field: up to the first NUL, or the whole field when it has none.
template <std::size_t N>
std::string_view field_text(const char (&field)[N]) {
  std::size_t n = 0;
  while (n < N && field[n] != '\0') ++n;
  return {field, n};
}

// How a personality file is opened. Programming needs the file writable (it is stamped
// afterwards); the report only reads it.
enum class OpenFor { update, read_only };

struct LoadResult {
  bool ok = false;         // the file was opened (and read without an I/O error)
  std::size_t bytes = 0;   // bytes read, at most PERSONALITY_SIZE
  FileError error;         // why it failed
  bool not_regular = false;  // a directory, pipe, device or socket: refused unread
  // Which file was read, so that the stamp goes to that same file.
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool complete() const { return ok && bytes == PERSONALITY_SIZE; }
};

// Reads up to 10246 bytes of the file into `record`. Bytes beyond a short file keep their
// earlier contents; bytes of the file past 10246 are not read. Only a regular file is read:
// anything else (a FIFO would block the read for good) is refused before reading, and the
// open itself never waits.
LoadResult load_personality(const std::string& path, PersonalityRecord& record,
                            OpenFor mode = OpenFor::update);

struct SaveResult {
  bool ok = false;
  FileError error;  // why it failed
};

// Writes the record as exactly 10246 bytes. The new contents go to a temporary file in the
// same directory, are flushed to disk and then renamed over the old file, which keeps its
// permissions; on any failure the old file is left exactly as it was.
SaveResult save_personality(const std::string& path, const PersonalityRecord& record);

// Writes the stamp (programmed_date and software_revision, the only bytes a programming run
// changes) into the personality file in place and flushes it to disk. The file keeps its
// owner, group, permissions and hard links, and needs no writable directory: a file that
// opened for update before the run can be stamped after it. Refused, leaving the file as it
// is, when the file at `path` is no longer the one `loaded` describes or its other bytes
// differ from `record` (someone changed it during the run). The file is locked
// (open_locked) while it is compared and written; when another program holds it (an open
// editor does), `waiting` is called once before the wait for it begins.
SaveResult stamp_personality_file(const std::string& path, const LoadResult& loaded,
                                  const PersonalityRecord& record,
                                  const std::function<void()>& waiting = {});
// SaveResult::error is FileError::Kind::changed when stamp_personality_file finds another
// file or other bytes.
const char* save_error_text(const FileError& error);

// Records a verified programming: at most three characters of the radio's identification
// text as software revision, and `when` as "month-day-years since 1900".
void stamp_programmed(PersonalityRecord& record, std::string_view identification,
                      const std::tm& when);

// Band codes 0 to 10 of a personality.
inline constexpr int BAND_COUNT = 11;
inline constexpr int BAND_800 = 10;

// The band table: one row per band code, for the report, the image and the readout.
struct BandInfo {
  char letter;          // band letter in the radio identification
  const char* label;    // "VHF", "UHF", "800"
  const char* range;    // "136 - 160" ...
  double base_mhz;      // origin of the frequency codes
  double synth_mhz;     // band constant the synthesizer arithmetic counts from; the low
                        // tracking point below 800 MHz
  double medium_mhz;    // medium and high tracking points below 800 MHz (the 800 MHz band
  double high_mhz;      // has its own, by side: image/tables.h)
  double if_offset_mhz; // subtracted from a receive frequency
};

// The band of a code, or nullptr outside 0..10.
const BandInfo* band_info(int band);

// Channel steps: 12.5 kHz on the 800 MHz band; below it 6.25 kHz for a side with its step
// bit set and 5 kHz without.
inline constexpr double STEP_800_MHZ = 0.0125;
inline constexpr double STEP_6K25_MHZ = 0.00625;
inline constexpr double STEP_5K_MHZ = 0.005;
constexpr double channel_step_mhz(int band, bool step_6k25) {
  if (band == BAND_800) return STEP_800_MHZ;
  return step_6k25 ? STEP_6K25_MHZ : STEP_5K_MHZ;
}

// Frequency codes run from 1 to 32767 (0: no frequency); they are read as signed 16-bit
// numbers, so larger ones are no frequencies at all.
inline constexpr int MAX_FREQUENCY_CODE = 32767;

// Frequency of a channel side in MHz: base + (code - 1) x step, 0.0 for code 0.
double frequency_mhz(int code, int band, bool step_6k25);
