// The help viewer on the headless screen: window placement, row wrapping, paging forwards
// and back, refusals, text-mode reading, and files that are missing, odd or huge.
#include "screen/help.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "screen/backend/headless.h"
#include "screen/keyboard.h"
#include "screen/window.h"
#include "tests/support/temp_dir.h"

namespace {

// The help window covers screen rows 5 to 21: text rows on screen rows 6 to 18, the status
// line on row 20.
constexpr int FIRST_TEXT_ROW = 6;
constexpr int STATUS_ROW = 20;

struct HelpFixture : ::testing::Test {
  HeadlessScreen screen;
  TempDir dir;

  void SetUp() override { help_set_directory(dir.path().string()); }
  void TearDown() override { help_set_directory(""); }

  void write(const std::string& name, const std::string& text) {
    write_bytes(dir.file(name), std::vector<unsigned char>(text.begin(), text.end()));
  }
  void keys(const std::vector<int>& ks) {
    for (int k : ks) screen.push_key(k);
  }
  // Shows the file with the keys given, then Esc; returns help_show's status.
  int show(const char* name, int key, const std::vector<int>& ks) {
    keys(ks);
    screen.push_key(KEY_BACK);
    const int status = help_show(nullptr, name, key);
    EXPECT_EQ(screen.key_underruns(), 0);
    EXPECT_EQ(screen.keys_pending(), 0u);
    return status;
  }
  // The snapshot taken while the viewer waited for key number k (0 = the first page).
  const std::string& page(std::size_t k) const { return screen.snapshots()[first_ + k]; }
  static std::string at(const std::string& snap, int row, int col, int n) {
    return snap.substr(static_cast<std::size_t>(row * 81 + col), static_cast<std::size_t>(n));
  }
  void mark() { first_ = screen.snapshots().size(); }
  bool seen(const std::string& text) const {
    for (std::size_t i = first_; i < screen.snapshots().size(); ++i)
      if (screen.snapshots()[i].find(text) != std::string::npos) return true;
    return false;
  }

  std::size_t first_ = 0;
};

// Lines "line 00" to "line NN", each with its line feed.
std::string numbered_lines(int count) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    s += "line ";
    s += static_cast<char>('0' + i / 10);
    s += static_cast<char>('0' + i % 10);
    s += '\n';
  }
  return s;
}

TEST_F(HelpFixture, FieldHelpIsNarrowAndWindowHelpIsFullWidth) {
  write("a.hlp", "Hello\n");
  struct Case {
    int key;
    int left, right;
  };
  for (const Case c : {Case{KEY_FIELD_HELP, 20, 60}, Case{KEY_WINDOW_HELP, 0, 79}}) {
    SCOPED_TRACE(c.key);
    mark();
    EXPECT_EQ(show("a.hlp", c.key, {}), 1);
    const std::string& p = page(0);
    EXPECT_EQ(static_cast<unsigned char>(p[5 * 81 + static_cast<std::size_t>(c.left)]), 0xC9);
    EXPECT_EQ(static_cast<unsigned char>(p[5 * 81 + static_cast<std::size_t>(c.right)]), 0xBB);
    EXPECT_EQ(static_cast<unsigned char>(p[21 * 81 + static_cast<std::size_t>(c.right)]), 0xBC);
    EXPECT_EQ(at(p, FIRST_TEXT_ROW, c.left + 2, 5), "Hello");
    // the page runs past the end of the text: no PgDn
    EXPECT_EQ(at(p, STATUS_ROW, c.left + 2, 32), "Active: [F10-Back]              ");
    // the key bar shows only " Back " on F10
    EXPECT_EQ(at(p, 23, 73, 6), " Back ");
    EXPECT_EQ(at(p, 23, 1, 6), "      ");
  }
}

