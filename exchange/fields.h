// The radio-wide fields of a personality as the JSON form names them: one row per value,
// with the section and key it appears under, where it lies in the record and how it is
// written. The JSON writer and the JSON reader both walk this table, so a name, a unit or
// a range is stated once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "common/personality.h"

enum class FieldKind : std::uint8_t {
  number,    // an unsigned integer of `width` bytes (a list of `count` of them when count > 1)
  flag,      // one bit (`mask`) of the byte at `offset`, true or false
  tenths,    // a 16-bit count of tenths, written as a decimal with one place (seconds)
  tones_hz,  // `count` 16-bit tone values in tenths of a hertz, written in Hz
  texts,     // `count` text fields of `width` bytes each
};

struct RecordField {
  std::string_view section;  // the object the field is a member of
  std::string_view key;
  FieldKind kind;
  std::size_t offset;  // in the record
  std::size_t width;   // bytes of one value (number, tenths, tones_hz: 1 or 2; texts: field)
  std::size_t count;   // values of a list; 1 for a single value
  std::uint8_t mask;   // the bit of a flag
};

// In the order the JSON form writes them, section by section.
std::span<const RecordField> record_fields();

// The sections of record_fields(), in order.
std::span<const std::string_view> record_sections();

// Largest value of a field of `width` bytes.
constexpr std::uint32_t field_max(std::size_t width) { return width == 1 ? 0xFFu : 0xFFFFu; }

// The channel options: key, which word of the slot holds the bit, the bit, and the column
// of the text report that shows it (the CSV form's Comment names it the same way).
enum class SlotWord : std::uint8_t { tx_tone, rx_tone, slot_flags };
struct ChannelOption {
  std::string_view key;
  SlotWord word;
  std::uint16_t mask;
  std::string_view column;
};
std::span<const ChannelOption> channel_options();
bool option_set(const ChannelSlot& slot, const ChannelOption& option);
void set_option(ChannelSlot& slot, const ChannelOption& option, bool on);

// Names of the squelch tone types in the JSON form, by ToneType value.
inline constexpr std::string_view TONE_TYPE_NAMES[] = {"none", "digital", "frequency",
                                                       "inverted"};
