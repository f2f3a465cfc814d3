/*
 * Checks a few fixed codes against their glyphs, then sends the codes from 20h to FFh to Unicode
 * and back to prove that the two conversions agree.
 */
#include "screen/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(Cp437, GlyphsTheProgramsDrawWith) {
  const struct {
    std::uint8_t ch;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '},     {0x07, U'\u2022'}, {0x1E, U'\u25B2'}, {0x1F, U'\u25BC'},
      {0x41, U'A'},     {0x7F, U'\u2302'}, {0xB3, U'\u2502'}, {0xBA, U'\u2551'},
      {0xC4, U'\u2500'}, {0xCD, U'\u2550'}, {0xC9, U'\u2554'}, {0xBC, U'\u255D'},
      {0xDA, U'\u250C'}, {0xD9, U'\u2518'}, {0xDB, U'\u2588'}, {0xE1, U'\u00DF'},
  };
  for (const auto& c : cases) EXPECT_EQ(cp437_to_unicode(c.ch), c.glyph) << int(c.ch);
  // Even 07h comes out as its bullet glyph, not as a control byte.
  EXPECT_EQ(cp437_to_utf8("\xC9\xCD\x07"), "\u2554\u2550\u2022");
}

TEST(Cp437, TypedCharactersFindTheirCodeAgain) {
  // Two codes with one glyph could not both be found again, so a repeat fails here.
  std::set<char32_t> seen;
  for (int ch = 0x20; ch < 0x100; ++ch) {
    if (ch == 0x7F) continue;  // DEL is a key, not a typed glyph
    const char32_t u = cp437_to_unicode(static_cast<std::uint8_t>(ch));
    EXPECT_TRUE(seen.insert(u).second) << "glyph of " << ch << " used twice";
    EXPECT_EQ(unicode_to_cp437(u), ch) << ch;
  }
  EXPECT_EQ(unicode_to_cp437(U'\u20AC'), -1);  // no euro sign in the PC set
}

}  // namespace
