/*
 * Turns the signalling settings of a personality record into the bytes the radio keeps in its
 * image. The four build functions share no state except the image and write separate parts of it,
 * so they can run in any order. Page 47 tones go through p47_divider before they are packed, and
 * the identity goes through star_word, which adds its check. Values are cut to the width of their
 * fields, so keeping them in range is up to the caller.
 */
#include "image/signalling.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/bits.h"
#include "image/tone_encoder.h"

namespace {

constexpr double P47_OVERSAMPLING = 24.0;
constexpr double P47_OFFSET = 96.0;

// One Page 47 tone of `value` tenths of a hertz: six table bytes and its error byte.
void build_p47_entry(std::uint16_t value, std::span<std::uint8_t> entry, std::span<std::uint8_t> error) {
  using namespace p47_entry;
  const double f = value / 10.0;
  if (f == 0.0) {
    divider.put(entry, 0);
    error[0] = 0;
    return;
  }
  const P47Divider d = p47_divider(value);
  prescale.put(entry, static_cast<std::uint64_t>(d.prescale_exponent));
  divider.put(entry, low8(d.n));
  if (d.above) error[0] = p47_error::above.mask();
  // The distance shares its byte with the above flag and has to stay within 7 bits. A tone
  // generated 0.3 Hz too high gives 0x83.
  error[0] = static_cast<std::uint8_t>(error[0] | low8(d.error));

  // y counts the sixths of a tone period in 150 ms, or in 75 ms from 1000 Hz up, and z is a third
  // of it. At 1000 Hz, 75 * 6000 / 1000 gives y 450 and z 150.
  const double factor = f < 1000.0 ? 150.0 : 75.0;
  const double x = 1.0 / (f * 6.0);
  const std::int64_t y = trunc_to_int(factor / x / 1000.0 + 0.5);
  const std::int64_t z = trunc_to_int(static_cast<double>(y) / 3.0 + 0.5);
  marker0.put(entry, 2);
  marker4.put(entry, 2);
  duration_high.put(entry, low8(y >> 8));
  duration_low.put(entry, low8(y));
  second_high.put(entry, static_cast<std::uint64_t>((z >> 8) & 0x0F));
  second_low.put(entry, low8(z));
}

// Six-bit check over the 21 bits of a QX Star word, most significant first.
std::uint8_t star_check(const std::array<std::uint8_t, 4>& b) {
  unsigned bits[21];
  int k = 0;
  for (int i = 2; i >= 0; --i) bits[k++] = (unsigned{b[0]} >> i) & 1u;
  for (int i = 7; i >= 0; --i) bits[k++] = (unsigned{b[1]} >> i) & 1u;
  for (int i = 7; i >= 0; --i) bits[k++] = (unsigned{b[2]} >> i) & 1u;
  for (int i = 7; i >= 6; --i) bits[k++] = (unsigned{b[3]} >> i) & 1u;
  unsigned r = 0x3F;
  for (const unsigned x : bits) {
    // The outgoing top bit is taken before the shift loses it. It and the incoming bit choose the
    // XOR mask: from 0x3F with an incoming 0, the shift gives 0x3E and the mask 0x10 makes it
    // 0x2E.
    const unsigned t = (r >> 5) & 1u;
    r = ((r * 2) & 0x3Fu) | x;
    if (t && x) {
      r ^= 0x3E;
    } else if (x) {
      r ^= 0x11;
    } else if (t) {
      r ^= 0x10;
    } else {
      r ^= 0x3F;
    }
  }
  return static_cast<std::uint8_t>(r ^ 0x15u);
}

}  // namespace

P47Divider p47_divider(std::uint16_t value) {
  const double f = value / 10.0;
  P47Divider d;
  if (f == 0.0) return d;
  d.prescale_exponent = f >= 575.0 ? 0 : (f < 290.0 ? 2 : 1);
  const int p = 1 << d.prescale_exponent;
  // This takes back P47_OFFSET, as 96 / 24 is 4, shared out over the prescale: 4, 2 or 1 for
  // exponents 0, 1 and 2.
  const int four_by_p = 4 / p;
  d.n = trunc_to_int(TONE_CLOCK_HZ / (p * f * P47_OVERSAMPLING) - four_by_p + 0.5);
  // The generated tone is that of the divider as stored.
  const int nb = low8(d.n);
  // The generated tone is cut to whole hertz, so 349.7 Hz with divider 211 is compared with 350.
  const std::int64_t gen = trunc_to_int(TONE_CLOCK_HZ / (nb * p * P47_OVERSAMPLING + P47_OFFSET));
  d.above = f < static_cast<double>(gen);
  // The tiny nudges here and in the factor below keep a difference such as 0.3 from landing just
  // under 3 tenths and being cut to 2.
  const double diff =
      d.above ? f - static_cast<double>(gen) - 0.000000005 : f - static_cast<double>(gen);
  d.error = std::llabs(trunc_to_int(diff * 10.00000001));
  return d;
}

