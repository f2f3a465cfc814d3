// The header's marks and its date of programming, read and written in one place: the image
// mark of bytes 0-2, the fixed bytes A3h 92h that mark each layout's header, and the date
// digits of bytes 8-10.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

#include "image/layout.h"

// Bytes 0-2 hold the image mark 47h 32h 20h.
bool image_mark_ok(const RadioImage& image);
// The fixed bytes A3h 92h stand where the layout's header has them (bytes 16-17 of the
// Standard layout, 17-18 of the Scan/System one).
bool layout_mark_ok(const RadioImage& image, Layout layout);

// The date of programming as bytes 8-10 hold it: month, day and the year's last two digits,
// two decimal digits a byte, the tens in the low nibble.
struct ProgrammingDate {
  std::uint8_t month = 0, day = 0, year = 0;  // the bytes as stored
  // All zero: never stamped.
  bool blank() const { return month == 0 && day == 0 && year == 0; }
  // YYYY-MM-DD (80 to 99 are 1980 to 1999, 00 to 79 are 2000 to 2079); nullopt when the
  // bytes are no date.
  std::optional<std::string> iso() const;
};
ProgrammingDate programming_date(const RadioImage& image);

// Writes the date of `when` (local time) into bytes 8-10.
void write_date_digits(RadioImage& image, const std::tm& when);
