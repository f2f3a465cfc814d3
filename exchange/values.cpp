/*
 * Checks field values and converts them between text, numbers and the codes stored in a channel
 * slot. The parsers return nullopt for input they cannot take whole; the checks return a message,
 * empty when they find nothing to object to. Frequencies become step counts from the base that
 * band_info gives for the band, and tones are tested against the radio's divider. set_side_tone
 * does no checking and writes straight into the slot.
 */
#include "exchange/values.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "common/text.h"
#include "image/tone_encoder.h"
#include "exchange/import.h"

// from_chars takes a leading minus but no plus sign or blank. It stops at the first character it
// cannot use, so ptr must reach the end: "12a" is refused. A number too big for long long fails
// through ec.
std::optional<long long> whole_number(std::string_view text) {
  long long v = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return v;
}

std::optional<double> decimal_number(std::string_view text) {
  double v = 0.0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, v);
  // from_chars also reads "inf" and "nan", hence the isfinite test.
  if (ec != std::errc() || ptr != end || text.empty() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<long long> tenths_of(double value) {
  const double t = value * 10.0;
  const double whole = std::round(t);
  // The tolerance absorbs binary rounding: 67.1 gives 671, while 67.05 lies half a tenth off and
  // is refused. The size limit keeps the cast in range.
  if (std::fabs(t - whole) > 1e-6 || std::fabs(whole) > 1e15) return std::nullopt;
  return static_cast<long long>(whole);
}

// Checks the shape alone: three runs of one to three digits joined by single dashes. 3-7-91
// passes; 3-7, 3--7 and 3-7-91- do not.
bool is_programmed_date(std::string_view text) {
  int numbers = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == start || i - start > 3) return false;
    ++numbers;
    if (i == text.size()) break;
    if (text[i] != '-' || numbers == 3) return false;
    ++i;
    if (i == text.size()) return false;
  }
  return numbers == 3;
}

// Expects text that is_programmed_date accepts: the loop's ++i steps over the dash without looking
// at it.
std::string programmed_date_problem(std::string_view text) {
  long numbers[3] = {};
  std::size_t n = 0;
  for (std::size_t i = 0; i < text.size() && n < 3; ++i) {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') numbers[n] = numbers[n] * 10 + (text[i++] - '0');
    if (i - start > 1 && text[start] == '0') return "a number with a leading zero (write 3-7-91)";
    ++n;
  }
  // Years count from 1900: 2-29-92 passes because 1992 is a leap year, 2-29-0 fails because 1900
  // is not, and 100 means 2000.
  const long month = numbers[0], day = numbers[1], year = 1900 + numbers[2];
  if (month < 1 || month > 12) return text_printf("month %ld is not 1 to 12", month);
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const long days = DAYS[month - 1] + (month == 2 && leap ? 1 : 0);
  if (day < 1 || day > days) return text_printf("day %ld is not 1 to %ld in month %ld of %ld", day, days, month, year);
  return {};
}

std::string control_character_problem(std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
      return text_printf("holds the control character %02Xh; only characters that print can be kept", unsigned{u});
    }
  }
  return {};
}

std::string name_problem(std::string_view name) {
  if (name.size() > NAME_MAX_CHARS)
    return text_printf("\"%.*s\" is longer than %zu characters", static_cast<int>(name.size()),
                       name.data(), NAME_MAX_CHARS);
  for (const char c : name) {
    if (!in_radio_charset(c)) {
      const auto u = static_cast<unsigned char>(c);
      const std::string shown = u >= 0x20 && u < 0x7F ? text_printf("'%c'", c) : text_printf("%02Xh", unsigned{u});
      return text_printf("\"%.*s\": the radio cannot show %s (A-Z, 0-9, blank and + - < = > * / ( ) @)",
                         static_cast<int>(name.size()), name.data(), shown.c_str());
    }
  }
  return {};
}

std::string band_letter(int band) {
  const BandInfo* b = band_info(band);
  return b ? std::string(1, b->letter) : std::string("?");
}

// True stands for the 6.25 kHz step and false for 5 kHz, or for the single step of the 800 band.
// nullopt means the band has no such step, so it must not be read as false.
std::optional<bool> step_bit_for(double khz, int band) {
  if (band == BAND_800) {
    if (std::fabs(khz - STEP_800_MHZ * 1000.0) < 1e-6) return false;
    return std::nullopt;
  }
  if (std::fabs(khz - STEP_5K_MHZ * 1000.0) < 1e-6) return false;
  if (std::fabs(khz - STEP_6K25_MHZ * 1000.0) < 1e-6) return true;
  return std::nullopt;
}

std::optional<BandRange> band_range(int band) {
  const BandInfo* info = band_info(band);
  if (info == nullptr) return std::nullopt;
  BandRange r{};
  // The limits are read out of text such as "150 - 174". If its form changed, the band would have
  // no limits and out_of_band would report nothing.
  if (std::sscanf(info->range, "%lf - %lf", &r.low_mhz, &r.high_mhz) != 2) return std::nullopt;
  return r;
}

