// The terminal back end's plain parts: the ASCII stand-ins for glyphs and the message for a
// terminal smaller than the screen.
#include "screen/backend/terminal.h"

#include <gtest/gtest.h>

namespace {

TEST(TerminalAscii, ProgressCellsStayApartWithoutUtf8) {
  // progradio's bar: filled cells DBh, empty ones B0h
  EXPECT_NE(terminal_ascii_glyph(0xDB), terminal_ascii_glyph(0xB0));
  EXPECT_EQ(terminal_ascii_glyph(0xDB), L'#');
  EXPECT_EQ(terminal_ascii_glyph(0xB0), L'.');
  EXPECT_EQ(terminal_ascii_glyph(0xC4), L'-');
  EXPECT_EQ(terminal_ascii_glyph(0xBA), L'|');
  EXPECT_EQ(terminal_ascii_glyph(0xC9), L'+');
  EXPECT_EQ(terminal_ascii_glyph('A'), L'A');
}

TEST(TerminalTooSmall, TheMessageFitsTheTerminal) {
  struct Case {
    int cols, rows;
    const char* must_show;  // a part of the message that must be there
  };
  for (const Case c : {Case{79, 24, "this one is 79 x 24."}, Case{60, 20, "this one is 60 x 20."},
                       Case{30, 10, "30 x 10."}, Case{20, 5, "Needs 80 x 25"},
                       Case{12, 2, "Needs 80 x"}, Case{5, 1, "80x25"}, Case{3, 1, "80x"}}) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    const auto lines = terminal_too_small_lines(c.cols, c.rows);
    ASSERT_FALSE(lines.empty());
    EXPECT_LE(lines.size(), static_cast<std::size_t>(c.rows));
    std::string all;
    for (const std::string& l : lines) {
      EXPECT_LE(l.size(), static_cast<std::size_t>(c.cols)) << l;
      all += l + " ";
    }
    EXPECT_NE(all.find(c.must_show), std::string::npos) << all;
  }
  // Wide enough: the whole message on two lines.
  EXPECT_EQ(terminal_too_small_lines(79, 24),
            (std::vector<std::string>{"This screen needs a terminal of at least 80 x 25; this one is 79 x 24.",
                                      "Please enlarge the window."}));
  EXPECT_TRUE(terminal_too_small_lines(0, 0).empty());
}

}  // namespace
