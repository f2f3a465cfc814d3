// The full-screen editor driven by keys on the headless screen, on copies of the samples.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "platform/file_util.h"
#include "common/text.h"
#include "persedit/editor.h"
#include "persedit/editor_screens.h"
#include "screen/backend/headless.h"
#include "screen/help.h"
#include "screen/keyboard.h"
#include "screen/pc_keys.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int FORM_TOP = 5;  // screen row of the window's first row

HeadlessOptions no_ui_start() {
  HeadlessOptions o;
  o.start_ui = false;  // edit_run starts and stops the screen itself
  return o;
}

class Editor : public ::testing::Test {
 protected:
  void SetUp() override { help_set_directory(RVX_HELP_DIR); }

  // A copy of a sample, opened.
  void open(const char* sample) {
    path = dir.file("work.per");
    std::filesystem::copy_file(std::string(RVX_EXAMPLES_DIR) + "/" + sample, path);
    before = read_bytes(path);
    ASSERT_EQ(session.open(path).status, COMMAND_DONE);
  }
  int run() {
    from = screen.snapshots().size();
    return edit_run(session, EditorOptions{});
  }
  void f(int n) { screen.push_ext(SCAN_F1 + n - 1); }
  void keys(std::string_view k) { screen.push_keys(k); }
  void key(int code) { screen.push_key(code); }
  void enter() { screen.push_char(CH_ENTER); }
  void esc() { screen.push_char(CH_ESC); }
  void tab() { screen.push_char(CH_TAB); }
  void clear() { screen.push_char(CH_CTRL_X); }
  // Replaces the text of the field the cursor is on.
  void type(std::string_view text) {
    clear();
    keys(text);
    tab();
  }
  bool shown(const std::string& text) const {
    const auto& all = screen.snapshots();
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i].find(text) != std::string::npos) return true;
    return false;
  }
  // The window row `row` of the last screen that showed anything at all there.
  std::string last_row(int row) const { return screen.row(FORM_TOP + row); }

  HeadlessScreen screen{no_ui_start()};
  TempDir dir;
  std::string path;
  std::vector<unsigned char> before;
  EditSession session;
  std::size_t from = 0;
};

TEST_F(Editor, TheTableShowsAModesChannelsAPageAtATime) {
  open("system-uhf.per");
  key(KEY_PGDN);
  key(KEY_PGDN);  // no page after the last
  keys("+");
  f(1);           // the screen's help
  esc();
  f(9);           // the row's
  esc();
  esc();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(shown("Mode 1 of 4    Channels 1-10 of 12"));
  EXPECT_TRUE(shown("    1 WORKS 1   453.25000  458.25000 107.2   107.2   110  .H.S....E."));
  EXPECT_TRUE(shown("Mode 1 of 4    Channels 3-12 of 12"));
  EXPECT_TRUE(shown("Mode 2 of 4    Channels 1-10 of 12"));
  EXPECT_TRUE(shown("This is the last page"));
  EXPECT_TRUE(shown("PERSONALITY EDITOR - CHANNELS"));
  EXPECT_TRUE(shown("CHANNEL ROW"));
  EXPECT_EQ(read_bytes(path), before);
}

TEST_F(Editor, TheArrowsGoThroughTheWholeModeAndTheLastDownStays) {
  open("system-uhf.per");
  for (int i = 0; i < 12; ++i) key(KEY_DOWN);  // past the page, and once more at the end
  enter();
  esc();
  for (int i = 0; i < 10; ++i) key(KEY_UP);
  enter();
  esc();
  esc();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(shown("Mode 1 of 4    Channels 3-12 of 12"));
  EXPECT_TRUE(shown("Channel 12 of mode 1"));
  EXPECT_TRUE(shown("Channels 2-11 of 12"));
  EXPECT_TRUE(shown("Channel 2 of mode 1"));
  EXPECT_TRUE(shown("This is the mode's last channel"));
}

