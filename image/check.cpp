/*
 * Collects, as readable sentences, the reasons a personality cannot be encoded for a given radio;
 * an empty list means none was found. check_personality first settles the radio type and picks the
 * layout, then walks the channels the way that layout stores them. Channels in use go through
 * ChannelCheck, which calls the encoders' own helper functions for counts, tones and levels and
 * compares the results with the width of their fields. The checks share one list of reasons and
 * mostly carry on after a finding, so a single call can report several. Nothing here changes the
 * record or an image.
 */
#include "image/check.h"

#include <array>
#include <cstdio>
#include <string>

#include "common/text.h"
#include "image/channel_encoder.h"
#include "image/layout.h"
#include "image/radio_profile.h"
#include "image/tone_encoder.h"
#include "image/signalling.h"

namespace {

using Reasons = std::vector<std::string>;

// The Standard layout has no modes, so `mode` is ignored there and its callers simply pass 1.
std::string channel_name(Layout layout, int mode, int channel) {
  if (layout == Layout::standard) return text_printf("Channel %d", channel);
  return text_printf("Channel %d of mode %d", channel, mode);
}

// Tone errors are counted in tenths of a hertz: 12 is printed as 1.2.
double tenths(std::int64_t v) { return static_cast<double>(v) / 10.0; }

// A character of a personality as the technician would type it.
std::string shown_char(char c) {
  // Without the cast a character above 7Fh could be negative where char is signed and would print
  // as a long sign-extended number; this way byte E9h prints as "E9h".
  const auto u = static_cast<unsigned char>(c);
  if (u < 0x20 || u > 0x7E) return text_printf("%02Xh", static_cast<unsigned>(u));
  return text_printf("'%c'", c);
}

// What the encoder of one channel in use relies on. `where` names the channel.
struct ChannelCheck {
  Reasons& out;
  // Only a reference: the string lives in check_channel and must outlast run().
  const std::string& where;
  const ChannelSlot& slot;
  Layout layout;
  int band;
  // Null switches off the level checks only; the other checks do not need the tracking block.
  const ChannelContext* levels;  // with the radio's tracking block, or none

  // The tone word holds the frequency in tenths of a hertz below its option bits, so a value of
  // 1000 means 100.0 Hz. Zero is reported before tone_divider is called, since there is no divider
  // for a tone of 0 Hz. At most one reason is given per side: the error is looked at only when the
  // divider itself fits.
  void tone_frequency(const char* side, std::uint16_t tone_word) const {
    const double hz = (tone_word & TONE_VALUE_MASK) / 10.0;
    if (hz == 0.0) {
      out.push_back(text_printf("%s: %s tone frequency 0.0 Hz", where.c_str(), side));
      return;
    }
    const ToneDivider d = tone_divider(hz, layout);
    if (d.m > TONE_DIVIDER_MAX) {
      out.push_back(
          text_printf("%s: %s tone frequency %.1f Hz is too low", where.c_str(), side, hz));
    } else if (d.error > TONE_ERROR_MAX) {
      // The radio keeps the distance of the generated tone in four bits.
      out.push_back(text_printf("%s: %s tone frequency %.1f Hz is %.1f Hz off (at most %.1f)",
                                where.c_str(), side, hz, tenths(d.error), tenths(TONE_ERROR_MAX)));
    }
  }

  // A digital code that the code table does not list (not even as an equivalent) would go
  // out as no code at all: a squelch that opens to every transmission.
  void digital_code(const char* side, std::uint16_t tone_word, ToneType type,
                    std::uint32_t word) const {
    // `word` is what the caller got from the code lookup for this side; zero means that nothing
    // was found.
    if (word != 0) return;
    const unsigned value = tone_word & TONE_VALUE_MASK;
    // Plain codes are padded to three digits and inverted ones are not: 23 is shown as "023" or as
    // "I23".
    const std::string code = type == ToneType::inverted ? text_printf("I%u", value)
                                                        : text_printf("%03u", value);
    out.push_back(text_printf("%s: unknown %s code %s", where.c_str(), side, code.c_str()));
  }

  void synthesizer(const char* side, const SideSynth& s) const {
    // A side without a frequency gets no synthesizer word, so its counts mean nothing and must not
    // be judged.
    if (!s.present || s.counts.fits()) return;
    out.push_back(text_printf("%s: %s %.4f MHz is out of the synthesizer's reach",
                              where.c_str(), side, s.mhz));
  }

