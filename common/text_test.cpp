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

// A result cut to a column or wrapped onto lines ends at a word, never inside one, and says
// when something was left out.
TEST(WrapWords, BreaksAndShortensAtWordEnds) {
  const std::string result = "partly written: 37 of 64 blocks; Writing failed: the radio may hold a partial image.";
  const struct {
    std::size_t width;
    const char* fitted;
  } cuts[] = {
      {200, "partly written: 37 of 64 blocks; Writing failed: the radio may hold a partial image."},
      {36, "partly written: 37 of 64 blocks..."},
      {26, "partly written: 37 of..."},
      {18, "partly written..."},
      {9, "partly..."},
      {5, "pa..."},  // no word fits: cut inside the first
      {2, ".."},
  };
  for (const auto& c : cuts) {
    EXPECT_EQ(fit_words(result, c.width), c.fitted) << c.width;
    EXPECT_LE(fit_words(result, c.width).size(), c.width);
  }
  EXPECT_EQ(fit_words("", 10), "");

  EXPECT_EQ(wrap_words(result, 36),
            (std::vector<std::string>{"partly written: 37 of 64 blocks;", "Writing failed: the radio may hold a",
                                      "partial image."}));
  EXPECT_EQ(wrap_words(result, 36, 2),
            (std::vector<std::string>{"partly written: 37 of 64 blocks;", "Writing failed: the radio may..."}));
  EXPECT_EQ(wrap_words("/dev/serial/by-id/usb-FTDI-port0 done", 10),
            (std::vector<std::string>{"/dev/seria", "l/by-id/us", "b-FTDI-por", "t0 done"}));
  EXPECT_TRUE(wrap_words("   ", 10).empty());
}

// A message that begins with a path keeps its end, which says what became of the file.
TEST(KeepEnd, ALongTextKeepsItsEndFromAWholeCharacter) {
  const struct {
    const char* text;
    std::size_t width;
    const char* kept;
  } cases[] = {
      {"C:\\shop\\a.per not written", 30, "C:\\shop\\a.per not written"},
      {"C:\\shop\\a.per not written", 15, "... not written"},
      {"/tmp/\xc3\xa9t\xc3\xa9.per saved", 12, "...per saved"},
      {"/tmp/\xc3\xa9t\xc3\xa9.per saved", 14, "....per saved"},  // not half of the letter before
      {"/tmp/\xc3\xa9t\xc3\xa9.per saved", 15, "...\xc3\xa9.per saved"},
      {"abcdef", 2, ".."},
  };
  for (const auto& c : cases) EXPECT_EQ(keep_end(c.text, c.width), c.kept) << c.width;
}
