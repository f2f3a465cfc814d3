/*
 * Collects the reasons why a personality cannot be programmed, or should be looked at again, as
 * lines of text; an empty list means no objection. program_check compares the record with what is
 * known of the radio and then appends the findings of check_personality, so one call reports them
 * together. load_whole speaks of the file instead and gives at most one reason.
 */
#include "exchange/checks.h"

#include <cerrno>

#include "platform/file_util.h"
#include "common/text.h"
#include "exchange/export.h"
#include "exchange/values.h"
#include "image/check.h"
#include "image/layout.h"
#include "image/radio_profile.h"
#include "image/tables.h"

Reasons program_check(const PersonalityRecord& record, std::string_view identification,
                      std::optional<int> radio_band) {
  Reasons out;
  // Without an identification, or with a record type above RADIO_STANDARD, this comparison is left
  // out; the check of the record itself below still runs.
  if (!identification.empty() && record.radio_type <= RADIO_STANDARD) {
    const int code = radio_code(identification);
    // Without the radio's memory only its identification is known: it tells a Standard
    // radio, and whether a Standard personality needs the question.
    const RadioImage nothing_read{};
    const bool standard_radio = radio_kind(code, nothing_read) == RadioKind::standard;
    if (record.radio_type == RADIO_STANDARD && !takes_standard_personality(code)) {
      out.push_back(text_printf("Radio types do not match: radio code %d does not take a Standard "
                                "personality (the programmer asks before it overwrites)", code));
    } else if (record.radio_type != RADIO_STANDARD && standard_radio) {
      out.push_back(text_printf("Radio types do not match: radio code %d is a Standard radio (the "
                                "programmer asks before it overwrites)", code));
    }
  }
  if (radio_band && *radio_band != record.band) {
    // band_info gives null for a band it does not know, which the record may hold; that band is
    // then shown as "unknown". The radio's band must be a known one.
    const BandInfo* mine = band_info(record.band);
    out.push_back(text_printf("Frequency ranges do not match: the radio is band %c, the personality "
                              "band %s (the programmer asks before it overwrites)",
                              band_info(*radio_band)->letter,
                              mine ? std::string(1, mine->letter).c_str() : "unknown"));
  }
  for (std::string& r : check_personality(record, identification)) out.push_back(std::move(r));
  return out;
}

Reasons program_warnings(const PersonalityRecord& record) {
  Reasons out;
  for (const ListedChannel& c : listed_channels(record)) {
    const std::string where = c.mode == 0 ? text_printf("Channel %d", c.channel)
                                          : text_printf("Channel %d of mode %d", c.channel, c.mode);
    const ChannelSlot& s = *c.slot;
    for (const bool tx : {true, false}) {
      const std::uint16_t code = tx ? s.tx_code : s.rx_code;
      // A code of 0 or above MAX_FREQUENCY_CODE is not turned into a frequency and gives no
      // warning here.
      if (code == 0 || code > MAX_FREQUENCY_CODE) continue;
      const bool step_6k25 = (s.slot_flags & (tx ? SLOT_TX_6K25 : SLOT_RX_6K25)) != 0;
      if (const std::string why = out_of_band(frequency_mhz(code, record.band, step_6k25), record.band); !why.empty()) {
        out.push_back(where + ": " + (tx ? "transmit " : "receive ") + why);
      }
    }
  }
  return out;
}

Reasons load_whole(const std::string& path, PersonalityRecord& record) {
  const LoadResult loaded = load_personality(path, record, OpenFor::read_only);
  // Asked before the general failure, so that a directory or a device is named as such instead of
  // by the error's own text.
  if (!loaded.ok && loaded.not_regular) {
    return {path + (loaded.error.is_os(EISDIR) ? " is a directory" : " is not a regular file")};
  }
  if (!loaded.ok) return {path + ": " + file_error_text(loaded.error)};
  if (!loaded.complete()) {
    return {text_printf("%s holds %zu bytes, not a whole personality of %zu", path.c_str(),
                        loaded.bytes, PERSONALITY_SIZE)};
  }
  return {};
}