TEST_F(Editor, EveryRowOfAStandardListAndItsDigitalTones) {
  open("standard-vhf.per");
  esc();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(shown("Channels 1-10 of 10"));
  EXPECT_EQ(channel_row_text(session, 0, 10), " 10");  // not in use
  bool digital = false;
  for (int c = 1; c <= 9; ++c) digital = digital || channel_row_text(session, 0, c).find(" D0") != std::string::npos;
  EXPECT_TRUE(digital);
}

TEST_F(Editor, AChannelsReceiveFrequencyAndNameChangedAndSaved) {
  open("system-uhf.per");
  key(KEY_DOWN);
  enter();         // channel 2's form, on its name
  type("YARD-2");  // '-' typed, not another mode
  tab();           // Cct
  type("453.2125");  // receive MHz
  f(2);
  esc();
  esc();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(shown("Channel 2 of mode 1"));
  EXPECT_TRUE(shown("Saved " + path));
  const std::vector<unsigned char> after = read_bytes(path);
  ASSERT_EQ(after.size(), before.size());
  PersonalityRecord was{}, now{};
  std::memcpy(&was, before.data(), sizeof was);
  std::memcpy(&now, after.data(), sizeof now);
  EXPECT_STREQ(mode_slot(now, 1, 2).name, "YARD-2");
  EXPECT_NE(mode_slot(now, 1, 2).rx_code, mode_slot(was, 1, 2).rx_code);
  // Nothing else changed.
  mode_slot(was, 1, 2) = mode_slot(now, 1, 2);
  EXPECT_EQ(std::memcmp(&was, &now, sizeof was), 0);
  EXPECT_TRUE(shown("    2 YARD-2    453.21250"));
}

TEST_F(Editor, AToneTakesItsTypeAndValueTogether) {
  open("system-uhf.per");
  enter();
  for (int i = 0; i < 3; ++i) tab();  // the receive tone's type
  type("D");                          // waits for a code
  type("023");
  tab();                              // the transmit frequency, then its tone's type
  type("N");
  esc();
  esc();
  f(2);                               // leave without saving
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(shown("Now type the tone's value"));
  const std::string row = channel_row_text(session, 1, 1);
  EXPECT_NE(row.find("458.25000 D023"), std::string::npos) << row;
  EXPECT_EQ(row.find("107.2"), std::string::npos) << row;  // no transmit tone either
}

TEST_F(Editor, AValueTheRadioCannotHoldIsRefusedWithItsReason) {
  struct Case {
    int tabs;  // from the name
    const char* typed;
    const char* reason;
  };
  const Case cases[] = {
      {2, "146.52", "outside band"},
      {0, "A.B", "the radio cannot show '.'"},
      {1, "300", "300 is not within 0 to 255"},
      {2, "453.2126", "step"},
  };
  // A channel not in use takes its receive frequency first.
  {
    EditSession fresh;
    path = dir.file("unused.per");
    std::filesystem::copy_file(std::string(RVX_EXAMPLES_DIR) + "/system-uhf.per", path);
    ASSERT_EQ(fresh.open(path).status, COMMAND_DONE);
    keys("-");  // mode 4, whose last channel is not in use
    key(KEY_PGDN);
    key(KEY_END);
    enter();
    type("GATE");
    esc();
    esc();
    from = screen.snapshots().size();
    EXPECT_EQ(edit_run(fresh, EditorOptions{}), 0);
    EXPECT_TRUE(shown("The channel is not in use: type its receive frequency first"));
    EXPECT_FALSE(fresh.unsaved());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EditSession fresh;
    path = dir.file(std::string("case") + std::to_string(&c - cases) + ".per");
    std::filesystem::copy_file(std::string(RVX_EXAMPLES_DIR) + "/system-uhf.per", path);
    before = read_bytes(path);
    ASSERT_EQ(fresh.open(path).status, COMMAND_DONE);
    const PersonalityRecord start = fresh.record();
    enter();
    for (int i = 0; i < c.tabs; ++i) tab();
    const int beeps = screen.beeps();
    type(c.typed);
    esc();  // puts the field back and leaves the form
    esc();
    from = screen.snapshots().size();
    EXPECT_EQ(edit_run(fresh, EditorOptions{}), 0);
    EXPECT_TRUE(shown(c.reason));
    EXPECT_GT(screen.beeps(), beeps);
    EXPECT_EQ(std::memcmp(&start, &fresh.record(), sizeof start), 0);
    EXPECT_EQ(read_bytes(path), before);
  }
}

