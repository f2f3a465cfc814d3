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

TEST(VisibleFileName, ControlCharactersBecomeQuestionMarksAndLettersStay) {
  struct Case {
    const char* name;
    const char* shown;
  } cases[] = {
      {"fleet/unit12.per", "fleet/unit12.per"},
      {"a\nb.per", "a?b.per"},                        // a newline would split a line
      {"\x1b[2Jx.per", "?[2Jx.per"},                  // an escape sequence
      {"del\x7f.per", "del?.per"},
      {"M\xc3\xbcller \xe2\x82\xac.per", "M\xc3\xbcller \xe2\x82\xac.per"},  // UTF-8 letters
      {"\xc4\x80.per", "\xc4\x80.per"},                // U+0100: a continuation byte of 80h stays
      {"csi\xc2\x9b" "2J", "csi?2J"},                     // U+009B, the C1 CSI, in UTF-8
      {"raw\x9b" "2J", "raw?2J"},                         // the one-byte CSI
      {"latin1 \xe9t\xe9", "latin1 \xe9t\xe9"},         // not UTF-8, but no control either
  };
  for (const Case& c : cases) EXPECT_EQ(visible_file_name(c.name), c.shown) << c.name;
}
