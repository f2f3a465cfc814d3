// The whole radio image decoded: the header, every channel block with the channel decoder,
// the tracking table and the regions' reported fields. The one view of a decoded image:
// maint's editing model is filled from it, radioimage's `show` prints it, `diff` compares
// two of them, and `write` takes the band and type it compares with the radio's from here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/personality.h"
#include "image/layout.h"
#include "image/radio_profile.h"
#include "image/channel_decoder.h"

// The layout of an image file. The file does not carry the radio's identification, so the
// fixed header bytes of each layout decide: A3h 92h at bytes 16-17 (Standard) or 17-18
// (Scan/System); a header that has neither is Standard when its checksum holds.
struct LayoutGuess {
  Layout layout = Layout::scan_system;
  const char* reason = "";  // "fixed header bytes", "header checksum", "given", ...
};
LayoutGuess detect_layout(const RadioImage& image);

// A field the memory map marks for the report, as one entry of its region holds it.
struct FieldValue {
  std::string_view key;  // the map's report key, "power_up.volume"
  std::uint64_t value = 0;
  bool flag = false;  // a one-bit field, shown as true or false
};

struct HeaderInfo {
  bool mark_ok = false;  // bytes 0-2 are the image mark
  char band_letter = '\0';
  std::optional<int> band;  // band code of the letter
  RadioKind type = RadioKind::system;  // memory_kind of the image in its layout
  int type_code = 0;  // header byte 4
  int mode_count = 0;         // Scan/System
  int channels_per_mode = 0;  // Scan/System
  int channel_count = 0;      // Standard
  bool power_up_programmed = false;
  int power_up_channel = 0;
  int power_up_mode = 0;  // Scan/System
  int power_up_volume = 0;
  int minimum_volume = 0;
  // The date of programming of bytes 8-10 as YYYY-MM-DD; empty when they are all zero or
  // not a date, and then `date_bytes` holds them in hexadecimal.
  std::string programmed_date;
  std::string date_bytes;
  std::optional<bool> checksum_ok;  // Standard layout only
  std::vector<FieldValue> fields;  // the header's reported fields of the map
};

struct ChannelInfo {
  int mode = 0;  // 1-8 in the Scan/System layout, 0 in the Standard layout
  int channel = 0;
  int block = 0;
  bool in_use = false;  // the block has a receive frequency
  std::string name;     // without trailing blanks
  ChannelSlot slot{};   // as the decoder gives it, its name with trailing blanks kept
  LevelSet levels;
  double tx_mhz = 0.0;  // 0 when the side has no frequency
  double rx_mhz = 0.0;
  bool checksum_ok = true;
  std::vector<FieldValue> fields;  // the channel block's reported fields of the map, and
                                   // the marks of its levels changed by hand
};

// Whether the image keeps the squelch and low-power marks of levels changed by hand: the
// Scan/System layout always, the Standard layout while its channels leave the block that
// holds them free.
bool keeps_level_marks(const RadioImage& image, Layout layout);
// The marks' keys as a channel's fields report them.
inline constexpr std::string_view SQUELCH_MARK_KEY = "changed_by_hand.squelch";
inline constexpr std::string_view LOW_POWER_MARK_KEY = "changed_by_hand.low_power";

// The tracking block's quantities are those of the memory map (TRACKING_QUANTITIES).
struct TrackingInfo {
  std::array<std::array<int, 3>, TRACKING_QUANTITY_COUNT> points{};
  bool present = false;   // some level byte is set
  bool complete = false;  // every level byte is set
  bool checksum_ok = false;
};

struct DecodedImage {
  Layout layout = Layout::scan_system;
  std::string layout_reason;
  HeaderInfo header;
  std::vector<ChannelInfo> channels;  // every channel block of the layout's counts
  TrackingInfo tracking;
  // Regions other than the header and the channel blocks whose fields the map marks for
  // the report, entry by entry.
  struct RegionValues {
    std::string_view key;
    std::vector<std::vector<FieldValue>> entries;
  };
  std::vector<RegionValues> regions;
  // What the channel blocks carry for the whole personality, as the record holds it: bit 0
  // of `star_flags` when a channel is a QX Star one, and bit 6 of `radio_flags` as the last
  // channel block has it (Scan/System).
  std::uint8_t star_flags = 0;
  std::uint8_t radio_flags = 0;
  std::vector<std::string> notes;     // what does not look like a radio's memory
};

// Decodes an image; `layout` given wins over the guess from the header.
DecodedImage decode_image(const RadioImage& image, std::optional<Layout> layout = std::nullopt);

// Texts of a channel side's squelch tone: "-", "023" (a digital code), "67.0 Hz".
std::string tone_text(ToneType type, int value);
const char* tone_type_name(ToneType type);  // "none", "digital", "frequency", "inverted"
