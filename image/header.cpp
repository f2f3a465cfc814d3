#include "image/header.h"

#include <cstdio>

#include "common/text.h"

namespace {

// Two decimal digits as the date bytes hold them: the tens in the low nibble, the units in
// the high one; -1 when a nibble is not a digit.
int nibble_digits(std::uint8_t byte) {
  const unsigned tens = byte & 0x0Fu, units = byte >> 4;
  if (tens > 9 || units > 9) return -1;
  return static_cast<int>(tens * 10 + units);
}

// The radio keeps the last two digits of the year: 80 to 99 are 1980 to 1999 (the radios
// were first programmed then), 00 to 79 are 2000 to 2079.
constexpr int DATE_PIVOT = 80;

}  // namespace

bool image_mark_ok(const RadioImage& image) {
  return hdr::image_mark.get(image.bytes) == hdr::image_mark.fixed;
}

bool layout_mark_ok(const RadioImage& image, Layout layout) {
  const MapField& a3 = layout == Layout::standard ? std_hdr::fixed_a3 : ss_hdr::fixed_a3;
  const MapField& b92 = layout == Layout::standard ? std_hdr::fixed_92 : ss_hdr::fixed_92;
  return a3.get(image.bytes) == a3.fixed && b92.get(image.bytes) == b92.fixed;
}

std::optional<std::string> ProgrammingDate::iso() const {
  const int m = nibble_digits(month), d = nibble_digits(day), y = nibble_digits(year);
  if (m < 1 || m > 12 || d < 1 || d > 31 || y < 0) return std::nullopt;
  return text_printf("%04d-%02d-%02d", y >= DATE_PIVOT ? 1900 + y : 2000 + y, m, d);
}

ProgrammingDate programming_date(const RadioImage& image) {
  return {static_cast<std::uint8_t>(hdr::date_month.get(image.bytes)),
          static_cast<std::uint8_t>(hdr::date_day.get(image.bytes)),
          static_cast<std::uint8_t>(hdr::date_year.get(image.bytes))};
}

void write_date_digits(RadioImage& image, const std::tm& when) {
  // Two digits each; the year counted from 1900 keeps its last two digits, so 2024 is 24
  // as the radio's two-digit display shows it.
  const long month = static_cast<long>(when.tm_mon) + 1;
  const long day = when.tm_mday;
  const long year = ((static_cast<long>(when.tm_year) % 100) + 100) % 100;
  char text[64];
  std::snprintf(text, sizeof text, "%2ld%2ld%2ld", month, day, year);
  const MapField* digits[3] = {&hdr::date_month, &hdr::date_day, &hdr::date_year};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto lo = static_cast<unsigned>(text[2 * i]) & 0x0Fu;
    const auto hi = static_cast<unsigned>(text[2 * i + 1]) & 0x0Fu;
    digits[i]->put(image.bytes, lo | (hi << 4));
  }
}
