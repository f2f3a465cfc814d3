#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextPrintf, FormatsTextOfAnyLength) {
  EXPECT_EQ(text_printf("%s %4d of %d %s", "[]", 7, 64, "blocks"), "[]    7 of 64 blocks");
  EXPECT_EQ(text_printf("%s", ""), "");
  const std::string long_text(1000, 'x');
  EXPECT_EQ(text_printf("<%s>", long_text.c_str()), "<" + long_text + ">");
}