TEST_F(Editor, InsertDeleteCopyAndPasteMoveTheChannelsOfTheMode) {
  open("system-uhf.per");
  const PersonalityRecord start = session.record();
  const int last = start.channels_per_mode;
  ASSERT_EQ(mode_slot(start, 4, last).rx_code, 0);  // mode 4 has room at its end
  keys("-");  // mode 4, wrapping from mode 1
  f(3);         // an empty channel 1; the others move down
  key(KEY_DOWN);
  f(5);         // copy channel 2 (the old channel 1)
  key(KEY_UP);
  f(6);         // paste it over the empty channel 1
  esc();
  f(2);         // leave without saving
  EXPECT_EQ(run(), 0);
  const PersonalityRecord& r = session.record();
  EXPECT_EQ(std::memcmp(&mode_slot(r, 4, 1), &mode_slot(start, 4, 1), sizeof(ChannelSlot)), 0);
  EXPECT_EQ(std::memcmp(&mode_slot(r, 4, 2), &mode_slot(start, 4, 1), sizeof(ChannelSlot)), 0);
  EXPECT_EQ(std::memcmp(&mode_slot(r, 4, 3), &mode_slot(start, 4, 2), sizeof(ChannelSlot)), 0);
  EXPECT_TRUE(shown("The changes are not saved."));
  EXPECT_EQ(read_bytes(path), before);

  // Deleting moves them back up; the last channel becomes empty. A full mode takes no insert.
  ASSERT_EQ(session.delete_channel(4, 1), "");
  EXPECT_EQ(std::memcmp(&mode_slot(session.record(), 4, 1), &mode_slot(start, 4, 1), sizeof(ChannelSlot)), 0);
  EXPECT_EQ(mode_slot(session.record(), 4, last).rx_code, 0);
  ASSERT_NE(mode_slot(start, 1, last).rx_code, 0);
  EXPECT_NE(session.insert_channel(1, 1), "");
}

TEST_F(Editor, LeavingWithUnsavedChangesAsksAndReturnsOrLeavesTheFileAsItWas) {
  open("system-uhf.per");
  enter();
  type("YARD");
  esc();
  esc();   // the question
  f(10);   // back to the editor
  esc();   // the question again
  f(2);    // leave without saving
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(shown("The changes are not saved."));
  EXPECT_TRUE(shown("Leave without saving"));
  EXPECT_EQ(read_bytes(path), before);
}

TEST_F(Editor, SaveRefusesWhileTheCheckHasReasonsAndListsThem) {
  path = dir.file("bad.per");
  const std::vector<unsigned char> sample = read_bytes(std::string(RVX_EXAMPLES_DIR) + "/system-uhf.per");
  // A record that the readers never make: a channel name the radio cannot show.
  PersonalityRecord bad{};
  std::memcpy(&bad, sample.data(), sizeof bad);
  std::strcpy(mode_slot(bad, 1, 1).name, "a.b");
  std::vector<unsigned char> bytes(sizeof bad);
  std::memcpy(bytes.data(), &bad, sizeof bad);
  write_bytes(path, bytes);
  EditSession held;
  ASSERT_EQ(held.open(path).status, COMMAND_DONE);
  f(2);
  esc();   // the list of reasons
  esc();   // nothing is changed: the editor ends
  from = screen.snapshots().size();
  EXPECT_EQ(edit_run(held, EditorOptions{}), 0);
  EXPECT_TRUE(shown("not written: the personality would not program"));
  EXPECT_EQ(read_bytes(path), bytes);
}

