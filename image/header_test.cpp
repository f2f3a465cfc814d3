#include "image/header.h"

#include <gtest/gtest.h>

// The date written at programming reads back as the day it was, across the century the
// two year digits fold.
TEST(HeaderDate, WrittenDatesReadBack) {
  const struct {
    int year, month, day;
    const char* iso;
  } cases[] = {
      {1991, 7, 3, "1991-07-03"},
      {1980, 1, 1, "1980-01-01"},
      {2024, 12, 31, "2024-12-31"},
      {2079, 6, 30, "2079-06-30"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.iso);
    RadioImage image;
    std::tm when{};
    when.tm_year = c.year - 1900;
    when.tm_mon = c.month - 1;
    when.tm_mday = c.day;
    write_date_digits(image, when);
    const ProgrammingDate date = programming_date(image);
    EXPECT_FALSE(date.blank());
    EXPECT_EQ(date.iso(), std::optional<std::string>(c.iso));
  }
  EXPECT_TRUE(programming_date(RadioImage{}).blank());
  RadioImage month13;
  month13[hdr::date_month.offset] = 0x31;  // 13
  month13[hdr::date_day.offset] = 0x10;
  EXPECT_EQ(programming_date(month13).iso(), std::nullopt);
}

// Each layout's header is marked where that layout has its fixed bytes, and only there.
TEST(HeaderMarks, ImageMarkAndLayoutMarks) {
  RadioImage image;
  EXPECT_FALSE(image_mark_ok(image));
  put_fixed_fields(header_fields(Layout::standard), image.bytes);
  EXPECT_TRUE(image_mark_ok(image));
  EXPECT_TRUE(layout_mark_ok(image, Layout::standard));
  EXPECT_FALSE(layout_mark_ok(image, Layout::scan_system));
  RadioImage scan;
  put_fixed_fields(header_fields(Layout::scan_system), scan.bytes);
  EXPECT_TRUE(image_mark_ok(scan));
  EXPECT_TRUE(layout_mark_ok(scan, Layout::scan_system));
  EXPECT_FALSE(layout_mark_ok(scan, Layout::standard));
}
