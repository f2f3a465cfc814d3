/*
 * Describes the radio-wide values of a PersonalityRecord as constant tables and reads or changes
 * the option bits of a single channel slot. The field table ties a section and key to a byte
 * offset, so code that walks it can reach the record's bytes without naming its members. Channel
 * options work the same way one level down: a row picks one of three words in the slot and a mask
 * within it, and option_set and set_option turn that row into a test or an update. The tables are
 * never modified; set_option writes only to the slot its caller passes.
 */
#include "exchange/fields.h"

#include <type_traits>

#include <array>

#include "common/personality.h"

namespace {

using R = PersonalityRecord;

constexpr RecordField number(std::string_view section, std::string_view key, std::size_t offset,
                             std::size_t width, std::size_t count = 1) {
  // The initializer is positional and must follow the member order of RecordField. Offset, width
  // and count share a type, so swapping two of them would still compile and describe the wrong
  // bytes. The final 0 is the mask, which only flag rows use.
  return {section, key, FieldKind::number, offset, width, count, 0};
}
constexpr RecordField flag(std::string_view section, std::string_view key, std::size_t offset,
                           std::uint8_t mask) {
  // Width and count are fixed at 1 because the mask covers eight bits: a flag lies within the
  // single byte at its offset.
  return {section, key, FieldKind::flag, offset, 1, 1, mask};
}

constexpr std::string_view RADIO = "radio_options", P47 = "page47", DTMF = "dtmf",
                           STAR = "qx_star", SCAN = "scan";

// The array's type and length are deduced from its rows, so a new row needs no count, but each
// must be a complete RecordField. A "flags" row covers the same byte as the named flag rows of its
// section and comes before them, so a walk that stores values in table order applies the named
// bits after the raw byte. List rows span width times count bytes: group1_tones_hz takes 2 * 4 =
// 8.
const std::array FIELDS = {
    number(RADIO, "flags", offsetof(R, radio_flags), 1),
    flag(RADIO, "one_home_channel", offsetof(R, radio_flags), RADIO_ONE_HOME),
    flag(RADIO, "beep", offsetof(R, radio_flags), RADIO_BEEP),
    flag(RADIO, "power_up_programmed", offsetof(R, radio_flags), RADIO_POWER_UP_PROGRAMMED),
    flag(RADIO, "channel_ramp_around", offsetof(R, radio_flags), RADIO_RAMP_AROUND),
    flag(RADIO, "home_key_disabled", offsetof(R, radio_flags), RADIO_HOME_KEY_DISABLED),
    flag(RADIO, "channel_option", offsetof(R, radio_flags), RADIO_CHANNEL_OPTION),
    number(RADIO, "min_volume", offsetof(R, min_volume), 1),
    number(RADIO, "power_up_volume", offsetof(R, power_up_volume), 1),
    number(RADIO, "channels_per_mode", offsetof(R, channels_per_mode), 1),
    number(RADIO, "channel_number_stride", offsetof(R, channel_number_stride), 1),
    number(RADIO, "mode_count", offsetof(R, mode_count), 1),
    number(RADIO, "power_up_mode", offsetof(R, power_up_mode), 1),
    number(RADIO, "power_up_channel", offsetof(R, power_up_channel), 1),
    number(RADIO, "home_mode", offsetof(R, home_mode), 1),
    number(RADIO, "home_channels", offsetof(R, home_channels), 1, 8),

    RecordField{P47, "group1_tones_hz", FieldKind::tones_hz, offsetof(R, p47_group1_tones), 2, 4, 0},
    RecordField{P47, "group2_tones_hz", FieldKind::tones_hz, offsetof(R, p47_group2_tones), 2, 4, 0},
    number(P47, "decode_group_mask", offsetof(R, p47_decode_group_mask), 1),
    number(P47, "qx_format", offsetof(R, qx_format), 1),
    number(P47, "flags", offsetof(R, p47_flags), 1),
    flag(P47, "disabled_after_ptt", offsetof(R, p47_flags), P47_DISABLED_AFTER_PTT),
    flag(P47, "and_with_squelch_tones", offsetof(R, p47_flags), P47_AND_SQUELCH),

    number(DTMF, "flags", offsetof(R, dtmf_flags), 1),
    flag(DTMF, "enabled", offsetof(R, dtmf_flags), DTMF_ENABLED),
    flag(DTMF, "audible_tones", offsetof(R, dtmf_flags), DTMF_AUDIBLE),
    number(DTMF, "mode_mask", offsetof(R, dtmf_mode_mask), 1),
    number(DTMF, "digit_ms", offsetof(R, dtmf_digit_ms), 2),
    number(DTMF, "pause_ms", offsetof(R, dtmf_pause_ms), 2),
    number(DTMF, "star_hash_ms", offsetof(R, dtmf_star_hash_ms), 2),
    RecordField{DTMF, "phone_numbers", FieldKind::texts, offsetof(R, phone_numbers),
                sizeof(R::phone_numbers[0]), 10, 0},

    number(STAR, "flags", offsetof(R, star_flags), 1),
    flag(STAR, "enabled", offsetof(R, star_flags), STAR_ENABLED),
    number(STAR, "id", offsetof(R, star_id), 2),
    flag(STAR, "emergency_enabled", offsetof(R, star_flags), STAR_EMERGENCY_ENABLED),
    flag(STAR, "emergency_from_home_key", offsetof(R, star_flags), STAR_EMERGENCY_HOME_KEY),
    flag(STAR, "lock_on_emergency_channel", offsetof(R, star_flags), STAR_EMERGENCY_LOCK),
    flag(STAR, "emergency_channel_programmed", offsetof(R, star_flags), STAR_EMERGENCY_PROGRAMMED),
    number(STAR, "emergency_mode", offsetof(R, emergency_mode), 1),
    number(STAR, "emergency_channel", offsetof(R, emergency_channel), 1),
    number(STAR, "emergency_start_delay_ms", offsetof(R, emergency_start_delay_ms), 2),

    number(SCAN, "flags", offsetof(R, scan_flags), 1),
    flag(SCAN, "enabled", offsetof(R, scan_flags), SCAN_ENABLED),
    flag(SCAN, "with_squelch_tones", offsetof(R, scan_flags), SCAN_WITH_TONES),
    flag(SCAN, "fixed_list", offsetof(R, scan_flags), SCAN_FIXED_LIST),
    flag(SCAN, "across_modes", offsetof(R, scan_flags), SCAN_ACROSS_MODES),
    flag(SCAN, "p1_programming_fixed", offsetof(R, scan_flags), SCAN_P1_FIXED),
    flag(SCAN, "p1_selected_channel", offsetof(R, scan_flags), SCAN_P1_SELECTED),
    RecordField{SCAN, "resume_delay_s", FieldKind::tenths, offsetof(R, scan_resume_delay), 2, 1, 0},
    number(SCAN, "p1_channels", offsetof(R, p1_channels), 1, 8),
    number(SCAN, "p2_channels", offsetof(R, p2_channels), 1, 8),
    // With scan across modes the programmer takes the modes of P1 and P2 from the first two
    // bytes of the last radio-text line.
    number(SCAN, "p1_across_modes_mode", RECORD_P1_ACROSS_MODES_MODE, 1),
    number(SCAN, "p2_across_modes_mode", RECORD_P2_ACROSS_MODES_MODE, 1),
};

// Keeps the order in which the sections first appear in FIELDS. The length is written out, so a
// new section needs both a name here and a larger count.
constexpr std::array<std::string_view, 5> SECTIONS = {RADIO, P47, DTMF, STAR, SCAN};

const std::array OPTIONS = {
    ChannelOption{"tne", SlotWord::tx_tone, TX_TONE_TNE, "Tne"},
    ChannelOption{"hi", SlotWord::tx_tone, TX_TONE_HI, "Hi"},
    ChannelOption{"qx_star", SlotWord::tx_tone, TX_TONE_QXSTAR, "Qx*"},
    ChannelOption{"scn", SlotWord::tx_tone, TX_TONE_SCN, "Scn"},
    ChannelOption{"lit", SlotWord::rx_tone, RX_TONE_LIT, "Lit"},
    ChannelOption{"p47", SlotWord::rx_tone, RX_TONE_P47, "P47"},
    ChannelOption{"os", SlotWord::rx_tone, RX_TONE_OS, "Os"},
    ChannelOption{"st", SlotWord::slot_flags, SLOT_ST, "ST"},
    ChannelOption{"ste", SlotWord::rx_tone, RX_TONE_STE, "Ste"},
    ChannelOption{"txl", SlotWord::slot_flags, SLOT_TXL, "Txl"},
};

}  // namespace

