/*
 * Checks the window layer by writing through its functions and reading the cells, attributes and
 * cursor back, with the headless screen standing in for a display. Windows are composed into
 * screen_image by win_overlay and reach the display through win_refresh, which the tests observe
 * separately. The fixture starts a default screen for each of its tests, while the monochrome and
 * start-up tests build their own with a chosen mode, page or text. The last test starts without
 * any headless screen and expects the start to fail.
 */
#include "screen/window.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/backend/headless.h"

namespace {

// Reads characters without attributes. Bytes above 0x7F survive the cast, so box pieces can be
// compared with literals such as "\xC9".
std::string window_row(const Window* w, int r) {
  std::string s;
  for (int c = 0; c < w->cols; ++c) s += static_cast<char>(w->ch_at(r, c));
  return s;
}

class WindowTest : public ::testing::Test {
 protected:
  // GoogleTest builds a new fixture object for each test, so globals such as screen_image start
  // afresh. The member also outlives the WindowPtr locals of the test body.
  HeadlessScreen screen;
};

TEST_F(WindowTest, ZeroSizeMeansRestOfScreen) {
  ASSERT_TRUE(screen.started());
  WindowPtr full(win_new(0, 0, 0, 0));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->rows, 25);
  EXPECT_EQ(full->cols, 80);
  // Zero takes what is left from the position: 25 - 20 = 5 rows and 80 - 70 = 10 columns.
  WindowPtr lower(win_new(0, 0, 20, 70));
  ASSERT_TRUE(lower);
  EXPECT_EQ(lower->rows, 5);
  EXPECT_EQ(lower->cols, 10);
  EXPECT_EQ(lower->cur_row, 0);
  EXPECT_EQ(lower->attr, 0x07);
  EXPECT_EQ(lower->bg_attr, 0x07);
  EXPECT_EQ(window_row(lower.get(), 4), std::string(10, ' '));

  // The arguments are top, bottom, left and right, with both ends included: 21 - 5 + 1 = 17 rows
  // and 60 - 20 + 1 = 41 columns.
  WindowPtr rect(win_new_rect(5, 21, 20, 60));
  ASSERT_TRUE(rect);
  EXPECT_EQ(rect->top, 5);
  EXPECT_EQ(rect->left, 20);
  EXPECT_EQ(rect->rows, 17);
  EXPECT_EQ(rect->cols, 41);
  // Bottom 4 above top 5 makes a height of 0. It must be refused here and not passed on as
  // win_new's "rest of the screen".
  EXPECT_EQ(win_new_rect(5, 4, 0, 10), nullptr);
  EXPECT_EQ(win_new(0, 0, 25, 0), nullptr);  // nothing left below the last row
}

TEST_F(WindowTest, MovesOutsideAreRefusedAndKeepTheCursor) {
  WindowPtr w(win_new(4, 10, 3, 3));
  // Positions count from the window's own corner, not the screen's, so rows 0 to 3 and columns 0
  // to 9 are valid wherever the window lies.
  ASSERT_EQ(win_move(w.get(), 2, 5), 1);
  const struct {
    int row, col;
  } refused[] = {{4, 0}, {0, 10}, {-1, 0}, {0, -1}, {4, 10}, {100, -100}};
  for (const auto& m : refused) {
    EXPECT_EQ(win_move(w.get(), m.row, m.col), 0) << m.row << "," << m.col;
    EXPECT_EQ(w->cur_row, 2);
    EXPECT_EQ(w->cur_col, 5);
  }
  // The last cell is still inside, which pins the limit from the other side.
  EXPECT_EQ(win_move(w.get(), 3, 9), 1);
}

TEST_F(WindowTest, TextWrapsAndOverwritesTheLastRow) {
  WindowPtr w(win_new(2, 4, 0, 0));
  win_puts(w.get(), "abcd");
  EXPECT_EQ(w->cur_row, 1);  // the last column wrapped to the next row
  EXPECT_EQ(w->cur_col, 0);
  // "efgh" fills the last row. With no row below, the cursor returns to column 0 of the same row,
  // so "ij" replaces "ef". Nothing scrolls, and row 0 keeps its text.
  win_puts(w.get(), "efghij");  // past the last cell: stays on the last row
  EXPECT_EQ(window_row(w.get(), 0), "abcd");
  EXPECT_EQ(window_row(w.get(), 1), "ijgh");  // overwritten from column 0
  EXPECT_EQ(w->cur_row, 1);
  EXPECT_EQ(w->cur_col, 2);
}

