// Title block and function-key bar on the headless screen.
#include "screen/frame.h"

#include <gtest/gtest.h>

#include <string>

#include "screen/backend/headless.h"
#include "screen/window.h"

namespace {

// Draws the title block and key bar, then checks characters and attributes at fixed screen
// positions. Each test constructs its HeadlessScreen first, draws, and then calls show(), which
// copies screen_image into a temporary window and refreshes that. The checks must come after
// show(), because the drawing functions themselves only update the image.
void show() {
  WindowPtr whole(win_new(0, 0, 0, 0));
  win_overlay(screen_image, whole.get());
  win_refresh(whole.get());
}

TEST(TitleDraw, PlacesTheFourTextsAndBothFrames) {
  HeadlessScreen screen;
  const std::string product = "RVX CNV RADIO PROGRAMMING (2.0)";  // 31 characters
  EXPECT_EQ(title_draw(title_window, "Maker 100%s", product.c_str(), "Maintenance", "L2-B"), 1);
  show();
  EXPECT_EQ(screen.cells(2, 25, 31), product);
  EXPECT_EQ(screen.attr(2, 25), 0x0F);
  EXPECT_EQ(screen.cells(0, 2, 11), "Maker 100%s");  // printed literally, over the frame
  EXPECT_EQ(screen.cells(2, 5, 11), "Maintenance");
  EXPECT_EQ(screen.cells(2, 71, 4), "L2-B");
  EXPECT_EQ(screen.ch(2, 75), 0x20);  // the code ends in column 74
  // The inner frame's right edge must survive the texts written on the same row.
  EXPECT_EQ(screen.ch(2, 78), 0xBA);
  // outer single green frame, inner double black-on-cyan frame
  EXPECT_EQ(screen.ch(0, 0), 0xDA);
  EXPECT_EQ(screen.ch(4, 79), 0xD9);
  EXPECT_EQ(screen.attr(0, 0), 0x02);
  EXPECT_EQ(screen.ch(1, 1), 0xC9);
  EXPECT_EQ(screen.ch(3, 78), 0xBC);
  EXPECT_EQ(screen.attr(1, 1), 0x30);
}

TEST(TitleDraw, RedrawingClearsTheOldTexts) {
  HeadlessScreen screen;
  title_draw(title_window, "M", "A LONG PRODUCT TITLE", "Reconfigure", "L3-A");
  title_draw(title_window, "M", "SHORT", "Cal", "L0");
  show();
  EXPECT_EQ(screen.cells(2, 5, 11), "Cal        ");
  // The old 20-character title began at column 30, putting LONG in columns 32 to 35. SHORT begins
  // at 40 - 2 = 38, so only the clear can remove it.
  EXPECT_EQ(screen.cells(2, 30, 20).find("LONG"), std::string::npos);
  EXPECT_EQ(screen.cells(2, 73, 2), "L0");
}

TEST(KeybarDraw, NamesEveryKeyAndBlacksOutMissingLabels) {
  HeadlessScreen screen;
  const KeyLabels labels = key_labels({{10, " Back "}});
  keybar_draw(keybar_window, labels);
  show();
  const char* names[] = {"  F1  ", "  F2  ", "  F3  ", "  F4  ", "  F5  ",
                         "  F6  ", "  F7  ", "  F8  ", "  F9  ", "  F10 "};
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const int col = 1 + 8 * i;
    EXPECT_EQ(screen.cells(22, col, 6), names[i]);
    EXPECT_EQ(screen.attr(22, col), 0x30);
    // Index 9 is F10, the one key with a label, which is checked after the loop.
    if (i < 9) {
      EXPECT_EQ(screen.cells(23, col, 6), "      ");
      EXPECT_EQ(screen.attr(23, col), 0x00);
    }
  }
  // F10's column is 1 + 8 * 9 = 73.
  EXPECT_EQ(screen.cells(23, 73, 6), " Back ");
  EXPECT_EQ(screen.attr(23, 73), 0x30);
  EXPECT_EQ(screen.cells(24, 15, 49), "Press F9 for field help, Shift F9 for window help");
  EXPECT_EQ(screen.attr(24, 15), 0x07);
}

TEST(KeybarDraw, EmptyLabelsAreNoLabelsAndANewBarReplacesTheOld) {
  HeadlessScreen screen;
  keybar_draw(keybar_window, key_labels({{1, "Reconf"}, {2, "Calib "}, {6, "Track "}}));
  keybar_draw(keybar_window, key_labels({{1, ""}, {3, "50%off"}}));
  show();
  // Key 1 is given an empty text in the second call, whereas keys 2 and 6 are left out of it; all
  // three must lose their old labels.
  EXPECT_EQ(screen.cells(23, 1, 6), "      ");
  EXPECT_EQ(screen.attr(23, 1), 0x00);
  EXPECT_EQ(screen.cells(23, 9, 6), "      ");
  EXPECT_EQ(screen.cells(23, 17, 6), "50%off");
  // Column 41 is 1 + 8 * 5, the place of F6.
  EXPECT_EQ(screen.cells(23, 41, 6), "      ");
}

TEST(KeybarDraw, MonochromeShowsKeysInReverseVideo) {
  HeadlessOptions options;
  options.startup_mode = 7;
  HeadlessScreen screen(options);
  keybar_draw(keybar_window, key_labels({{10, " Back "}}));
  title_draw(title_window, "M", "P", "S", "C");
  show();
  // The key attribute 0x30 reads back as 0x70 in this mode, while the hint's 0x07 stays as it was
  // written.
  EXPECT_EQ(screen.attr(22, 1), 0x70);
  EXPECT_EQ(screen.attr(23, 73), 0x70);
  EXPECT_EQ(screen.attr(24, 15), 0x07);
  EXPECT_EQ(screen.attr(1, 1), 0x70);  // the inner frame too
}

}  // namespace
