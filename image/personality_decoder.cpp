#include "image/personality_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/text.h"
#include "image/builder.h"
#include "image/decoded_image.h"
#include "image/header.h"
#include "image/radio_profile.h"
#include "image/signalling.h"
#include "image/tables.h"
#include "image/tone_encoder.h"

namespace {

// What the image keeps less precisely than a record; each is said once.
constexpr const char* CHOSEN_CCT = "Cct (kept as a tone level)";
constexpr const char* CHOSEN_NUMBERING = "channel numbering (the stride of absolute channel numbers)";
constexpr const char* CHOSEN_OPTIONS = "options the image keeps only in combination";
constexpr const char* CHOSEN_P47 = "Page 47 tones (kept as dividers)";
constexpr const char* CHOSEN_TIMES = "DTMF and emergency times (kept in the radio's units)";

void choose(ImagePersonality& out, const char* kind) {
  if (std::find(out.chosen.begin(), out.chosen.end(), kind) == out.chosen.end())
    out.chosen.emplace_back(kind);
}


bool get(const MapField& f, const RadioImage& image) { return f.on(image.bytes); }

void set_bit(std::uint8_t& flags, std::uint8_t bit, bool on) {
  flags = static_cast<std::uint8_t>(on ? flags | bit : flags & ~bit);
}

std::span<const std::uint8_t> mode_bytes(const RadioImage& image, int i) {
  return std::span<const std::uint8_t>(image.bytes).subspan(
      image_map::mode_table.offset + mode_entry::SIZE * static_cast<std::size_t>(i), mode_entry::SIZE);
}

// --- channels -------------------------------------------------------------------------------

// The decoder takes a frequency that lies on both rasters as a 5 kHz one; the synthesizer's
// reference divider tells which step the block was built with.
void keep_raster(ConstBlock block, std::size_t at, std::uint16_t& code, std::uint8_t& flags,
                 std::uint8_t bit, int band) {
  if (code == 0 || band == BAND_800 || (flags & bit) != 0) return;
  const SynthWord w = unpack_synth_word(std::span<const std::uint8_t, 4>(block.data() + at, 4));
  const auto fine_r = static_cast<unsigned>(trunc_to_int(SYNTH_REFERENCE_MHZ / STEP_6K25_MHZ + 0.000005));
  if (w.r != fine_r || (code - 1) % 5 != 0) return;
  code = static_cast<std::uint16_t>((code - 1) / 5 * 4 + 1);
  flags = static_cast<std::uint8_t>(flags | bit);
}

// A Cct whose tone level, with the channel's transmit tone, is the byte read: the value
// maint shows when it builds the byte, else the lowest that does.
bool choose_cct(ChannelSlot& slot, std::uint8_t level) {
  const int shown = slot.cct;
  auto builds = [&](int cct) {
    ChannelSlot s = slot;
    s.cct = static_cast<std::uint8_t>(cct);
    return tone_level(s) == level;
  };
  if (builds(shown)) return false;
  for (int cct = 0; cct <= 255; ++cct)
    if (builds(cct)) {
      slot.cct = static_cast<std::uint8_t>(cct);
      return true;
    }
  return true;
}

void decode_channels(const RadioImage& image, const DecodedImage& d, int band,
                     ImagePersonality& out) {
  PersonalityRecord& r = out.record;
  for (const ChannelInfo& c : d.channels) {
    ChannelSlot& slot = d.layout == Layout::standard || c.mode == 0
                            ? r.channels[c.channel - 1]
                            : mode_slot(r, c.mode, c.channel);
    slot = c.slot;
    // The name without the blanks that pad it in the block.
    for (std::size_t i = sizeof slot.name - 1; i > 0 && (slot.name[i - 1] == ' ' || slot.name[i - 1] == '\0'); --i)
      slot.name[i - 1] = '\0';
    if (!c.in_use) {
      slot = ChannelSlot{};  // a blank block: the builder writes it for any unused slot
      continue;
    }
    const ConstBlock b = image.block(static_cast<std::size_t>(c.block));
    keep_raster(b, ch::tx_synth.offset, slot.tx_code, slot.slot_flags, SLOT_TX_6K25, band);
    keep_raster(b, ch::rx_synth.offset, slot.rx_code, slot.slot_flags, SLOT_RX_6K25, band);
    if (choose_cct(slot, static_cast<std::uint8_t>(ch::tone_level.get(b)))) choose(out, CHOSEN_CCT);
  }
  r.star_flags = static_cast<std::uint8_t>(r.star_flags | (d.star_flags & STAR_ENABLED));
  set_bit(r.radio_flags, RADIO_CHANNEL_OPTION, (d.radio_flags & RADIO_CHANNEL_OPTION) != 0);
}

// --- Standard header ------------------------------------------------------------------------

void decode_standard_header(const RadioImage& image, PersonalityRecord& r) {
  const std::span<const std::uint8_t> h = image.bytes;
  using namespace std_hdr;
  r.home_channels[0] = static_cast<std::uint8_t>(home_channel.get(h));
  r.power_up_channel = static_cast<std::uint8_t>(power_up_channel.get(h));
  r.power_up_volume = static_cast<std::uint8_t>(power_up_volume.get(h));
  r.min_volume = static_cast<std::uint8_t>(minimum_volume.get(h));
  set_bit(r.radio_flags, RADIO_POWER_UP_PROGRAMMED, programmed_power_up.on(h));
  set_bit(r.radio_flags, RADIO_BEEP, beep.on(h));
  r.mode_count = 1;
  r.channels_per_mode = static_cast<std::uint8_t>(channel_count.get(h));
  r.channel_number_stride = r.channels_per_mode;
}

// --- Scan/System header and mode table ------------------------------------------------------

// The channel numbers of the header and mode table for one stride: a channel within its
// mode for each absolute number the image holds. False when no channel gives a number.
bool number_channels(const RadioImage& image, PersonalityRecord& r, int stride, bool home_key_off,
                     bool adapted) {
  const std::span<const std::uint8_t> h = image.bytes;
  const int modes = r.mode_count;
  // The channel of an absolute number in mode `mode`, or -1 when none has it.
  auto channel_of = [&](int mode, int number) -> int {
    if (number == 0) return 0;
    const int c = mode == 0 ? number : (number - (mode - 1) * stride) & 0xFF;
    return c == 0 ? -1 : c;
  };
  // A mode that, with `channel`, gives `number`: 0 when the channel is the number itself.
  auto mode_for = [&](int channel, int number) -> int {
    if (absolute_channel(0, channel, stride) == number) return 0;
    for (int m = 2; m <= 255; ++m)
      if (absolute_channel(m, channel, stride) == number) return m;
    return -1;
  };
  const bool across = (r.scan_flags & SCAN_ACROSS_MODES) != 0;
  const bool p1_selected = (r.scan_flags & SCAN_P1_SELECTED) != 0;
  auto* bytes = reinterpret_cast<std::uint8_t*>(&r);
  if (!adapted) {
    for (int i = 0; i < modes; ++i) {
      const auto e = mode_bytes(image, i);
      const int p1 = p1_selected ? 0 : channel_of(i + 1, static_cast<int>(mode_entry::p1_channel.get(e)));
      const int p2 = channel_of(i + 1, static_cast<int>(mode_entry::p2_channel.get(e)));
      if (p1 < 0 || p2 < 0) return false;
      r.p1_channels[i] = static_cast<std::uint8_t>(p1);
      r.p2_channels[i] = static_cast<std::uint8_t>(p2);
    }
  }
  // Home channel: byte 26 is the home channel of the home mode, the mode table the channel.
  const int home_number = static_cast<int>(ss_hdr::home_channel.get(h));
  if (adapted) {
    r.home_channels[0] = static_cast<std::uint8_t>(home_number);
    r.home_mode = 0;
    return true;
  }
  if (!home_key_off) {
    const bool one_home = (r.radio_flags & RADIO_ONE_HOME) != 0;
    if (one_home && r.radio_type == RADIO_SYSTEM) {
      // The home mode is header byte 30; a mode of 1 numbers like none.
      if (absolute_channel(r.home_mode, r.home_channels[0], stride) != home_number) return false;
    } else {
      const int m = mode_for(r.home_channels[0], home_number);
      if (m < 0) return false;
      r.home_mode = static_cast<std::uint8_t>(m);
    }
  }
  // Priority channels of the header: across modes with modes of their own (the first bytes
  // of the last radio-text line); otherwise those of the power-up mode.
  const int header_p1 = static_cast<int>(ss_hdr::p1_channel.get(h));
  const int header_p2 = static_cast<int>(ss_hdr::p2_channel.get(h));
  if (across) {
    const int p1_mode = p1_selected ? 0 : mode_for(r.p1_channels[0], header_p1);
    const int p2_mode = mode_for(r.p2_channels[0], header_p2);
    if (p1_mode < 0 || p2_mode < 0) return false;
    bytes[RECORD_P1_ACROSS_MODES_MODE] = static_cast<std::uint8_t>(p1_mode);
    bytes[RECORD_P2_ACROSS_MODES_MODE] = static_cast<std::uint8_t>(p2_mode);
  }
  return true;
}

// The header and mode table that the builder makes of `r`, compared with the image's.
bool builds_header(const RadioImage& image, const PersonalityRecord& r, int code) {
  RadioImage built = image;
  build_scan_system_header(r, built, code, {});
  build_mode_table(r, built, code);
  return std::equal(built.bytes.begin(), built.bytes.begin() + CHECKSUM_BYTE, image.bytes.begin()) &&
         std::equal(built.bytes.begin() + static_cast<std::ptrdiff_t>(image_map::mode_table.offset),
                    built.bytes.begin() + static_cast<std::ptrdiff_t>(image_map::mode_table.end()),
                    image.bytes.begin() + static_cast<std::ptrdiff_t>(image_map::mode_table.offset));
}

void decode_scan_system_header(const RadioImage& image, bool adapted, ImagePersonality& out) {
  PersonalityRecord& r = out.record;
  const std::span<const std::uint8_t> h = image.bytes;
  using namespace ss_hdr;
  r.power_up_channel = static_cast<std::uint8_t>(power_up_channel.get(h));
  r.power_up_mode = static_cast<std::uint8_t>(power_up_mode.get(h));
  set_bit(r.radio_flags, RADIO_RAMP_AROUND, get(ramp_around, image));
  r.channels_per_mode = static_cast<std::uint8_t>(channels_per_mode.get(h));
  r.mode_count = static_cast<std::uint8_t>(mode_count.get(h));
  r.power_up_volume = static_cast<std::uint8_t>(power_up_volume.get(h));
  r.min_volume = static_cast<std::uint8_t>(minimum_volume.get(h));
  set_bit(r.radio_flags, RADIO_POWER_UP_PROGRAMMED, get(programmed_power_up, image));
  set_bit(r.radio_flags, RADIO_BEEP, get(beep, image));

  // Home key disabled (a radio that carries the personality's type): no home channel in
  // the header nor in any mode.
  bool home_key_off = home_channel.get(h) == 0;
  for (int i = 0; i < MAX_MODES && home_key_off; ++i)
    home_key_off = mode_entry::home_channel.get(mode_bytes(image, i)) == 0;
  if (adapted) {
    // A Standard personality in this layout: the options of the regions are forced.
    r.mode_count = 1;
    r.power_up_mode = 0;
    r.channel_number_stride = r.channels_per_mode;
    number_channels(image, r, r.channel_number_stride, home_key_off, true);
    return;
  }
  set_bit(r.dtmf_flags, DTMF_AUDIBLE, !get(dtmf_silent, image));
  set_bit(r.p47_flags, P47_DISABLED_AFTER_PTT, !get(p47_kept, image));
  set_bit(r.star_flags, STAR_EMERGENCY_HOME_KEY, get(home_key_emergency, image));
  set_bit(r.scan_flags, SCAN_ACROSS_MODES, !get(no_scan_across, image));
  set_bit(r.p47_flags, P47_AND_SQUELCH, !get(p47_or_tones, image));
  set_bit(r.star_flags, STAR_EMERGENCY_ENABLED, get(emergency, image));
  set_bit(r.star_flags, STAR_EMERGENCY_LOCK, get(emergency_lock, image));
  r.scan_resume_delay = static_cast<std::uint16_t>(scan_resume_delay.get(h));
  set_bit(r.scan_flags, SCAN_ENABLED, get(scan_enabled, image));
  set_bit(r.scan_flags, SCAN_P1_SELECTED, get(p1_selected, image));
  set_bit(r.scan_flags, SCAN_WITH_TONES, get(scan_with_tones, image));
  if (r.mode_count > 0) set_bit(r.scan_flags, SCAN_FIXED_LIST, mode_entry::fixed_scan_list.on(mode_bytes(image, 0)));
  // Priority-1 from the keypad is clear for a fixed list or the selected channel; otherwise
  // it tells whether P1 programming is fixed.
  if ((r.scan_flags & (SCAN_FIXED_LIST | SCAN_P1_SELECTED)) == 0)
    set_bit(r.scan_flags, SCAN_P1_FIXED, !get(p1_from_keypad, image));
  else if (get(p1_from_keypad, image))
    out.notes.emplace_back("header byte 25: priority-1 from the keypad with a fixed list or the selected channel");

  const int emergency_number = static_cast<int>(emergency_channel.get(h));
  set_bit(r.star_flags, STAR_EMERGENCY_PROGRAMMED, emergency_number != 0);
  r.emergency_channel = static_cast<std::uint8_t>(emergency_number);
  r.emergency_mode = 0;

  // Mode table: per-mode options; bit 4 of every mode is also DTMF off for the whole radio.
  bool any_dtmf = false;
  for (int i = 0; i < MAX_MODES; ++i) any_dtmf |= !mode_entry::dtmf_off.on(mode_bytes(image, i));
  set_bit(r.dtmf_flags, DTMF_ENABLED, any_dtmf);
  for (int i = 0; i < r.mode_count && i < MAX_MODES; ++i) {
    const auto e = mode_bytes(image, i);
    const auto bit = static_cast<std::uint8_t>(1u << i);
    set_bit(r.qx_format, bit, !mode_entry::no_qx.on(e));
    set_bit(r.p47_decode_group_mask, bit, mode_entry::p47_group2.on(e));
    set_bit(r.dtmf_mode_mask, bit, any_dtmf && !mode_entry::dtmf_off.on(e));
  }
  if (r.mode_count == MAX_MODES && !any_dtmf) choose(out, CHOSEN_OPTIONS);

  // Radio type and home channels.
  const bool system = r.radio_type == RADIO_SYSTEM;
  const int home_mode_byte = static_cast<int>(home_mode.get(h));
  set_bit(r.radio_flags, RADIO_ONE_HOME, system ? home_mode_byte != 0 : true);
  if (system) r.home_mode = static_cast<std::uint8_t>(home_mode_byte);
  set_bit(r.radio_flags, RADIO_HOME_KEY_DISABLED, home_key_off);
  if (!home_key_off && r.mode_count > 0) {
    for (int i = 0; i < r.mode_count && i < MAX_MODES; ++i)
      r.home_channels[i] = static_cast<std::uint8_t>(mode_entry::home_channel.get(mode_bytes(image, i)));
    const bool per_mode = system && (r.radio_flags & RADIO_ONE_HOME) == 0;
    if (!per_mode)
      for (int i = 1; i < MAX_MODES; ++i) r.home_channels[i] = 0;
  }

  // The stride of the absolute channel numbers is not in the image: the channels per mode
  // when that builds the header's numbers, else the first stride that does.
  const int code = home_key_off ? 5 : 0;
  const PersonalityRecord before = r;
  std::vector<int> strides{r.channels_per_mode};
  for (int s = 0; s <= 255; ++s)
    if (s != r.channels_per_mode) strides.push_back(s);
  for (const int s : strides) {
    r = before;
    r.channel_number_stride = static_cast<std::uint8_t>(s);
    if (number_channels(image, r, s, home_key_off, false) && builds_header(image, r, code)) {
      if (s != r.channels_per_mode) choose(out, CHOSEN_NUMBERING);
      return;
    }
  }
  r = before;
  r.channel_number_stride = r.channels_per_mode;
  number_channels(image, r, r.channel_number_stride, home_key_off, false);
  out.notes.emplace_back("the header's channel numbers are not ones a personality builds");
}

// --- signalling regions ---------------------------------------------------------------------

// A Page 47 tone value that builds the entry and error byte read: the tones of one divider
// lie in a narrow range, searched whole.
std::uint16_t decode_p47_tone(const RadioImage& image, int k, ImagePersonality& out) {
  const std::size_t at = image_map::p47_tones.offset + p47_entry::SIZE * static_cast<std::size_t>(k);
  const std::size_t err = image_map::p47_errors.offset + static_cast<std::size_t>(k);
  if (image[at + p47_entry::divider.offset] == 0 && image[err] == 0) return 0;
  const auto entry = std::span<const std::uint8_t>(image.bytes).subspan(at, p47_entry::SIZE);
  const int n = image[at + p47_entry::divider.offset];
  const int p = 1 << (p47_entry::prescale.get(entry) & 3u);
  // f of the divider n: 3579545 / (p x 24 x (n + 4/p)), give or take half a step.
  auto hz = [&](double divider) { return TONE_CLOCK_HZ / (p * P47_OVERSAMPLING * (divider + 4.0 / p)); };
  const int low = std::max(1, static_cast<int>(hz(n + 1.0) * 10.0) - 2);
  const int high = std::min(0xFFFF, static_cast<int>(hz(std::max(0.5, n - 1.0)) * 10.0) + 2);
  PersonalityRecord probe{};
  RadioImage built;
  int best = -1;
  for (int v = low; v <= high; ++v) {
    probe.p47_group1_tones[0] = static_cast<std::uint16_t>(v);
    // Only entry 0 and its error byte are compared.
    std::memset(built.bytes.data() + image_map::p47_tones.offset, 0, p47_entry::SIZE);
    built[image_map::p47_errors.offset] = 0;
    build_p47_table(probe, built);
    if (std::equal(entry.begin(), entry.end(), built.bytes.begin() + static_cast<std::ptrdiff_t>(image_map::p47_tones.offset)) &&
        built[image_map::p47_errors.offset] == image[err]) {
      // A whole number of hertz when one builds the entry, else the lowest value that does.
      if (best < 0) best = v;
      if (v % 10 == 0) {
        best = v;
        break;
      }
    }
  }
  if (best < 0) {
    out.notes.push_back(text_printf("Page 47 tone entry %d is not one a tone builds", k + 1));
    return 0;
  }
  choose(out, CHOSEN_P47);
  return static_cast<std::uint16_t>(best);
}

void decode_signalling(const RadioImage& image, ImagePersonality& out) {
  PersonalityRecord& r = out.record;
  for (int k = 0; k < 8; ++k) {
    const std::uint16_t v = decode_p47_tone(image, k, out);
    if (k < 4) r.p47_group1_tones[k] = v;
    else r.p47_group2_tones[k - 4] = v;
  }
  const std::size_t d = image_map::dtmf.offset;
  r.dtmf_digit_ms = static_cast<std::uint16_t>(image[d + dtmf::digit_time.offset] * DTMF_TONE_UNIT_MS);
  r.dtmf_star_hash_ms = static_cast<std::uint16_t>(image[d + dtmf::star_hash_time.offset] * DTMF_TONE_UNIT_MS);
  r.dtmf_pause_ms = static_cast<std::uint16_t>(image[d + dtmf::pause_time.offset] * DTMF_PAUSE_UNIT_MS);
  const std::size_t s = image_map::star.offset;
  r.emergency_start_delay_ms =
      static_cast<std::uint16_t>(image[s + star::emergency_delay.offset] * EMERGENCY_DELAY_UNIT_MS);
  if (r.dtmf_digit_ms || r.dtmf_star_hash_ms || r.dtmf_pause_ms || r.emergency_start_delay_ms)
    choose(out, CHOSEN_TIMES);
  // The unit identity: bits 0-7 in byte 1 of word 0, bits 8-10 in byte 0, 11-13 in byte 2.
  const std::uint8_t b0 = image[s], b1 = image[s + 1], b2 = image[s + 2];
  r.star_id = static_cast<std::uint16_t>(b1 | ((b0 & 7u) << 8) | (((b2 >> 5) & 7u) << 11));
  // Dialling strings: right-justified, blanks left out, # kept as =.
  for (std::size_t k = 0; k < 10; ++k) {
    const std::size_t at = image_map::dial_strings.offset + dial::SLOT_SIZE * k;
    std::string text;
    for (std::size_t i = 0; i < dial::SLOT_SIZE; ++i) {
      const char c = static_cast<char>(image[at + i]);
      if (c == ' ' || c == '\0') continue;
      text += c == '=' ? '#' : c;
    }
    std::memset(r.phone_numbers[k], 0, sizeof r.phone_numbers[k]);
    std::memcpy(r.phone_numbers[k], text.data(), std::min(text.size(), sizeof r.phone_numbers[k] - 1));
  }
}

// --- the whole image ------------------------------------------------------------------------

void refuse_damage(const RadioImage& image, const DecodedImage& d, ImagePersonality& out) {
  const HeaderInfo& h = d.header;
  if (!h.mark_ok) out.refused.emplace_back("bytes 0-2 are not the image mark 47h 32h 20h");
  if (!h.band)
    out.refused.push_back(text_printf("header byte 3 (%02Xh) is not a band letter",
                                      static_cast<unsigned>(image[hdr::band_letter.offset])));
  if (h.checksum_ok && !*h.checksum_ok) out.refused.emplace_back("the header checksum is wrong");
  if (d.layout == Layout::standard) {
    if (h.channel_count > static_cast<int>(MAX_STANDARD_BLOCKS))
      out.refused.push_back(text_printf("the header counts %d channels; a radio holds at most %zu",
                                        h.channel_count, MAX_STANDARD_BLOCKS));
  } else {
    if (h.mode_count < 1 || h.mode_count > MAX_MODES)
      out.refused.push_back(text_printf("the header counts %d modes; a radio has 1 to %d", h.mode_count, MAX_MODES));
    if (h.channels_per_mode < 1 || h.channels_per_mode > MAX_CHANNELS_PER_MODE)
      out.refused.push_back(text_printf("the header counts %d channels per mode; a radio has 1 to %d",
                                        h.channels_per_mode, MAX_CHANNELS_PER_MODE));
    else if (h.mode_count * h.channels_per_mode > static_cast<int>(MAX_SCAN_SYSTEM_BLOCKS))
      out.refused.push_back(text_printf("the header counts %d modes of %d channels; a radio holds at most %zu",
                                        h.mode_count, h.channels_per_mode, MAX_SCAN_SYSTEM_BLOCKS));
    if (h.power_up_mode > h.mode_count && h.mode_count >= 1)
      out.refused.push_back(text_printf("the power-up mode %d is beyond the %d modes", h.power_up_mode, h.mode_count));
  }
  // A header that is no radio's says enough; the blocks it counts are not worth a line each.
  if (!out.refused.empty()) return;
  constexpr int SHOWN_BLOCKS = 3;
  int wrong = 0;
  for (const ChannelInfo& c : d.channels)
    if (!c.checksum_ok && ++wrong <= SHOWN_BLOCKS)
      out.refused.push_back(c.mode ? text_printf("channel %d of mode %d (block %d): wrong checksum", c.channel, c.mode, c.block)
                                   : text_printf("channel %d (block %d): wrong checksum", c.channel, c.block));
  if (wrong > SHOWN_BLOCKS)
    out.refused.push_back(text_printf("and %d more channel blocks with a wrong checksum", wrong - SHOWN_BLOCKS));
}

// A date of programming as the record keeps it, from the header's digits.
void decode_date(const RadioImage& image, PersonalityRecord& r) {
  std::memset(r.programmed_date, 0, sizeof r.programmed_date);
  const auto iso = programming_date(image).iso();
  if (!iso) return;
  int y = 0, m = 0, d = 0;
  if (std::sscanf(iso->c_str(), "%d-%d-%d", &y, &m, &d) != 3) return;
  const std::string text = text_printf("%d-%d-%d", m, d, y - 1900);
  std::memcpy(r.programmed_date, text.data(), std::min(text.size(), sizeof r.programmed_date - 1));
}

void list_not_in_radio(Layout layout, bool with_revision, ImagePersonality& out) {
  out.not_in_radio = {"serial", "radio text lines 1-8"};
  if (!with_revision) out.not_in_radio.emplace_back("software revision");
  if (layout == Layout::standard)
    out.not_in_radio.emplace_back(
        "scan, DTMF, QX Star, emergency and Page 47 options, phone numbers (kept only in the "
        "Scan/System layout)");
}

}  // namespace