  void name() const {
    // The name may fill its whole field without a terminating zero, so the scan is bounded by the
    // field size as well.
    std::size_t length = 0;
    while (length < sizeof slot.name && slot.name[length] != '\0') ++length;
    if (length > ch::NAME_SIZE) {
      out.push_back(text_printf("%s: name is longer than %zu characters", where.c_str(),
                                ch::NAME_SIZE));
    }
    // Characters beyond NAME_SIZE are left out, as the length reason already covers them.
    for (std::size_t i = 0; i < length && i < ch::NAME_SIZE; ++i) {
      if (!in_radio_charset(slot.name[i])) {
        out.push_back(text_printf("%s: %s in the name cannot be shown", where.c_str(),
                                  shown_char(slot.name[i]).c_str()));
        // One unshowable character is enough: only the first is reported, though a reason for the
        // length may stand beside it.
        return;
      }
    }
  }

  // Levels the tracking points give this channel, where the image stores them.
  void tracking_levels(const ChannelSynth& synth) const {
    // A side that is not present passes 0.0 MHz, for which channel_levels gives the fixed squelch
    // pair 0 and 5 or marks the channel as not transmitting.
    const ChannelLevels l = channel_levels(*levels, synth.tx.mhz, synth.rx.mhz);
    // A shortcut for the usual case. Failing it does not yet mean a reason: fits() covers both
    // power levels, while the Standard layout stores only one of them.
    if (l.fits()) return;
    auto refuse = [&](const char* what, std::int64_t value, std::int64_t most) {
      if (value >= 0 && value <= most) return;
      out.push_back(text_printf("%s: %s %lld from the tracking data, outside 0 to %lld",
                                where.c_str(), what, static_cast<long long>(value),
                                static_cast<long long>(most)));
    };
    refuse("squelch opening", l.squelch_open, 255);
    // The closing level lies 5 above the opening one, so it is reported only when the opening
    // level is in range. An opening of 252 gives a closing of 257 and one reason; an opening of
    // 260 also gives just one, for the opening.
    if (l.squelch_open >= 0 && l.squelch_open <= 255) {
      refuse("squelch closing", l.squelch_close, 255);
    }
    if (!l.transmits) return;
    const bool high = (slot.tx_tone & TX_TONE_HI) != 0;
    // The Standard layout keeps only the power level the channel transmits with.
    if (layout != Layout::standard || high) refuse("high power", l.high_power, 255);
    // The counterpart of the line above: on the Standard layout exactly one of the two powers is
    // checked, on Scan/System both are.
    if (layout != Layout::standard || !high) refuse("low power", l.low_power, 255);
    refuse("modulation", l.modulation, MODULATION_MAX);
  }