TEST_F(HelpFixture, LongLinesAreCutAtTheRowWidth) {
  const std::string hundred(100, 'x');
  write("long.hlp", hundred + "\nnext\n");
  mark();
  show("long.hlp", KEY_FIELD_HELP, {});
  const std::string& p = page(0);
  EXPECT_EQ(at(p, FIRST_TEXT_ROW, 22, 38), std::string(37, 'x') + ' ');
  EXPECT_EQ(at(p, FIRST_TEXT_ROW + 1, 22, 38), std::string(37, 'x') + ' ');
  EXPECT_EQ(at(p, FIRST_TEXT_ROW + 2, 22, 38), std::string(26, 'x') + std::string(12, ' '));
  EXPECT_EQ(at(p, FIRST_TEXT_ROW + 3, 22, 4), "next");
}

TEST_F(HelpFixture, ALineOfExactlyTheRowWidthLeavesAnEmptyRowAfterIt) {
  write("exact.hlp", std::string(37, 'y') + "\nafter\n");
  mark();
  show("exact.hlp", KEY_FIELD_HELP, {});
  const std::string& p = page(0);
  EXPECT_EQ(at(p, FIRST_TEXT_ROW, 22, 37), std::string(37, 'y'));
  EXPECT_EQ(at(p, FIRST_TEXT_ROW + 1, 22, 5), "     ");
  EXPECT_EQ(at(p, FIRST_TEXT_ROW + 2, 22, 5), "after");
}

TEST_F(HelpFixture, EmptyFileShowsABlankPageAndRefusesPaging) {
  write("empty.hlp", "");
  mark();
  show("empty.hlp", KEY_WINDOW_HELP, {KEY_PGDN, KEY_ENTER, KEY_PGUP, KEY_ENTER});
  EXPECT_EQ(at(page(0), STATUS_ROW, 2, 32), "Active: [F10-Back]              ");
  EXPECT_EQ(at(page(0), FIRST_TEXT_ROW, 2, 76), std::string(76, ' '));
  EXPECT_TRUE(seen("Cannot page down"));
  EXPECT_TRUE(seen("Cannot page up"));
}

TEST_F(HelpFixture, APageEndingExactlyAtTheEndOffersPgDnThatIsRefused) {
  write("thirteen.hlp", numbered_lines(13));
  mark();
  const int beeps = screen.beeps();
  show("thirteen.hlp", KEY_WINDOW_HELP, {KEY_PGDN, KEY_ENTER});
  EXPECT_EQ(at(page(0), STATUS_ROW, 2, 32), "Active: [F10-Back]        [PgDn]");
  EXPECT_TRUE(seen("Cannot page down"));
  EXPECT_EQ(screen.beeps() - beeps, 2);  // one from the viewer, one from the box
}

TEST_F(HelpFixture, PagingForwardAndBackShowsTheSamePages) {
  // 30 lines and one more wrapping onto three rows of the wide window
  std::string text = numbered_lines(30);
  text.insert(text.find("line 03"), std::string(160, 'w') + "\n");
  write("pages.hlp", text);
  mark();
  show("pages.hlp", KEY_WINDOW_HELP,
       {KEY_PGDN, KEY_PGDN, KEY_PGUP, KEY_PGUP, KEY_END, KEY_HOME});
  // page 1: rows "line 00", "line 01", "line 02", three rows of w, "line 03" ...
  EXPECT_EQ(at(page(0), FIRST_TEXT_ROW, 2, 7), "line 00");
  EXPECT_EQ(at(page(0), FIRST_TEXT_ROW + 3, 2, 3), "www");
  EXPECT_EQ(at(page(0), FIRST_TEXT_ROW + 12, 2, 7), "line 09");
  EXPECT_EQ(at(page(0), STATUS_ROW, 2, 32), "Active: [F10-Back]        [PgDn]");
  // page 2 starts with line 10, page 3 with line 23
  EXPECT_EQ(at(page(1), FIRST_TEXT_ROW, 2, 7), "line 10");
  EXPECT_EQ(at(page(1), STATUS_ROW, 2, 32), "Active: [F10-Back] [PgUp] [PgDn]");
  EXPECT_EQ(at(page(2), FIRST_TEXT_ROW, 2, 7), "line 23");
  EXPECT_EQ(at(page(2), FIRST_TEXT_ROW + 6, 2, 7), "line 29");
  EXPECT_EQ(at(page(2), FIRST_TEXT_ROW + 7, 2, 7), "       ");  // rows past the end stay blank
  // PgUp goes back over exactly the rows each page took
  EXPECT_EQ(page(3), page(1));
  EXPECT_EQ(page(4), page(0));
  // End shows the last page, Home the first
  EXPECT_EQ(page(5), page(2));
  EXPECT_EQ(at(page(5), STATUS_ROW, 2, 32), "Active: [F10-Back] [PgUp]       ");
  EXPECT_EQ(page(6), page(0));
}