TEST_F(WindowTest, CarriageReturnBackspaceAndClearEol) {
  WindowPtr w(win_new(2, 6, 0, 0));
  // Makes erased cells, which take bg_attr, distinguishable from written ones, which take attr
  // 0x07.
  w->bg_attr = 0x30;
  win_puts(w.get(), "\bab\bc");  // backspace at column 0 does nothing
  EXPECT_EQ(window_row(w.get(), 0), "ac    ");
  EXPECT_EQ(w->attr_at(0, 1), 0x07);
  win_puts(w.get(), "\b");
  EXPECT_EQ(w->attr_at(0, 1), 0x30);  // erased to a blank in bg_attr
  // Writing resumes in column 1 after the backspace. The carriage return goes back to column 0
  // without erasing, so only the "a" there is replaced.
  win_puts(w.get(), "xyz\rQ");
  EXPECT_EQ(window_row(w.get(), 0), "Qxyz  ");
  // Erases from the cursor in column 1 to the row's end and leaves the cursor at column 6. That is
  // one past the last cell, a position the next write has to resolve by moving to a new row.
  win_clear_eol(w.get());
  EXPECT_EQ(window_row(w.get(), 0), "Q     ");
  EXPECT_EQ(w->cur_col, 6);
  // A character written after the erase goes to the next row, never past the row's end.
  win_putc(w.get(), 'Z');
  EXPECT_EQ(w->cur_row, 1);
  EXPECT_EQ(window_row(w.get(), 1), "Z     ");
}

TEST_F(WindowTest, TabStopsAndTheirNewlines) {
  const struct {
    int cols, from_col, status, row, col;
  } cases[] = {
      {10, 0, 1, 0, 8},  // to the next stop
      {10, 3, 1, 0, 8},
      {10, 8, 1, 1, 0},  // newline, nothing written
      {10, 9, 1, 1, 7},  // newline, then 7 blanks
      {5, 2, 0, 1, 0},   // the distance does not fit a row at all
  };
  for (const auto& t : cases) {
    WindowPtr w(win_new(3, t.cols, 0, 0));
    // Marks the next row so that the cells a tab blanks can be told from those it leaves alone.
    for (int c = 0; c < t.cols; ++c) w->ch_at(1, c) = 'x';
    w->bg_attr = 0x10;
    win_move(w.get(), 0, t.from_col);
    // Stops lie at multiples of 8. From column 9 the next one is 16, 7 away and past the 10
    // columns, so the 7 blanks go on the next row. From column 2 of 5 the stop is 6 away, more
    // than a whole row: the status is 0, yet the cursor has moved to the next row.
    EXPECT_EQ(win_putc(w.get(), '\t'), t.status) << t.cols << "/" << t.from_col;
    EXPECT_EQ(w->cur_row, t.row) << t.cols << "/" << t.from_col;
    EXPECT_EQ(w->cur_col, t.col) << t.cols << "/" << t.from_col;
    // Holds just for the case from column 9: 7 blanks in bg_attr, then 3 cells still "x".
    if (t.row == 1 && t.col > 0) {
      EXPECT_EQ(window_row(w.get(), 1), std::string(static_cast<std::size_t>(t.col), ' ') +
                                            std::string(static_cast<std::size_t>(t.cols - t.col), 'x'));
      EXPECT_EQ(w->attr_at(1, 0), 0x10);
    }
  }
  WindowPtr w(win_new(1, 4, 0, 0));
  EXPECT_EQ(win_puts(w.get(), "a\tb\tc"), 0);  // the first refused tab ends the text
}