void build_p47_table(const PersonalityRecord& record, RadioImage& image) {
  const std::span<std::uint8_t> all = image.bytes;
  // Entries 0 to 3 come from group 1 and the rest from group 2, so entry 6 is the third tone of
  // group 2.
  for (std::size_t k = 0; k < image_map::p47_tones.size / p47_entry::SIZE; ++k) {
    const std::uint16_t value =
        k < 4 ? record.p47_group1_tones[k] : record.p47_group2_tones[k - 4];
    build_p47_entry(value, all.subspan(image_map::p47_tones.offset + p47_entry::SIZE * k, p47_entry::SIZE),
                    all.subspan(image_map::p47_errors.offset + k, 1));
  }
}

void build_dtmf_region(const PersonalityRecord& record, RadioImage& image) {
  const std::span<std::uint8_t> region =
      std::span<std::uint8_t>(image.bytes).subspan(image_map::dtmf.offset, image_map::dtmf.size);
  std::copy(std::begin(dtmf::TONE_VALUES), std::end(dtmf::TONE_VALUES), region.begin() + dtmf::tones.offset);
  // Division drops the remainder: 80 ms becomes 2 units of 27 ms.
  dtmf::digit_time.put(region, record.dtmf_digit_ms / DTMF_TONE_UNIT_MS);
  dtmf::star_hash_time.put(region, record.dtmf_star_hash_ms / DTMF_TONE_UNIT_MS);
  dtmf::pause_time.put(region, record.dtmf_pause_ms / DTMF_PAUSE_UNIT_MS);
}

// Bits 8 to 10 of the identity go into byte 0, the low eight into byte 1 and bits 11 to 13 into
// the top of byte 2. Identity 1000 (0x3E8) starts 0x73, 0xE8.
std::array<std::uint8_t, 4> star_word(std::uint16_t id, int s) {
  std::array<std::uint8_t, 4> b{};
  b[0] = static_cast<std::uint8_t>(0x70u | ((id >> 8) & 7u));
  b[1] = static_cast<std::uint8_t>(id & 0xFFu);
  b[2] = static_cast<std::uint8_t>((((id >> 11) & 7u) << 5) | (s & 1));
  b[3] = s == 1 ? 0xC0 : 0x40;
  // The check comes last because it covers everything set above.
  b[3] = static_cast<std::uint8_t>(b[3] | star_check(b));
  return b;
}

void build_star_region(const PersonalityRecord& record, RadioImage& image) {
  const std::span<std::uint8_t> region =
      std::span<std::uint8_t>(image.bytes).subspan(image_map::star.offset, image_map::star.size);
  star::emergency_delay.put(region, record.emergency_start_delay_ms / EMERGENCY_DELAY_UNIT_MS);
  for (int s = 0; s < 2; ++s) {
    std::array<std::uint8_t, 4> w = star_word(record.star_id, s);
    const std::size_t shift = star::WORD_STRIDE * static_cast<std::size_t>(s);
    const std::span<std::uint8_t> word = region.subspan(star::word0.offset + shift, 4);
    // The plain word is stored before w is altered. The copy repeats bytes 2 and 3 unchanged,
    // check included.
    std::copy(w.begin(), w.end(), word.begin());
    // The check copy: bytes 0 and 1 inverted in their defined bits.
    w[0] = static_cast<std::uint8_t>(w[0] ^ 0x1Fu);
    w[1] = static_cast<std::uint8_t>(w[1] ^ 0xFFu);
    const std::span<std::uint8_t> check = region.subspan(star::check0.offset + shift, 4);
    std::copy(w.begin(), w.end(), check.begin());
  }
}

void build_dial_strings(const PersonalityRecord& record, RadioImage& image) {
  const Region r = image_map::dial_strings;
  for (std::size_t i = r.offset; i < r.end(); ++i) image[i] = ' ';
  constexpr std::size_t SLOT = dial::SLOT_SIZE;
  static_assert(SLOT == DIAL_STRING_SIZE, "a dialling string fills one slot");
  for (std::size_t k = 0; k < r.size / SLOT; ++k) {
    const std::string_view text = field_text(record.phone_numbers[k]);
    std::size_t stored = 0;
    // Right-justified from the slot's last byte; a text with more characters than the
    // slot holds (refused before building) keeps its last sixteen rather than running into
    // the slot before it.
    for (std::size_t i = text.size(); i-- > 0 && stored < SLOT;) {
      const char c = text[i];
      if (c == ' ') continue;
      // `stored` counts only characters written, so skipped blanks leave no gap: "12 #4" ends the
      // slot as "12=4".
      image[r.offset + SLOT * k + SLOT - 1 - stored] =
          static_cast<std::uint8_t>(c == '#' ? '=' : c);
      ++stored;
    }
  }
}