namespace {
// "150 - 174" as "150 to 174".
std::string replaced_dash(std::string_view range) {
  std::string out(range);
  if (const auto at = out.find(" - "); at != std::string::npos) out.replace(at, 3, " to ");
  return out;
}
std::string band_with_range(int band) {
  const BandInfo* info = band_info(band);
  return text_printf("band %s (%s MHz)", band_letter(band).c_str(),
                     info ? replaced_dash(info->range).c_str() : "");
}
}  // namespace

std::string out_of_band(double mhz, int band) {
  const std::optional<BandRange> range = band_range(band);
  if (!range || (mhz >= range->low_mhz && mhz <= range->high_mhz)) return {};
  return text_printf("%.5f MHz is outside %s", mhz, band_with_range(band).c_str());
}

// Codes count steps from the band's base, starting at 1, which leaves 0 to mean that there is no
// code. With a base of 150 MHz and a step of 0.005 MHz, 150.025 is 5 steps up and gets code 6.
int frequency_code_on_step(double mhz, int band, double step_mhz) {
  const BandInfo* info = band_info(band);
  if (info == nullptr) return 0;
  const double steps = (mhz - info->base_mhz) / step_mhz;
  const double whole = std::round(steps);
  if (std::fabs(steps - whole) > 1e-4) return 0;
  const double code = whole + 1.0;
  if (code < 1.0 || code > MAX_FREQUENCY_CODE) return 0;
  return static_cast<int>(code);
}

// A frequency of 0 returns the default result with no problem. The range is looked at just to word
// a failure; out_of_band is the check for the range itself.
FrequencyOnStep frequency_on_step(double mhz, int band, std::optional<bool> step_6k25) {
  FrequencyOnStep out;
  if (mhz == 0.0) return out;
  const BandInfo* info = band_info(band);
  if (info == nullptr) {
    out.problem = "has no step: the band code is not a known band";
    return out;
  }
  const std::string letter = band_letter(band);
  auto outside = [&](const char* steps) {
    const std::optional<BandRange> range = band_range(band);
    if (range && (mhz < range->low_mhz || mhz > range->high_mhz)) return "is outside " + band_with_range(band);
    return text_printf("is not on the %s kHz step of band %s", steps, letter.c_str());
  };
  if (band == BAND_800) {
    out.code = frequency_code_on_step(mhz, band, STEP_800_MHZ);
    out.step_6k25 = step_6k25.value_or(false);
    if (out.code == 0) out.problem = outside("12.5");
    return out;
  }
  if (step_6k25.has_value()) {
    out.step_6k25 = *step_6k25;
    out.code = frequency_code_on_step(mhz, band, channel_step_mhz(band, *step_6k25));
    if (out.code == 0) out.problem = outside(*step_6k25 ? "6.25" : "5");
    return out;
  }
  // With no step given, 5 kHz is tried first, so a frequency on both grids, such as 25 kHz above
  // the base, gets the 5 kHz step.
  out.code = frequency_code_on_step(mhz, band, STEP_5K_MHZ);
  if (out.code == 0) {
    out.code = frequency_code_on_step(mhz, band, STEP_6K25_MHZ);
    out.step_6k25 = out.code != 0;
  }
  if (out.code == 0) out.problem = outside("5 or 6.25");
  return out;
}

// Takes tenths of a hertz, so 67.0 Hz is 670. Zero is turned away before tone_divider is called.
std::string tone_problem(unsigned tenths, Layout layout) {
  if (tenths == 0) return "Hz: a tone frequency of 0 Hz cannot be made";
  if (tenths > TONE_VALUE_MASK) return text_printf("Hz is above %.1f Hz", TONE_VALUE_MASK / 10.0);
  const ToneDivider d = tone_divider(tenths / 10.0, layout);
  if (d.m > TONE_DIVIDER_MAX) return "Hz is too low for the radio's tone divider";
  if (d.error > TONE_ERROR_MAX)
    return text_printf("Hz cannot be made closer than %.1f Hz (at most %.1f)", static_cast<double>(d.error) / 10.0,
                       static_cast<double>(TONE_ERROR_MAX) / 10.0);
  return {};
}

// The type's two bits and the tone value share their words with other bits, which the masks
// preserve. type itself is not masked and has to fit two bits; value loses whatever lies above
// TONE_VALUE_MASK.
void set_side_tone(ChannelSlot& s, bool tx, ToneType type, unsigned value) {
  const int shift = tx ? SLOT_TX_TONE_TYPE_SHIFT : SLOT_RX_TONE_TYPE_SHIFT;
  s.slot_flags = static_cast<std::uint8_t>((s.slot_flags & ~(3u << shift)) |
                                           (static_cast<unsigned>(type) << shift));
  std::uint16_t& word = tx ? s.tx_tone : s.rx_tone;
  word = static_cast<std::uint16_t>((word & ~unsigned{TONE_VALUE_MASK}) | (value & TONE_VALUE_MASK));
}