TEST_F(WindowTest, OverlayCopiesOnlyTheIntersection) {
  // Covers screen rows 10 to 14 and columns 10 to 19. The first source, at the top left corner,
  // shares no cell with it.
  WindowPtr dst(win_new(5, 10, 10, 10));
  WindowPtr far(win_new(2, 2, 0, 0));
  win_puts(far.get(), "zzzz");
  win_overlay(far.get(), dst.get());
  for (int r = 0; r < 5; ++r) EXPECT_EQ(window_row(dst.get(), r), std::string(10, ' '));

  WindowPtr src(win_new(3, 4, 8, 18));  // screen rows 8-10, columns 18-21
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) {
      // Gives each cell its own letter, so a copy shifted by a row or column would show. Row 2
      // holds "ijkl".
      src->ch_at(r, c) = static_cast<std::uint8_t>('a' + r * 4 + c);
      src->attr_at(r, c) = 0x4F;
    }
  // The source's row 2 is screen row 10, the target's row 0. Screen columns 18 and 19 are the
  // target's columns 8 and 9, so "ij" arrives there and "kl" falls outside.
  EXPECT_EQ(win_overlay(src.get(), dst.get()), 1);
  EXPECT_EQ(window_row(dst.get(), 0), "        ij");  // only screen row 10, columns 18-19
  EXPECT_EQ(dst->attr_at(0, 8), 0x4F);
  EXPECT_EQ(dst->attr_at(0, 7), 0x07);
  EXPECT_EQ(window_row(dst.get(), 1), std::string(10, ' '));
}

TEST_F(WindowTest, PrintAtAndBoxLeaveAttributeZero) {
  WindowPtr w(win_new(5, 20, 0, 0));
  EXPECT_EQ(win_print_at(w.get(), 0x0E, 1, 2, "n=%d", 42), 1);
  EXPECT_EQ(window_row(w.get(), 1).substr(2, 4), "n=42");
  EXPECT_EQ(w->attr_at(1, 2), 0x0E);
  // The call does not put back the attribute the window had before. Code that writes afterwards
  // has to set one.
  EXPECT_EQ(w->attr, 0);
  win_putc(w.get(), '!');
  EXPECT_EQ(w->attr_at(1, 6), 0x00);  // black on black until an attribute is set

  // A non-zero attribute is set first, so that the 0 found after win_box must come from the box
  // itself.
  win_set_attr(w.get(), 0x0F);
  win_box(w.get(), 0x02, BOX_SINGLE, 0, 4, 0, 19);
  EXPECT_EQ(w->attr, 0);

  // A refused move prints at the current cursor.
  win_move(w.get(), 3, 3);
  win_print_at(w.get(), 0x07, 9, 9, "%s", "here");
  EXPECT_EQ(window_row(w.get(), 3).substr(3, 4), "here");
}

TEST_F(WindowTest, FormattedWritesAreBoundedAndLiteralWritesKeepPercent) {
  WindowPtr w(win_new(0, 0, 0, 0));
  const std::string long_text(1000, 'x');
  // Formatted text is cut at 399 characters: 4 * 80 + 79. The blank at column 79 of row 4 shows
  // that no further character was written.
  win_printf(w.get(), "%s", long_text.c_str());
  // 399 characters: four full rows and 79 of the fifth
  EXPECT_EQ(w->cur_row, 4);
  EXPECT_EQ(w->cur_col, 79);
  EXPECT_EQ(w->ch_at(4, 79), ' ');

  win_clear(w.get());
  // Printing at a position has a smaller limit than win_printf: 80 + 79 = 159 characters.
  win_print_at(w.get(), 0x07, 0, 0, "%s", long_text.c_str());
  EXPECT_EQ(w->cur_row, 1);
  EXPECT_EQ(w->cur_col, 79);  // 159 characters

  win_clear(w.get());
  // The text is data here, not a format. Going through a formatting call would make "%s" and "%d"
  // fetch arguments that do not exist.
  win_puts_at(w.get(), 0x0E, 2, 1, "100% %s %d");
  EXPECT_EQ(window_row(w.get(), 2).substr(1, 10), "100% %s %d");
  EXPECT_EQ(w->attr_at(2, 1), 0x0E);
  EXPECT_EQ(w->attr, 0);
  win_clear(w.get());
  // The literal form stops at the same 159 characters as win_print_at.
  win_puts_at(w.get(), 0x07, 0, 0, long_text.c_str());
  EXPECT_EQ(w->cur_col, 79);
  EXPECT_EQ(w->cur_row, 1);
}