TEST_F(HelpFixture, EndGoesOnUntilAPageEndsBeyondTheText) {
  // 26 lines fill two pages exactly: End from the first shows a blank third page.
  write("two-pages.hlp", numbered_lines(26));
  mark();
  show("two-pages.hlp", KEY_WINDOW_HELP, {KEY_END, KEY_PGUP, KEY_PGDN, KEY_ENTER});
  EXPECT_EQ(at(page(1), FIRST_TEXT_ROW, 2, 7), "       ");
  EXPECT_EQ(at(page(1), FIRST_TEXT_ROW + 12, 2, 7), "       ");
  EXPECT_EQ(at(page(1), STATUS_ROW, 2, 32), "Active: [F10-Back] [PgUp]       ");
  // PgUp from there is the second page, which ends at the end of the text
  EXPECT_EQ(at(page(2), FIRST_TEXT_ROW, 2, 7), "line 13");
  EXPECT_EQ(at(page(2), FIRST_TEXT_ROW + 12, 2, 7), "line 25");
  EXPECT_EQ(at(page(2), STATUS_ROW, 2, 32), "Active: [F10-Back] [PgUp] [PgDn]");
  EXPECT_TRUE(seen("Cannot page down"));
}

TEST_F(HelpFixture, RefusedKeysSayWhyAndKeepThePage) {
  write("one.hlp", "short\n");
  struct Case {
    int key;
    const char* message;
  };
  const Case cases[] = {{KEY_HOME, "Start of help reached."},
                        {KEY_END, "End of help reached."},
                        {KEY_UP, "Cannot cursor up"},
                        {KEY_DOWN, "Cannot cursor down"},
                        {KEY_PGUP, "Cannot page up"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    mark();
    show("one.hlp", KEY_FIELD_HELP, {c.key, KEY_ENTER});
    EXPECT_TRUE(seen(c.message));
    EXPECT_EQ(screen.snapshots().back(), page(0));  // the page as it was, box gone
  }
  // Up and Down are refused on any page
  write("many.hlp", numbered_lines(30));
  mark();
  show("many.hlp", KEY_FIELD_HELP, {KEY_PGDN, KEY_DOWN, KEY_ENTER});
  EXPECT_TRUE(seen("Cannot cursor down"));
}

TEST_F(HelpFixture, OtherKeysBeepAndF10Leaves) {
  write("one.hlp", "short\n");
  const int beeps = screen.beeps();
  keys({'q', KEY_ENTER, KEY_F1});
  screen.push_key(KEY_F10);  // F10 with a screen's own code still ends the help
  EXPECT_EQ(help_show(nullptr, "one.hlp", KEY_FIELD_HELP), 1);
  EXPECT_EQ(screen.beeps() - beeps, 3);
  EXPECT_EQ(screen.key_underruns(), 0);
}

TEST_F(HelpFixture, BytesShowAsTheirCharactersAndTextModeRulesApply) {
  // a percent sign, a tab, a lone carriage return, a backspace and a zero byte are shown
  // as cells; CR LF ends a line; Ctrl+Z ends the text
  const std::string text =
      std::string("100% a\tb\rc\bd") + '\0' + "e\r\nsecond\r\n\x1a" + "hidden\n";
  write("odd.hlp", text);
  mark();
  show("odd.hlp", KEY_WINDOW_HELP, {});
  const std::string& p = page(0);
  EXPECT_EQ(at(p, FIRST_TEXT_ROW, 2, 6), "100% a");
  const std::string row(p.substr(FIRST_TEXT_ROW * 81 + 8, 7));
  EXPECT_EQ(row, std::string("\tb\rc\bd") + ' ');  // the zero byte shows blank
  EXPECT_EQ(screen.ch(FIRST_TEXT_ROW, 2 + 6), 0x09);
  EXPECT_EQ(at(p, FIRST_TEXT_ROW + 1, 2, 7), "second ");
  EXPECT_FALSE(seen("hidden"));
  // after Ctrl+Z the text is over: one page, no PgDn
  EXPECT_EQ(at(p, STATUS_ROW, 2, 32), "Active: [F10-Back]              ");
}

TEST_F(HelpFixture, FileNamesMatchIgnoringCase) {
  write("MAINT.HLP", "upper case on disk\n");
  mark();
  EXPECT_EQ(show("maint.hlp", KEY_WINDOW_HELP, {}), 1);
  EXPECT_TRUE(seen("upper case on disk"));
}

TEST_F(HelpFixture, FilesThatCannotBeShownSaySoAndReturn0) {
  std::filesystem::create_directory(dir.path() / "dir.hlp");
  write("big.hlp", "");
  ASSERT_EQ(::truncate(dir.file("big.hlp").c_str(), static_cast<off_t>(HELP_SIZE_MAX + 1)), 0);
  struct Case {
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {"absent.hlp", "Sorry, Help not available."},
      {"absent.HLP", "Could not display file."},  // the ending is compared exactly
      {"absent.txt", "Could not display file."},
      {"dir.hlp", "Sorry, Help not available."},
      {"big.hlp", "Could not display file."},
      {"../outside.hlp", "Sorry, Help not available."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mark();
    screen.push_key(KEY_ENTER);
    EXPECT_EQ(help_show(nullptr, c.name, KEY_FIELD_HELP), 0);
    EXPECT_TRUE(seen(c.message));
    EXPECT_EQ(screen.keys_pending(), 0u);
  }
  mark();
  screen.push_key(KEY_ENTER);
  EXPECT_EQ(help_show(nullptr, nullptr, KEY_FIELD_HELP), 0);
  EXPECT_TRUE(seen("Could not display file."));
}

TEST_F(HelpFixture, AMegabyteWithoutLineFeedsPagesToItsEnd) {
  std::string text(1 << 20, 'm');
  text[0] = 'A';
  text.back() = 'Z';
  write("mega.hlp", text);
  mark();
  show("mega.hlp", KEY_FIELD_HELP, {KEY_END, KEY_PGUP, KEY_PGDN});
  // 1048576 bytes in rows of 37: the last page starts at row 28327 - 28327 % 13
  const std::size_t rows = (text.size() + 36) / 37;
  const std::size_t last_page_row = (rows - 1) / 13 * 13;
  const std::size_t last_row_on_page = rows - 1 - last_page_row;
  const std::string& end_page = page(1);
  const std::size_t tail = text.size() - (rows - 1) * 37;  // characters on the last row
  EXPECT_EQ(at(end_page, FIRST_TEXT_ROW + static_cast<int>(last_row_on_page), 22 +
                static_cast<int>(tail) - 1, 1), "Z");
  EXPECT_EQ(at(end_page, STATUS_ROW, 22, 32), "Active: [F10-Back] [PgUp]       ");
  EXPECT_EQ(page(3), end_page);  // PgUp then PgDn comes back to the same last page
  EXPECT_EQ(at(page(0), FIRST_TEXT_ROW, 22, 2), "Am");
}

TEST_F(HelpFixture, TheScreenBeneathIsBackAfterTheHelpEvenAfterARefusal) {
  // something on the screen below, outside the help window's rows
  WindowPtr below(win_new(3, 20, 2, 30));
  win_puts(below.get(), "UNDERNEATH");
  WindowPtr middle(win_new(1, 30, 10, 5));
  win_puts(middle.get(), "MIDDLE TEXT");
  win_overlay(below.get(), screen_image);
  win_refresh(middle.get());
  const std::string before = screen.text();
  write("h.hlp", "help text\n");
  show("h.hlp", KEY_FIELD_HELP, {KEY_UP, KEY_ENTER});
  WindowPtr whole(win_new(0, 0, 0, 0));
  win_overlay(screen_image, whole.get());
  win_refresh(whole.get());
  EXPECT_EQ(screen.text(), before);
}

}  // namespace
