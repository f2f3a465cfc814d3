#include "screen/message_box.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "screen/backend/headless.h"
#include "screen/keyboard.h"
#include "screen/window.h"

namespace {

std::string image_text() {
  return std::string(reinterpret_cast<const char*>(screen_image->cells),
                     static_cast<std::size_t>(screen_rows * screen_cols * 2));
}

// Something under the box, so restoring can be checked.
void draw_background() {
  for (int r = 0; r < 25; ++r)
    win_print_at(screen_image, static_cast<std::uint8_t>(r + 1), r, 0, "row %02d %s", r,
                 "................................................................");
  win_refresh(screen_image);
}

// A second text cut to the room the box gives it stays on one row and ends one blank column
// inside the right frame, whatever the length of the first text.
TEST(MessageBox, SecondTextRoomEndsOneColumnInsideTheFrame) {
  HeadlessScreen screen;
  for (const std::size_t first_length : {0u, 24u, 49u, 50u, 57u}) {
    SCOPED_TRACE(first_length);
    const std::string first(first_length, 'F');
    const int room = message_box_second_room(first.c_str());
    const std::string second(static_cast<std::size_t>(room), 'S');
    ASSERT_EQ(message_box(0x0E, first.c_str(), MSG_STANDBY, second.c_str()), 1);
    EXPECT_EQ(screen.ch(13, 70), 0xB3) << "frame intact";
    EXPECT_EQ(screen.ch(13, 69), ' ') << "a blank before the frame";
    EXPECT_EQ(screen.ch(13, 68), 'S') << "the room is used to its last column";
  }
  EXPECT_EQ(message_box_second_room(std::string(49, 'x').c_str()), 57);
}

// Texts that would run into the frame from the column where the first is centred: both
// start further left, a text longer than a row goes on in the row below, and every row of
// text keeps a blank column on each side inside the frame.
TEST(MessageBox, LongTextsStayInsideTheFrame) {
  const struct {
    const char* first;
    const char* second;
    int rows;            // of text
    int col;             // screen column where the texts start
    const char* last;    // the last row of text
  } cases[] = {
      {"This radio cannot be calibrated.", "Mode 1 needs at least 3 channels for calibration.", 2,
       20, "Mode 1 needs at least 3 channels for calibration."},
      {"Write Error - Data not updated in radio.",
       "The radio's tracking data differ from what was sent.", 2, 17,
       "The radio's tracking data differ from what was sent."},
      {"Short.", "Stopped by Ctrl+C: 12 of 64 blocks sent, the radio holds a partial image.", 3, 13,
       "a partial image."},
      {"Short.", "/a/path/without/any/blank/in/it/that/is/longer/than/a/row/of/the/box.img", 3, 12,
       "/of/the/box.img"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.second);
    HeadlessScreen screen;
    ASSERT_EQ(message_box(0x0E, c.first, MSG_CONTINUE, c.second), 1);
    const std::string& shown = screen.snapshots().back();
    const auto row = [&](int r) { return shown.substr(static_cast<std::size_t>(r) * 81, 80); };
    const int last_row = 12 + c.rows - 1;
    for (int r = 11; r <= last_row + 1; ++r) {
      EXPECT_EQ(static_cast<std::uint8_t>(row(r)[10]), 0xB3) << "left frame, row " << r;
      EXPECT_EQ(static_cast<std::uint8_t>(row(r)[70]), 0xB3) << "right frame, row " << r;
      EXPECT_EQ(row(r)[11], ' ');
      EXPECT_EQ(row(r)[69], ' ') << "row " << r;
    }
    EXPECT_EQ(row(12).substr(static_cast<std::size_t>(c.col), std::strlen(c.first)), c.first);
    EXPECT_EQ(row(last_row).substr(static_cast<std::size_t>(c.col), std::strlen(c.last)), c.last);
    EXPECT_NE(row(last_row + 2).find("Press enter to continue."), std::string::npos);
    EXPECT_EQ(static_cast<std::uint8_t>(row(last_row + 4)[10]), 0xC0) << "the box grew with its text";
  }
}

TEST(MessageBox, OneTextGeometry) {
  HeadlessScreen screen;
  draw_background();
  const std::string before = image_text();
  const std::string text(24, 'T');
  ASSERT_EQ(message_box(0x0E, text.c_str(), MSG_STANDBY), 1);
  // Frame rows 10-16, columns 10-70, in 4Fh.
  EXPECT_EQ(screen.ch(10, 10), 0xDA);
  EXPECT_EQ(screen.ch(10, 70), 0xBF);
  EXPECT_EQ(screen.ch(16, 10), 0xC0);
  EXPECT_EQ(screen.ch(16, 70), 0xD9);
  EXPECT_EQ(screen.ch(13, 70), 0xB3);
  EXPECT_EQ(screen.attr(10, 40), 0x4F);
  EXPECT_EQ(screen.attr(13, 10), 0x4F);
  EXPECT_EQ(screen.row(17).substr(0, 11), "row 17 ....");  // nothing below the box
  EXPECT_EQ(screen.row(9).substr(0, 11), "row 09 ....");
  // First text at box column 30 - 12 = 18, screen column 28.
  EXPECT_EQ(screen.row(12).substr(28, 24), text);
  EXPECT_EQ(screen.row(12)[27], ' ');
  EXPECT_EQ(screen.attr(12, 28), 0x0E);
  EXPECT_EQ(screen.attr(12, 27), 0x07);  // empty cells in 07h
  EXPECT_EQ(screen.row(14).substr(32, 15), "Please standby.");
  EXPECT_EQ(screen.beeps(), 0);
  EXPECT_EQ(screen.key_underruns(), 0);
  EXPECT_EQ(screen.keys_pending(), 0u);
  // screen_image is back as it was; the display keeps the box until the next refresh.
  EXPECT_EQ(image_text(), before);
  EXPECT_EQ(screen.ch(10, 10), 0xDA);
  win_refresh(screen_image);
  EXPECT_EQ(screen.row(10).substr(0, 10), "row 10 ...");
  EXPECT_NE(screen.ch(10, 10), 0xDA);
}

TEST(MessageBox, SecondTextMakesTheBoxTaller) {
  HeadlessScreen screen;
  ASSERT_EQ(message_box(0x0E, "abcdef", MSG_CONTINUE, "second line of any length"), 1);
  const auto& shown = screen.snapshots().back();  // the display while the key was awaited
  auto shown_row = [&](int r) { return shown.substr(static_cast<std::size_t>(r) * 81, 80); };
  EXPECT_EQ(shown_row(12).substr(37, 6), "abcdef");  // column 10 + 30 - 3
  EXPECT_EQ(shown_row(13).substr(37, 25), "second line of any length");
  EXPECT_EQ(shown_row(15).substr(27, 24), "Press enter to continue.");
  EXPECT_EQ(static_cast<unsigned char>(shown_row(17)[10]), 0xC0);
  EXPECT_EQ(static_cast<unsigned char>(shown_row(16)[10]), 0xB3);
  EXPECT_EQ(screen.beeps(), 1);
  EXPECT_EQ(screen.key_underruns(), 1);  // it waited for a key
}

TEST(MessageBox, PromptsByMode) {
  const struct {
    int mode;
    const char* prompt;
    int col;
    int beeps;
  } cases[] = {
      {MSG_CONTINUE, "Press enter to continue.", 17, 1},
      {MSG_STANDBY, "Please standby.", 22, 0},
      {MSG_CHOICE, "Please enter choice.", 22, 1},
      {MSG_YES_NO, "Press 'Y' to continue, 'N' to return.", 12, 1},
      {5, "Please standby.", 22, 0},
      {-1, "Please standby.", 22, 0},
  };
  for (const auto& c : cases) {
    HeadlessScreen screen;
    screen.push_keys("y");
    ASSERT_EQ(message_box(0x0E, "Reading radio", c.mode), 1);
    EXPECT_EQ(screen.row(14).substr(static_cast<std::size_t>(10 + c.col), std::strlen(c.prompt)),
              c.prompt)
        << c.mode;
    EXPECT_EQ(screen.beeps(), c.beeps) << c.mode;
    EXPECT_EQ(screen.refreshes(), 1) << c.mode;
    // Only MSG_CONTINUE takes the key; the others leave it for the caller.
    EXPECT_EQ(screen.keys_pending(), c.mode == MSG_CONTINUE ? 0u : 1u) << c.mode;
  }
}

TEST(MessageBox, ContinueConsumesExactlyOneKey) {
  HeadlessScreen screen;
  screen.push_ext(SCAN_F1);  // a function key ends the wait too, both halves consumed
  screen.push_keys("n");
  message_box(0x0E, "Radio did not answer", MSG_CONTINUE);
  EXPECT_EQ(key_read(), 'n');
  EXPECT_EQ(screen.key_underruns(), 0);
}

TEST(MessageBox, TextsAreWrittenLiterallyAndLongOnesGoOnInTheNextRow) {
  HeadlessScreen screen;
  message_box(0x0E, "100% %s done", MSG_STANDBY);
  EXPECT_EQ(screen.row(12).substr(34, 12), "100% %s done");
  const std::string too_long(70, 'L');  // longer than a row: goes on in the next one
  message_box(0x0E, too_long.c_str(), MSG_STANDBY);
  EXPECT_EQ(screen.row(12).substr(12, 57), std::string(57, 'L'));
  EXPECT_EQ(screen.row(13).substr(12, 14), std::string(13, 'L') + " ");
  EXPECT_EQ(screen.row(15).substr(32, 15), "Please standby.");
}

TEST(MessageBox, MonochromeFrameIsReverseVideo) {
  HeadlessOptions mono;
  mono.startup_mode = 7;
  HeadlessScreen screen(mono);
  message_box(0x0E, "x", MSG_STANDBY);
  EXPECT_EQ(screen.attr(10, 10), 0x70);
  EXPECT_EQ(screen.attr(12, 40), 0x0E);
}

TEST(MessageBox, SecondBoxDoesNotRestoreTheFirst) {
  HeadlessScreen screen;
  draw_background();
  const std::string before = image_text();
  message_box(0x0E, "first", MSG_STANDBY);
  message_box(0x0E, "second", MSG_STANDBY, "two lines");
  EXPECT_EQ(image_text(), before);
  EXPECT_EQ(screen.row(12).substr(37, 6), "second");
}

}  // namespace