  // Expects a slot whose receive code is neither zero nor above MAX_FREQUENCY_CODE; both channel
  // walks sort those out first. The checks are independent, so a bad transmit code does not hide a
  // bad tone or name.
  void run() const {
    if (slot.tx_code > MAX_FREQUENCY_CODE) {
      out.push_back(text_printf("%s: transmit frequency code %u is above %d", where.c_str(),
                                static_cast<unsigned>(slot.tx_code), MAX_FREQUENCY_CODE));
    }
    // The transmit side exists only when its code is positive as a signed number, so a code such
    // as 40000 is reported above and not again as a synthesizer fault.
    const ChannelSynth synth = channel_synth(slot, band);
    synthesizer("transmit", synth.tx);
    synthesizer("receive", synth.rx);
    if (levels != nullptr) tracking_levels(synth);
    switch (tx_side_tone(slot)) {
      case SideTone::none: break;
      case SideTone::frequency: tone_frequency("transmit", slot.tx_tone); break;
      case SideTone::digital:
        digital_code("transmit", slot.tx_tone, tx_tone_type(slot), tx_code_word(slot));
        break;
    }
    switch (rx_side_tone(slot)) {
      case SideTone::none: break;
      case SideTone::frequency: tone_frequency("receive", slot.rx_tone); break;
      case SideTone::digital:
        // Unlike the transmit code word, the receive one also depends on the band.
        digital_code("receive", slot.rx_tone, rx_tone_type(slot), rx_code_word(slot, band));
        break;
    }
    if (const std::int64_t level = tone_level(slot); level > TONE_LEVEL_MAX) {
      out.push_back(text_printf("%s: tone level %lld > %lld (Cct %u)", where.c_str(),
                                static_cast<long long>(level),
                                static_cast<long long>(TONE_LEVEL_MAX),
                                static_cast<unsigned>(slot.cct)));
    }
    name();
  }
};

void check_channel(Reasons& out, const ChannelSlot& slot, const ChannelContext& c,
                   bool with_levels, int mode, int channel) {
  const std::string where = channel_name(c.layout, mode, channel);
  ChannelCheck{out, where, slot, c.layout, c.band, with_levels ? &c : nullptr}.run();
}

// Kept apart from ChannelCheck because a slot with such a code is not examined any further.
void check_receive_code(Reasons& out, const ChannelSlot& slot, Layout layout, int mode,
                        int channel) {
  out.push_back(text_printf("%s: receive frequency code %u is above %d",
                            channel_name(layout, mode, channel).c_str(),
                            static_cast<unsigned>(slot.rx_code), MAX_FREQUENCY_CODE));
}

// Header values both layouts keep in five bits.
void check_volumes(Reasons& out, const PersonalityRecord& r) {
  if (r.power_up_volume > VOLUME_MAX) {
    out.push_back(text_printf("Power-up volume %u is above %u",
                              static_cast<unsigned>(r.power_up_volume), VOLUME_MAX));
  }
  if (r.min_volume > VOLUME_MAX) {
    out.push_back(text_printf("Minimum volume %u is above %u",
                              static_cast<unsigned>(r.min_volume), VOLUME_MAX));
  }
}

// How the encoder sees the channels of this record on this radio; the tracking levels are
// checked only when the radio's tracking block is known.
struct Channels {
  ChannelContext context;
  // When false, context.tracking is only a block of zeros, and levels must not be computed from
  // it.
  bool with_levels;
};

void check_standard(Reasons& out, const PersonalityRecord& r, const Channels& ch) {
  // The list runs to the first slot without a receive frequency; a code too large to be a
  // frequency would end it early and drop the channels behind it.
  int used = 0;
  // Runs over all slots instead of stopping at the radio's limit, so that the surplus is counted:
  // 70 channels in a row are reported as 70 against the 62 that fit.
  for (int i = 0; i < SLOT_COUNT && r.channels[i].rx_code != 0; ++i) {
    const ChannelSlot& slot = r.channels[i];
    if (slot.rx_code > MAX_FREQUENCY_CODE) {
      check_receive_code(out, slot, Layout::standard, 1, i + 1);
      // The walk ends here as the encoder's would, so the channels behind this slot are neither
      // checked nor counted.
      break;
    }
    check_channel(out, slot, ch.context, ch.with_levels, 1, i + 1);
    ++used;
  }
  if (used > static_cast<int>(MAX_STANDARD_BLOCKS)) {
    out.push_back(text_printf("%d channels: the radio holds at most %zu", used, MAX_STANDARD_BLOCKS));
  }
}

// The radio-wide regions of the Scan/System layout, which a Standard personality adapted to
// that layout does not use (they are zeroed, and the power-up mode forced to 1).
void check_scan_system_options(Reasons& out, const PersonalityRecord& r) {
  if (r.power_up_mode > r.mode_count) {
    out.push_back(text_printf("Power-up mode %u is above the %u modes",
                              static_cast<unsigned>(r.power_up_mode),
                              static_cast<unsigned>(r.mode_count)));
  }
  static constexpr const char* TONE_NAMES = "ABCD";
  for (int k = 0; k < 8; ++k) {
    // Indexes 0 to 3 are tones A to D of group 1 and 4 to 7 those of group 2; k = 5 is group 2,
    // tone B. A zero means the tone is not set.
    const std::uint16_t value = k < 4 ? r.p47_group1_tones[k] : r.p47_group2_tones[k - 4];
    if (value == 0) continue;
    const P47Divider d = p47_divider(value);
    const std::string tone =
        text_printf("Page 47 group %d tone %c %.1f Hz", k / 4 + 1, TONE_NAMES[k % 4], value / 10.0);
    if (d.n > P47_DIVIDER_MAX) {
      out.push_back(tone + " is too low");
    } else if (d.error > P47_ERROR_MAX) {
      out.push_back(text_printf("%s is %.1f Hz off (at most %.1f)", tone.c_str(),
                                tenths(d.error), tenths(P47_ERROR_MAX)));
    }
  }
}

// A time the radio keeps as a count of `unit_ms` in one byte.
void check_time(Reasons& out, const char* what, unsigned ms, unsigned unit_ms) {
  // The largest time that whole division by the unit still turns into 255. With a unit of 10 ms
  // that is 2559 ms; 2560 would give 256, which no longer fits a byte.
  const unsigned most = 255 * unit_ms + unit_ms - 1;
  if (ms > most) out.push_back(text_printf("%s %u ms is above %u ms", what, ms, most));
}

void check_signalling(Reasons& out, const PersonalityRecord& r) {
  // The delay is already in tenths of a second, so the byte limit applies to it directly: 255 is
  // 25.5 s.
  if (r.scan_resume_delay > 255) {
    out.push_back(text_printf("Scan resume delay %.1f s is above 25.5 s",
                              static_cast<double>(r.scan_resume_delay) / 10.0));
  }
  check_time(out, "DTMF 0-9 tone length", r.dtmf_digit_ms, DTMF_TONE_UNIT_MS);
  check_time(out, "DTMF *,# tone length", r.dtmf_star_hash_ms, DTMF_TONE_UNIT_MS);
  check_time(out, "DTMF pause delay", r.dtmf_pause_ms, DTMF_PAUSE_UNIT_MS);
  check_time(out, "Emergency start delay", r.emergency_start_delay_ms, EMERGENCY_DELAY_UNIT_MS);
  // The identity only matters to a radio that sends it.
  if ((r.star_flags & STAR_ENABLED) != 0 && r.star_id > STAR_ID_MAX) {
    out.push_back(text_printf("QX Star unit identity %u is above %u",
                              static_cast<unsigned>(r.star_id), STAR_ID_MAX));
  }
  for (std::size_t k = 0; k < 10; ++k) {
    std::size_t characters = 0;
    // Spaces do not count towards the limit: "12 34" has four characters.
    for (const char c : field_text(r.phone_numbers[k])) characters += c != ' ';
    if (characters > DIAL_STRING_SIZE) {
      out.push_back(text_printf("Phone number %zu has %zu characters, the radio holds %zu", k,
                                characters, DIAL_STRING_SIZE));
    }
  }
}

void check_scan_system(Reasons& out, const PersonalityRecord& r, const Channels& ch,
                       bool adapted) {
  const int modes = r.mode_count;
  const int per_mode = r.channels_per_mode;
  bool counts_ok = true;
  if (modes == 0) {
    out.push_back("No modes");
    counts_ok = false;
  } else if (modes > MAX_MODES) {
    out.push_back(text_printf("%d modes: the radio holds at most %d", modes, MAX_MODES));
    counts_ok = false;
  }
  if (per_mode == 0) {
    out.push_back("No channels per mode");
    counts_ok = false;
  } else if (per_mode > MAX_CHANNELS_PER_MODE) {
    out.push_back(text_printf("%d channels per mode: the radio holds at most %d", per_mode,
                         MAX_CHANNELS_PER_MODE));
    counts_ok = false;
  }
  // The counts index the slots in the walk below, so it must not start with a count out of range.
  // Both counts have been looked at by now, and each can have its own reason.
  if (!counts_ok) return;
  // Counts that are fine alone can still be too many together: 4 modes of 12 channels fill the 48
  // blocks exactly, a fifth mode would make 60. The channels are checked all the same.
  if (modes * per_mode > static_cast<int>(MAX_SCAN_SYSTEM_BLOCKS)) {
    out.push_back(text_printf("%d modes of %d channels: the radio holds at most %zu channels",
                         modes, per_mode, MAX_SCAN_SYSTEM_BLOCKS));
  }
  if (!adapted) {
    check_scan_system_options(out, r);
    check_signalling(out, r);
  }
  for (int m = 1; m <= modes; ++m) {
    for (int j = 1; j <= per_mode; ++j) {
      const ChannelSlot& slot = mode_slot(r, m, j);
      // Unlike in the Standard list, a slot that is unused or has a bad code does not end the
      // walk, because every slot here has its own fixed block.
      if (slot.rx_code > MAX_FREQUENCY_CODE) {
        check_receive_code(out, slot, Layout::scan_system, m, j);
      } else if (slot.rx_code != 0) {
        check_channel(out, slot, ch.context, ch.with_levels, m, j);
      }
    }
  }
}

}  // namespace