TEST_F(Editor, AFileChangedOnDiskIsNotOverwrittenButCanBeSavedElsewhere) {
  open("system-uhf.per");
  enter();
  type("YARD");
  esc();
  f(2);
  esc();               // the reasons
  const std::string other_path = dir.file("other.per");
  keys(other_path);    // the other name
  f(2);
  esc();
  // Another program replaced the file after the editor read it.
  std::vector<unsigned char> theirs = before;
  theirs[10] ^= 1;
  write_bytes(path, theirs);
  EXPECT_EQ(run(), 0);
  // The reasons' window says so; a line too long for it goes on in the next row.
  const std::string said = path + " not written: it was changed on disk since it was opened";
  const auto width = static_cast<std::size_t>(edit_screens::TEXT_WIDTH);
  EXPECT_TRUE(shown(said.substr(0, width)));
  if (said.size() > width) {
    EXPECT_TRUE(shown(("    " + said.substr(width)).substr(0, width)));
  }
  EXPECT_EQ(read_bytes(path), theirs);
  const std::vector<unsigned char> other = read_bytes(other_path);
  ASSERT_EQ(other.size(), before.size());
  EXPECT_EQ(session.path(), other_path);
}

TEST_F(Editor, TheRadioAndSignallingScreensShowTheRecordAndRefuseWhatItCannotHold) {
  struct Case {
    int screen_key;  // F7 the radio, F8 the signalling
    const char* shows;
    int tabs;        // from the screen's first field
    const char* typed;
    const char* reason;
  };
  const Case cases[] = {
      {7, "Serial: 681TRL0447", 9, "40", "Power-up volume 40 is above 31"},
      {7, "Modes: 4   Channels per mode: 12", 1, "5", "the radio holds at most 48 channels"},
      {8, "Digit ms: 100", 27, "99999", "99999 is not within 0 to 65535"},  // QX Star ID
      {8, "2 5550142", 6, "ABC", "holds a character other than digits"},
      {8, "Group 1: 349.7", 16, "5000", "29.0 Hz off"},
      {8, "Resume delay s: 4.0", 39, "4.05", "more than one decimal place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EditSession fresh;
    path = dir.file(std::string("screen") + std::to_string(&c - cases) + ".per");
    std::filesystem::copy_file(std::string(RVX_EXAMPLES_DIR) + "/system-uhf.per", path);
    before = read_bytes(path);
    ASSERT_EQ(fresh.open(path).status, COMMAND_DONE);
    f(c.screen_key);
    for (int i = 0; i < c.tabs; ++i) tab();
    type(c.typed);
    esc();
    esc();
    from = screen.snapshots().size();
    EXPECT_EQ(edit_run(fresh, EditorOptions{}), 0);
    EXPECT_TRUE(shown(c.shows));
    EXPECT_TRUE(shown(c.reason));
    EXPECT_FALSE(fresh.unsaved());
    EXPECT_EQ(read_bytes(path), before);
  }
}

TEST_F(Editor, ARadioTextAndAPhoneNumberChangedAndSaved) {
  open("system-uhf.per");
  f(7);
  for (int i = 0; i < 11; ++i) tab();  // the first line of radio text
  type("Harlan \"County\" Transit\\");  // quotes and a backslash as typed
  f(2);
  esc();
  f(8);
  for (int i = 0; i < 6; ++i) tab();   // the first phone number
  type("555 0100");
  esc();
  f(2);
  esc();
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(shown("1 Harlan \"County\" Transit\\"));
  const std::vector<unsigned char> after = read_bytes(path);
  ASSERT_EQ(after.size(), before.size());
  PersonalityRecord now{};
  std::memcpy(&now, after.data(), sizeof now);
  EXPECT_STREQ(now.radio_text[0], "Harlan \"County\" Transit\\");
  EXPECT_STREQ(now.phone_numbers[0], "555 0100");
}

TEST_F(Editor, ASaveSaysWhatPersEditCheckWouldWarnOf) {
  path = dir.file("warned.per");
  const std::vector<unsigned char> sample = read_bytes(std::string(RVX_EXAMPLES_DIR) + "/system-uhf.per");
  PersonalityRecord record{};
  std::memcpy(&record, sample.data(), sizeof record);
  const std::vector<std::string> outside = {"channel[1.1].rx.mhz=449.0"};
  ASSERT_TRUE(set_fields(record, outside, ImportRules{.allow_out_of_band = true}).empty());
  std::vector<unsigned char> bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  write_bytes(path, bytes);
  ASSERT_EQ(session.open(path).status, COMMAND_DONE);
  f(7);
  type("803ZXP2290");  // the serial
  f(2);
  esc();
  esc();
  EXPECT_EQ(run(), 0);
  // The message line keeps the end of what does not fit (a long temporary folder's path).
  EXPECT_TRUE(shown(keep_end("Saved " + path + "; 1 warning (persedit check lists it)", edit_screens::TEXT_WIDTH)));
}

TEST_F(Editor, AStandardListWithAGapIsNotSaved) {
  open("standard-vhf.per");
  ASSERT_EQ(session.insert_channel(0, 1), "");  // channel 1 empty, the list after it
  const CommandResult r = session.save();
  EXPECT_EQ(r.status, COMMAND_REFUSED);
  ASSERT_FALSE(r.reasons.empty());
  EXPECT_NE(r.reasons[0].find("Channel 1 is empty"), std::string::npos);
  EXPECT_EQ(read_bytes(path), before);
}

TEST_F(Editor, TheFileStaysLockedWhileItIsOpen) {
  open("system-uhf.per");
  FileError why;
  EXPECT_FALSE(open_locked(path, FileAccess::update, 0, why));
  EXPECT_EQ(why.kind, FileError::Kind::busy);
  // Also after a save, which puts a new file at the name.
  ASSERT_EQ(session.set("serial=803ZXP2290"), "");
  ASSERT_EQ(session.save().status, COMMAND_DONE);
  EXPECT_FALSE(open_locked(path, FileAccess::update, 0, why));
}

// A command on a file another program holds (as an open editor does) says that it waits, and
// takes the file once it is free; on a free file it says nothing.
TEST_F(Editor, ACommandSaysWhenItWaitsForAHeldFile) {
  path = dir.file("work.per");
  std::filesystem::copy_file(std::string(RVX_EXAMPLES_DIR) + "/system-uhf.per", path);
  before = read_bytes(path);
  FileError why;
  UniqueFd holder = open_locked(path, FileAccess::update, 0, why);
  ASSERT_TRUE(holder);
  std::vector<std::string> said;
  const std::vector<std::string> change = {"serial=803ZXP2290"};
  const CommandResult r = command_set(path, change, ImportRules{}, [&](const std::string& p) {
    said.push_back(p);
    holder.reset();  // the other program ends
  });
  EXPECT_EQ(r.status, COMMAND_DONE) << r.message;
  EXPECT_EQ(said, std::vector<std::string>{path});
  EXPECT_NE(read_bytes(path), before);
  said.clear();
  EXPECT_EQ(command_set(path, change, ImportRules{}, [&](const std::string& p) { said.push_back(p); }).status,
            COMMAND_DONE);
  EXPECT_TRUE(said.empty());
}

TEST_F(Editor, ANewFileIsWrittenOnlyBySaveAndNeverOverAnother) {
  path = dir.file("new.per");
  ASSERT_EQ(session.open_new(path, RadioKind::scan, 6, 2, 8).status, COMMAND_DONE);
  EXPECT_FALSE(std::filesystem::exists(path));
  const std::vector<std::string> two = {"channel[1.1].rx.mhz=453.25", "channel[1.1].tx.mhz=458.25"};
  ASSERT_EQ(session.set(two), "");
  ASSERT_EQ(session.save().status, COMMAND_DONE);
  EXPECT_TRUE(std::filesystem::exists(path));
  EditSession second;
  EXPECT_EQ(second.open_new(path, RadioKind::scan, 6, 1, 8).status, COMMAND_REFUSED);
}

}  // namespace
