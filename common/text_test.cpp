#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextPrintf, FormatsTextOfAnyLength) {
  EXPECT_EQ(text_printf("%s %4d of %d %s", "[]", 7, 64, "blocks"), "[]    7 of 64 blocks");
  EXPECT_EQ(text_printf("%s", ""), "");
  const std::string long_text(1000, 'x');
  EXPECT_EQ(text_printf("<%s>", long_text.c_str()), "<" + long_text + ">");
}

TEST(NameForLine, QuotesOnlyNamesThatWouldBreakTheLine) {
  const struct {
    const char* name;
    const char* shown;
  } cases[] = {
      {"radio.per", "radio.per"},
      {"my radio's (2).per", "my radio's (2).per"},
      {"two\nlines.per", "$'two\\nlines.per'"},
      {"tab\there", "$'tab\\there'"},
      {"it's\n", "$'it\\'s\\n'"},
      {"back\\slash\x1b[2J", "$'back\\\\slash\\x1B[2J'"},
  };
  for (const auto& c : cases) EXPECT_EQ(name_for_line(c.name), c.shown) << c.name;
}