ImagePersonality decode_personality(const RadioImage& image, std::string_view identification) {
  ImagePersonality out;
  std::optional<Layout> layout;
  if (!identification.empty()) layout = radio_profile(identification).readout_layout;
  const DecodedImage d = decode_image(image, layout);
  refuse_damage(image, d, out);
  if (!out.ok()) return out;

  PersonalityRecord& r = out.record;
  const int band = *d.header.band;
  r.band = static_cast<std::uint8_t>(band);
  const RadioKind kind = memory_kind(image, d.layout);
  r.radio_type = static_cast<std::uint8_t>(kind);
  decode_date(image, r);
  if (!identification.empty()) {
    std::memset(r.software_revision, 0, sizeof r.software_revision);
    std::memcpy(r.software_revision, identification.data(),
                std::min(identification.size(), sizeof r.software_revision));
  }
  list_not_in_radio(d.layout, !identification.empty(), out);

  if (d.layout == Layout::standard) {
    decode_standard_header(image, r);
  } else {
    // The signalling regions first: the mode table's flags depend on the Page 47 tones.
    const bool adapted = kind == RadioKind::standard;
    if (!adapted) decode_signalling(image, out);
    decode_scan_system_header(image, adapted, out);
  }
  decode_channels(image, d, band, out);
  return out;
}