std::vector<std::string> check_personality(const PersonalityRecord& record,
                                           std::string_view identification,
                                           std::optional<ConstBlock> tracking) {
  Reasons out;
  if (record.radio_type > RADIO_STANDARD) {
    out.push_back(text_printf("Radio type %u is not Scan, System or Standard",
                         static_cast<unsigned>(record.radio_type)));
  }
  if (record.band >= BAND_COUNT) {
    out.push_back(text_printf("Band code %u is not a known band", static_cast<unsigned>(record.band)));
  }
  // Waits until the band has been checked, so a record wrong in both gets both reasons. Without a
  // known type no layout can be chosen for the rest.
  if (record.radio_type > RADIO_STANDARD) return out;
  check_volumes(out, record);
  const int code = radio_code(identification);
  const Layout layout = programming_layout(record.radio_type, code);
  // Static, since the context keeps a view of the block and not a copy. It merely fills the field
  // when the caller has no tracking block.
  static constexpr std::array<std::uint8_t, BLOCK_SIZE> NO_TRACKING{};
  const Channels channels{{layout, record.band, code, record.radio_flags, record.star_flags,
                           tracking.value_or(ConstBlock(NO_TRACKING))},
                          tracking.has_value()};
  // Decided by the layout and not by the radio type: a Standard personality can end up in the
  // Scan/System branch, depending on the radio's code.
  if (layout == Layout::standard) {
    check_standard(out, record, channels);
  } else {
    // A Standard personality in the Scan/System layout is adapted to it: the radio-wide
    // regions are zeroed and the power-up mode forced.
    const bool adapted =
        record.radio_type == RADIO_STANDARD && radio_profile(code).carries_radio_type;
    check_scan_system(out, record, channels, adapted);
  }
  return out;
}
