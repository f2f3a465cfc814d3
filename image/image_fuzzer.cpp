// Arbitrary records, identifications, radio bytes and dates through the check and, when it
// passes, the builder; arbitrary blocks through the decoder. Every checksummed block of a
// built image must sum to zero, the regions the layout leaves to the radio must be as read,
// and every value the encoders computed from an accepted record must be stored whole: a
// record the check lets through never has a value cut to fit its field.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>

#include "image/channel_encoder.h"
#include "image/radio_profile.h"
#include "image/tone_encoder.h"
#include "image/channel_decoder.h"
#include "image/check.h"
#include "image/builder.h"
#include "image/signalling.h"

namespace {

// Aborts rather than using assert, so a broken rule stops the fuzzer on the input at hand even in
// a build that defines NDEBUG.
void require(bool ok) {
  if (!ok) std::abort();
}

// Unpacks the four stored bytes and compares all three counts with the computed ones; a count
// wider than its field would come back smaller. A side that is not present has nothing to compare.
void require_synth(ConstBlock block, std::size_t at, const SideSynth& side) {
  if (!side.present) return;
  const SynthWord w = unpack_synth_word(std::span<const std::uint8_t, 4>(block.data() + at, 4));
  require(side.counts.fits());
  require(w.a == side.counts.a && w.n == side.counts.n && w.r == side.counts.r);
}

// The divider and error of a tone frequency as stored on one side of a block.
void require_tone(ConstBlock block, std::size_t at, std::uint16_t tone_word, Layout layout,
                  bool tx) {
  // The masked tone word counts tenths of a hertz: 885 is 88.5 Hz.
  const ToneDivider d = tone_divider((tone_word & TONE_VALUE_MASK) / 10.0, layout);
  // A byte holds at most 255, so equality also shows that the divider was not cut.
  require(d.m >= 0 && block[at] == d.m);
  unsigned error;
  if (layout == Layout::standard) {
    // Both errors share byte 30, transmit in the low nibble and receive in the high one: 52h is 2
    // for transmit and 5 for receive.
    error = tx ? block[ch::tx_tone_error.offset] & 0x0Fu : block[ch::tx_tone_error.offset] >> 4;
  } else {
    const unsigned second = block[at + 1];
    // The receive error is split around the low-tone bit 5: bits 3-4 hold its bits 0-1, and bits
    // 6-7 its bits 2-3. An error of 9 (binary 1001) is stored as 88h: 01 from bits 3-4, 10 from
    // bits 6-7.
    error = tx ? second >> 4 : ((second >> 3) & 3u) | (((second >> 6) & 3u) << 2);
  }
  // The sign is tested first because comparing with an unsigned value would convert a negative
  // error. An error above 15 cannot match four stored bits.
  require(d.error >= 0 && error == d.error);
}

// The word is stored high byte first, so 123456h lies as 12h 34h 56h. A side classed as digital
// must have a nonzero word.
void require_code_word(ConstBlock block, std::size_t at, std::uint32_t word) {
  require(word != 0);
  require(block[at] == ((word >> 16) & 0xFF) && block[at + 1] == ((word >> 8) & 0xFF) &&
          block[at + 2] == (word & 0xFF));
}

// One channel block against the slot it was encoded from.
void require_channel_whole(ConstBlock block, const ChannelSlot& slot,
                           const ChannelContext& context) {
  const Layout layout = context.layout;
  const int band = context.band;
  // The levels below depend on the frequencies worked out here, so the synthesizer values come
  // first.
  const ChannelSynth synth = channel_synth(slot, band);
  // The levels from the radio's tracking points, stored as computed.
  const ChannelLevels levels = channel_levels(context, synth.tx.mhz, synth.rx.mhz);
  require(block[ch::squelch_open.offset] == levels.squelch_open);
  require(block[ch::squelch_close.offset] == levels.squelch_close);
  if (levels.transmits) {
    // Byte 25 shares the modulation level with flag bits, so the computed level is tested for
    // range instead of against the whole byte.
    require(levels.modulation >= 0 && levels.modulation <= MODULATION_MAX);
    if (layout == Layout::standard) {
      // The Standard layout has room for one power level, picked by the channel's high-power flag;
      // the Scan/System layout stores both.
      const bool high = (slot.tx_tone & TX_TONE_HI) != 0;
      require(block[ch::power.offset] == (high ? levels.high_power : levels.low_power));
    } else {
      require(block[ch::high_power_level.offset] == levels.high_power);
      require(block[ch::power.offset] == levels.low_power);
    }
  }
  require_synth(block, ch::tx_synth.offset, synth.tx);
  require_synth(block, ch::rx_synth.offset, synth.rx);
  switch (tx_side_tone(slot)) {
    case SideTone::none: break;
    case SideTone::digital:
      require_code_word(block, ch::tx_tone.offset, tx_code_word(slot));
      break;
    case SideTone::frequency:
      require_tone(block, ch::tx_tone.offset, slot.tx_tone, layout, true);
      break;
  }
  switch (rx_side_tone(slot)) {
    case SideTone::none: break;
    case SideTone::digital:
      require_code_word(block, ch::rx_tone.offset, rx_code_word(slot, band));
      break;
    case SideTone::frequency:
      require_tone(block, ch::rx_tone.offset, slot.rx_tone, layout, false);
      break;
  }
  require(block[ch::tone_level.offset] == tone_level(slot));
  // The array size bounds the scan, since a raw record may hold a name with no NUL.
  std::size_t length = 0;
  while (length < sizeof slot.name && slot.name[length] != '\0') ++length;
  require(length <= ch::NAME_SIZE);
  for (std::size_t i = 0; i < ch::NAME_SIZE; ++i) {
    // Names are stored backwards: character 0 is in byte 7, character 1 in byte 6. Positions past
    // the end of the name must read as spaces.
    const char c = from_radio_char(block[ch::name.offset + ch::NAME_SIZE - 1 - i]);
    require(in_radio_charset(c) && c == (i < length ? slot.name[i] : ' '));
  }
}

// A zero in the record stands for "not set", and the header then carries the fallback.
std::uint8_t or_default(std::uint8_t value, std::uint8_t fallback) {
  return value != 0 ? value : fallback;
}

void require_header_whole(const RadioImage& image, const PersonalityRecord& r, Layout layout,
                          bool adapted) {
  if (layout == Layout::standard) {
    // The header offsets here are plain numbers, so they must be changed along with the fields in
    // image/memory_map.h. The mask drops bits 5-7, which are outside the volume field.
    require((image[14] & 0x1Fu) == or_default(r.power_up_volume, 7));
    require((image[15] & 0x1Fu) == r.min_volume);
    return;
  }
  require((image[15] & 0x1Fu) == or_default(r.power_up_volume, 20));
  require((image[16] & 0x1Fu) == r.min_volume);
  // An adapted image has forced header values and zeroed tables, so beyond the volumes it no
  // longer mirrors the record.
  if (adapted) return;
  require((image[12] & 0x0Fu) == or_default(r.power_up_mode, 1));
  // Zero passes here and is stored as mode 1 by the default above.
  require(r.power_up_mode <= r.mode_count);
  for (std::size_t k = 0; k < 8; ++k) {
    // Entries 0-3 are group 1 and 4-7 group 2, so k = 5 is the second tone of group 2.
    const std::uint16_t value = k < 4 ? r.p47_group1_tones[k] : r.p47_group2_tones[k - 4];
    if (value == 0) continue;
    const P47Divider d = p47_divider(value);
    // The divider is the second byte of a six-byte entry, while the error lies in its own region:
    // for k = 2 they are bytes 1613 and 1698. Bit 7 of the error byte gives the direction and is
    // masked off.
    require(image[image_map::p47_tones.offset + 6 * k + 1] == d.n);
    require((image[image_map::p47_errors.offset + k] & 0x7Fu) == d.error);
  }
  require(image[24] == r.scan_resume_delay);
  // The three timing bytes follow the 16 bytes of tone values. Times are divided down to whole
  // units, so 100 ms in units of 27 ms is stored as 3, and a quotient above 255 could not match.
  const std::size_t dtmf = image_map::dtmf.offset + 16;
  require(image[dtmf] == r.dtmf_digit_ms / DTMF_TONE_UNIT_MS);
  require(image[dtmf + 1] == r.dtmf_star_hash_ms / DTMF_TONE_UNIT_MS);
  require(image[dtmf + 2] == r.dtmf_pause_ms / DTMF_PAUSE_UNIT_MS);
  const std::size_t star = image_map::star.offset;
  require(image[star + 16] == r.emergency_start_delay_ms / EMERGENCY_DELAY_UNIT_MS);
  if ((r.star_flags & STAR_ENABLED) != 0) {
    // Byte 1 holds id bits 0-7, the low three bits of byte 0 hold bits 8-10 and the top three bits
    // of byte 2 hold bits 11-13. With 55h, 2 and 5 in those places the result is 2A55h.
    const unsigned id = image[star + 1] | ((image[star] & 7u) << 8) |
                        ((static_cast<unsigned>(image[star + 2]) >> 5) << 11);
    require(id == r.star_id);
  }
  for (std::size_t k = 0; k < 10; ++k) {
    std::string digits;
    for (const char c : field_text(r.phone_numbers[k])) {
      if (c != ' ') digits += c == '#' ? '=' : c;
    }
    // This must come before the comparison: a longer string would make its start fall before the
    // slot.
    require(digits.size() <= DIAL_STRING_SIZE);
    // Numbers are right-justified, so the comparison runs back from the slot's end: "12 3#"
    // becomes "123=" and occupies bytes 1804-1807 of the first slot.
    const std::size_t slot_end = image_map::dial_strings.offset + DIAL_STRING_SIZE * (k + 1);
    require(std::memcmp(&image[slot_end - digits.size()], digits.data(), digits.size()) == 0);
  }
}

// Radio-wide values of the structured input that the check would refuse on their own, kept
// in range so that the channel slots get built.
void tame_options(PersonalityRecord& r) {
  r.power_up_volume = static_cast<std::uint8_t>(r.power_up_volume % 32);
  r.min_volume = static_cast<std::uint8_t>(r.min_volume % 32);
  // Needs the final mode_count. The + 1 keeps both 0, the default, and the last mode reachable.
  r.power_up_mode = static_cast<std::uint8_t>(r.power_up_mode % (r.mode_count + 1));
  for (std::uint16_t& v : r.p47_group1_tones) v = static_cast<std::uint16_t>(v % 18000);
  for (std::uint16_t& v : r.p47_group2_tones) v = static_cast<std::uint16_t>(v % 18000);
  r.scan_resume_delay = static_cast<std::uint16_t>(r.scan_resume_delay % 256);
  // One less than 256 units still divides down to 255, the largest value the byte holds.
  r.dtmf_digit_ms = static_cast<std::uint16_t>(r.dtmf_digit_ms % (256 * DTMF_TONE_UNIT_MS));
  r.dtmf_star_hash_ms = static_cast<std::uint16_t>(r.dtmf_star_hash_ms % (256 * DTMF_TONE_UNIT_MS));
  r.dtmf_pause_ms = static_cast<std::uint16_t>(r.dtmf_pause_ms % (256 * DTMF_PAUSE_UNIT_MS));
  r.emergency_start_delay_ms =
      static_cast<std::uint16_t>(r.emergency_start_delay_ms % (256 * EMERGENCY_DELAY_UNIT_MS));
  r.star_id = static_cast<std::uint16_t>(r.star_id % (STAR_ID_MAX + 1));
  for (auto& number : r.phone_numbers) number[DIAL_STRING_SIZE] = '\0';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Layout of the input: identification length and text, date, prepared radio bytes, then
  // the record (missing bytes zero) and finally blocks for the decoder.
  std::size_t at = 0;
  // Hands out at most what is left, so `at` never passes `size`: with 5 bytes, `at` 3 and a
  // request for 4, it returns 2. Callers must use the returned count.
  auto take = [&](std::size_t n) {
    const std::uint8_t* p = data + at;
    const std::size_t got = at + n <= size ? n : size - at;
    at += got;
    return std::pair{p, got};
  };
  const auto [id_len_p, id_len_n] = take(1);
  const std::size_t id_len = id_len_n ? id_len_p[0] % 8 : 0;
  const auto [id_p, id_n] = take(id_len);
  const std::string identification(reinterpret_cast<const char*>(id_p), id_n);

  std::tm when{};
  const auto [date_p, date_n] = take(3);
  if (date_n == 3) {
    when.tm_mon = date_p[0] % 12;
    when.tm_mday = 1 + date_p[1] % 31;
    // Years run from 1980 to 2235, beyond the century that two digits can tell apart.
    when.tm_year = 80 + date_p[2];
  }

  RadioImage image;
  const auto [head_p, head_n] = take(10);
  std::memcpy(image.bytes.data(), head_p, head_n);
  const auto [mode1_p, mode1_n] = take(1);
  // Byte 1571 is the flags byte of mode 1, the fourth byte of the mode table at 1568.
  if (mode1_n) image[1571] = mode1_p[0];
  const auto [track_p, track_n] = take(31);
  std::memcpy(&image[2016], track_p, track_n);

  // Either a raw record, mostly refused by the check, or radio-wide options followed by
  // channel slots with the counts forced into range, so that short inputs get built too.
  PersonalityRecord record{};
  auto* rec = reinterpret_cast<std::uint8_t*>(&record);
  const auto [mode_p, mode_n] = take(1);
  const bool raw = mode_n == 0 || (mode_p[0] & 1u) == 0;
  if (raw) {
    const auto [rec_p, rec_n] = take(sizeof record);
    std::memcpy(rec, rec_p, rec_n);
  } else {
    // The options are copied as one byte range, so this depends on the order of the members
    // between dtmf_flags and radio_text.
    constexpr std::size_t OPTIONS = offsetof(PersonalityRecord, dtmf_flags);
    constexpr std::size_t OPTIONS_SIZE = offsetof(PersonalityRecord, radio_text) - OPTIONS;
    const auto [opt_p, opt_n] = take(OPTIONS_SIZE);
    std::memcpy(rec + OPTIONS, opt_p, opt_n);
    record.radio_type = static_cast<std::uint8_t>(record.radio_type % 3);
    record.band = static_cast<std::uint8_t>(record.band % BAND_COUNT);
    record.mode_count = static_cast<std::uint8_t>(1 + record.mode_count % MAX_MODES);
    // Keeps the product within the 48 channel blocks: 5 modes allow 1 to 9 channels each, 45 at
    // most. mode_count must be reduced first.
    record.channels_per_mode =
        static_cast<std::uint8_t>(1 + record.channels_per_mode % (48 / record.mode_count));
    tame_options(record);
    const auto [ch_p, ch_n] = take(sizeof record.channels);
    // Writes at the start of the record, which relies on channels being its first member.
    std::memcpy(rec, ch_p, ch_n);
    at -= ch_n;  // the same bytes feed the decoder below
  }

  // Taken after the prepared bytes are in place and before building, so later comparisons show
  // what the builder changed.
  const RadioImage before = image;
  if (check_personality(record, identification, std::as_const(image).block(BLOCK_COUNT - 1))
          .empty()) {
    build_image(record, image, identification, when, [](const char* text) { require(text != nullptr); });
    const int code = radio_code(identification);
    require(block_checksum_ok(image.block(63)));
    // The 31 tracking bytes must come through unchanged; the 32nd is the checksum, tested just
    // above.
    require(std::memcmp(&image[2016], &before[2016], 31) == 0);
    const Layout layout = programming_layout(record.radio_type, code);
    // A Standard personality in the Scan/System layout is adapted: its radio-wide regions
    // are zeroed and header values forced.
    const bool adapted =
        record.radio_type == RADIO_STANDARD && radio_profile(code).carries_radio_type;
    require_header_whole(image, record, layout, adapted);
    const ChannelContext channels = channel_context(image, record, layout, code);
    if (layout == Layout::standard) {
      const std::size_t count = image[std_hdr::channel_count.offset];
      // Bounds the loops below, so that none of them reaches the tracking block.
      require(count <= MAX_STANDARD_BLOCKS);
      // Starts at block 0 because the Standard header ends in a checksum; the Scan/System header
      // has none, so that loop starts at 1.
      for (std::size_t k = 0; k <= count; ++k) require(block_checksum_ok(image.block(k)));
      for (std::size_t k = 1; k <= count; ++k) {
        require_channel_whole(image.block(k), record.channels[k - 1], channels);
      }
      for (std::size_t i = (count + 1) * BLOCK_SIZE; i < 2016; ++i) require(image[i] == before[i]);
    } else if (!adapted) {
      const std::size_t blocks = std::size_t{record.mode_count} * record.channels_per_mode;
      require(blocks <= MAX_SCAN_SYSTEM_BLOCKS);
      for (std::size_t k = 1; k <= blocks; ++k) require(block_checksum_ok(image.block(k)));
      for (std::size_t k = 1; k <= blocks; ++k) {
        const int per_mode = record.channels_per_mode;
        // Turns the block number into a 1-based mode and channel: with 6 channels per mode, block
        // 8 is mode 2, channel 2.
        const ChannelSlot& slot = mode_slot(record, static_cast<int>(k - 1) / per_mode + 1,
                                            static_cast<int>(k - 1) % per_mode + 1);
        // Slots whose receive code is zero or negative as a signed number are not compared with
        // the record; their block checksums were still tested above.
        if (static_cast<std::int16_t>(slot.rx_code) > 0) {
          require_channel_whole(image.block(k), slot, channels);
        }
      }
      for (std::size_t i = (blocks + 1) * BLOCK_SIZE; i < 1568; ++i) require(image[i] == before[i]);
      for (const MapEntry& e : memory_map(Layout::scan_system)) {
        if (e.use != RegionUse::left_alone) continue;
        for (std::size_t i = e.region.offset; i < e.region.end(); ++i) require(image[i] == before[i]);
      }
    }
  }

  // The rest, 32 bytes at a time, as channel blocks of both layouts.
  PersonalityRecord decoded{};
  // Taking the band from the input's length varies it without using up any bytes.
  decoded.band = static_cast<std::uint8_t>(size % 12);
  int channel = 1;
  while (at + BLOCK_SIZE <= size) {
    const ConstBlock block(data + at, BLOCK_SIZE);
    at += BLOCK_SIZE;
    decode_channel_block(block, Layout::standard, decoded, 1, channel);
    // Modes run from 1 to 9 and channels from 0 to 49, so the decoder also meets numbers just
    // outside the layout's 1-8 and 1-48.
    decode_channel_block(block, Layout::scan_system, decoded, 1 + channel % 9, channel % 50);
    decode_channel_name(block, decoded.channels[0].name);
    // Whatever the block's bytes are, the decoded name must keep its terminator.
    require(decoded.channels[0].name[9] == '\0');
    ++channel;
  }
  return 0;
}