PersonalityRecord with_base(const ImagePersonality& decoded, const PersonalityRecord& base) {
  PersonalityRecord r = decoded.record;
  std::memcpy(r.serial, base.serial, sizeof r.serial);
  const auto* from = reinterpret_cast<const std::uint8_t*>(&base);
  auto* to = reinterpret_cast<std::uint8_t*>(&r);
  // The radio text, but for the two bytes of the last line that are the priority modes of
  // scan across modes when the image gives them.
  const std::size_t text = offsetof(PersonalityRecord, radio_text);
  const bool across_modes = (r.scan_flags & SCAN_ACROSS_MODES) != 0 &&
                            (to[RECORD_P1_ACROSS_MODES_MODE] != 0 || to[RECORD_P2_ACROSS_MODES_MODE] != 0);
  for (std::size_t i = text; i < text + sizeof r.radio_text; ++i)
    if (!across_modes || (i != RECORD_P1_ACROSS_MODES_MODE && i != RECORD_P2_ACROSS_MODES_MODE)) to[i] = from[i];
  std::memcpy(r.unused_tail, base.unused_tail, sizeof r.unused_tail);
  r.unused_7859 = base.unused_7859;
  r.unused_7881 = base.unused_7881;
  r.unused_7905 = base.unused_7905;
  if (r.software_revision[0] == '\0') std::memcpy(r.software_revision, base.software_revision, sizeof r.software_revision);
  const bool standard_layout =
      std::any_of(decoded.not_in_radio.begin(), decoded.not_in_radio.end(),
                  [](const std::string& s) { return s.find("Scan/System layout") != std::string::npos; });
  if (standard_layout) {
    // Everything from the DTMF flags to the serial is kept only in the Scan/System layout,
    // but for the fields the Standard header holds.
    const std::size_t first = offsetof(PersonalityRecord, dtmf_flags);
    const std::size_t last = offsetof(PersonalityRecord, serial);
    std::memcpy(to + first, from + first, last - first);
    r.home_mode = base.home_mode;
    std::memcpy(r.home_channels + 1, base.home_channels + 1, sizeof r.home_channels - 1);
    r.channel_number_stride = base.channel_number_stride;
    for (const std::uint8_t bit : {RADIO_ONE_HOME, RADIO_RAMP_AROUND, RADIO_HOME_KEY_DISABLED, RADIO_CHANNEL_OPTION})
      set_bit(r.radio_flags, bit, (base.radio_flags & bit) != 0);
  }
  return r;
}

std::vector<std::string> decode_notes(const ImagePersonality& decoded, bool from_base) {
  auto joined = [](const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) text += (text.empty() ? "" : ", ") + item;
    return text;
  };
  std::vector<std::string> notes;
  notes.push_back((from_base ? "not in the radio, taken from the base: " : "not in the radio, left empty: ") +
                  joined(decoded.not_in_radio));
  if (!decoded.chosen.empty())
    notes.push_back("the image keeps less than a personality holds; chosen to build the same bytes: " +
                    joined(decoded.chosen));
  for (const std::string& n : decoded.notes) notes.push_back("the image does not rebuild as it is: " + n);
  return notes;
}