// The spans own nothing; they view arrays that last as long as the program, so callers may keep
// them.
std::span<const RecordField> record_fields() { return FIELDS; }
std::span<const std::string_view> record_sections() { return SECTIONS; }
std::span<const ChannelOption> channel_options() { return OPTIONS; }

// Tests the option's bits in the word its row selects. With a word of 0x06 and a mask of 0x02 the
// result is 0x02, hence true; a mask of several bits would count as set when any one of them is.
bool option_set(const ChannelSlot& s, const ChannelOption& o) {
  const unsigned word = o.word == SlotWord::tx_tone   ? s.tx_tone
                        : o.word == SlotWord::rx_tone ? s.rx_tone
                                                      : s.slot_flags;
  return (word & o.mask) != 0;
}

void set_option(ChannelSlot& s, const ChannelOption& o, bool on) {
  // Generic so that each slot word is updated in its own type, whatever its width.
  auto apply = [&](auto& word) {
    using W = std::remove_reference_t<decltype(word)>;
    // Bits outside the mask survive: 0x06 with mask 0x02 turned off gives 0x04. The arithmetic may
    // be done in a wider type, so the result is cast back to the word's own.
    word = static_cast<W>(on ? word | o.mask : word & ~o.mask);
  };
  // A new SlotWord value needs a case here and a branch in option_set. Without them this switch
  // would change nothing, while option_set would fall through to slot_flags.
  switch (o.word) {
    case SlotWord::tx_tone: apply(s.tx_tone); break;
    case SlotWord::rx_tone: apply(s.rx_tone); break;
    case SlotWord::slot_flags: apply(s.slot_flags); break;
  }
}