TEST_F(WindowTest, BoxPiecesAndRightSide) {
  WindowPtr w(win_new(4, 6, 0, 0));
  // After the attribute and style come top, bottom, left and right. The expected bytes are the
  // line-drawing characters of code page 437.
  win_box(w.get(), 0x0B, BOX_DOUBLE, 0, 3, 0, 5);
  EXPECT_EQ(window_row(w.get(), 0), "\xC9\xCD\xCD\xCD\xCD\xBB");
  EXPECT_EQ(window_row(w.get(), 1), "\xBA    \xBA");
  EXPECT_EQ(window_row(w.get(), 3), "\xC8\xCD\xCD\xCD\xCD\xBC");
  EXPECT_EQ(w->attr_at(1, 5), 0x0B);

  WindowPtr s(win_new(3, 5, 0, 0));
  win_box(s.get(), 0x02, 7, 0, 2, 0, 4);  // any style but 1 is single
  EXPECT_EQ(window_row(s.get(), 0), "\xDA\xC4\xC4\xC4\xBF");
  EXPECT_EQ(window_row(s.get(), 1), "\xB3   \xB3");
  EXPECT_EQ(window_row(s.get(), 2), "\xC0\xC4\xC4\xC4\xD9");

  // Neither value may draw a right side. The window is 90 columns wide, so column 81 exists in it,
  // and the blank there comes from the box's own limit, not from the window's edge.
  for (int right : {0, 81}) {
    WindowPtr wide(win_new(4, 90, 0, 0));
    win_box(wide.get(), 0x02, BOX_SINGLE, 0, 3, 0, right);
    for (int r = 1; r <= 2; ++r) {
      EXPECT_EQ(wide->ch_at(r, 0), 0xB3);
      for (int c = 1; c < 90; ++c) ASSERT_EQ(wide->ch_at(r, c), ' ') << right << " " << c;
    }
  }
}

TEST_F(WindowTest, RefreshShowsTheCompositionAndPlacesTheCursor) {
  WindowPtr a(win_new(3, 10, 2, 5));
  // Lies on screen row 3, columns 8 to 11, inside the area of the first window.
  WindowPtr b(win_new(1, 4, 3, 8));
  win_puts(a.get(), "AAAAAAAAAA");
  win_puts(b.get(), "bb");
  win_overlay(a.get(), screen_image);  // composed but not yet shown
  EXPECT_EQ(screen.row(2).substr(5, 10), std::string(10, ' '));
  const int before = screen.refreshes();
  // Refreshing one window shows the whole composition, including the overlay made earlier. The
  // cursor lands at the window's corner plus its own position: row 3 + 0, column 8 + 2 = 10.
  win_refresh(b.get());
  EXPECT_EQ(screen.refreshes(), before + 1);
  EXPECT_EQ(screen.row(2).substr(5, 10), "AAAAAAAAAA");
  EXPECT_EQ(screen.row(3).substr(8, 4), "bb  ");
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(screen.cursor_col(), 10);
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_EQ(screen.snapshots().back(), screen.text());
}

TEST(WindowMonochrome, BackgroundsBecomeReverseVideo) {
  HeadlessOptions mono;
  mono.startup_mode = 7;
  HeadlessScreen screen(mono);
  ASSERT_EQ(video_mode, 7);
  WindowPtr w(win_new(3, 10, 0, 0));
  // The cases turn on attribute bits 4 to 6, the background colour. When they are not zero the
  // whole byte becomes 0x70, so 0xF0 loses its top bit. 0x8F has just the top bit above its
  // foreground and stays as given.
  const struct {
    std::uint8_t given, stored;
  } cases[] = {{0x4F, 0x70}, {0x0E, 0x0E}, {0x30, 0x70}, {0x07, 0x07}, {0x8F, 0x8F}, {0xF0, 0x70}};
  for (const auto& c : cases) EXPECT_EQ(win_set_attr(w.get(), c.given), c.stored) << int(c.given);
  win_print_at(w.get(), 0x4F, 0, 0, "x");
  EXPECT_EQ(w->attr_at(0, 0), 0x70);
}

TEST(ScreenStart, DisplayModesAndPages) {
  // Modes 4 to 6 are graphics modes and are replaced by text mode 3, at the cost of one mode set.
  // Text modes are kept, 40 columns included, and a page other than 0 is changed to 0 without a
  // mode set.
  const struct {
    int found_mode, page, mode_used, cols, sets;
  } cases[] = {
      {3, 0, 3, 80, 0}, {4, 0, 3, 80, 1}, {5, 0, 3, 80, 1}, {6, 1, 3, 80, 1},
      {7, 0, 7, 80, 0}, {1, 0, 1, 40, 0}, {2, 1, 2, 80, 0},
  };
  for (const auto& t : cases) {
    HeadlessOptions o;
    o.startup_mode = t.found_mode;
    o.startup_page = t.page;
    HeadlessScreen screen(o);
    ASSERT_TRUE(screen.started());
    EXPECT_EQ(video_mode, t.mode_used) << t.found_mode;
    EXPECT_EQ(screen.mode(), t.mode_used) << t.found_mode;
    EXPECT_EQ(screen.mode_sets(), t.sets) << t.found_mode;
    EXPECT_EQ(screen.page(), 0) << t.found_mode;
    EXPECT_EQ(screen_cols, t.cols);
    EXPECT_EQ(screen_image->cols, t.cols);
    EXPECT_EQ(screen_rows, 25);
  }
}

TEST(ScreenStart, UiWindowsAndRestoreOfTheStartupScreen) {
  HeadlessOptions o;
  o.startup_text = {"$ maint", "previous output"};
  HeadlessScreen screen(o);
  ASSERT_TRUE(screen.started());
  ASSERT_NE(title_window, nullptr);
  EXPECT_EQ(title_window->rows, 5);
  // One column wider than the 80-column display.
  EXPECT_EQ(title_window->cols, 81);
  EXPECT_EQ(title_window->top, 0);
  ASSERT_NE(keybar_window, nullptr);
  EXPECT_EQ(keybar_window->rows, 3);
  EXPECT_EQ(keybar_window->cols, 80);
  // Three rows from row 22 end exactly at the last row, 24.
  EXPECT_EQ(keybar_window->top, 22);
  EXPECT_EQ(window_row(screen_image, 0).substr(0, 7), "$ maint");  // starts equal to the display
  EXPECT_EQ(window_row(screen_backup, 1).substr(0, 8), "previous");

  // Changes both the display and the cursor shape first, so that the checks after stop() can tell
  // a real restore from a screen that was never touched.
  win_clear(screen_image);
  video_set_cursor_shape(1, 7);
  win_refresh(screen_image);
  EXPECT_EQ(screen.row(0), std::string(80, ' '));
  EXPECT_EQ(screen.cursor_start_line(), 1);

  EXPECT_EQ(screen.stop(), 1);
  // Stopping clears the global window pointers, so they must not be used between a stop and the
  // next start.
  EXPECT_EQ(screen_image, nullptr);
  EXPECT_EQ(title_window, nullptr);
  EXPECT_EQ(screen.row(1).substr(0, 15), "previous output");
  EXPECT_EQ(screen.cursor_start_line(), 6);  // the shape found at start-up
  EXPECT_EQ(screen.cursor_end_line(), 7);
}

TEST(ScreenStart, NoBackEndFailsCleanly) {
  // Tests link no terminal, so without the headless back end there is nothing to show on.
  EXPECT_EQ(ui_start(), 0);
  EXPECT_EQ(screen_image, nullptr);
  // A null window is refused with 0, which covers a refresh after a failed start.
  EXPECT_EQ(win_refresh(screen_image), 0);
}

}  // namespace
