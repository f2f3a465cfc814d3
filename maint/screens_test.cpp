// The main menu and the Reconfiguration screen, driven by keys on the headless screen with
// the simulated radio on the in-memory line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/settings.h"
#include "link/device.h"
#include "maint/channel_screen.h"
#include "maint/main_menu.h"
#include "maint/maint_test_support.h"
#include "platform/system_names.h"
#include "screen/help.h"
#include "screen/keyboard.h"
#include "screen/pc_keys.h"

namespace {

HeadlessOptions no_ui_start() {
  HeadlessOptions o;
  o.start_ui = false;  // maint_run starts and stops the screen itself
  return o;
}

constexpr int FORM_TOP = 5;  // screen row of the forms' first window row

class MaintScreen : public MaintTest {
 protected:
  void SetUp() override {
    MaintTest::SetUp();
    context->program_dir = dir.path().string();
    // maint_run shows the messages on the screen, read off it here.
  }

  int run() {
    from = screen.snapshots().size();
    return maint_run(*context);
  }
  void f(int n) { screen.push_ext(SCAN_F1 + n - 1); }
  void keys(std::string_view k) { screen.push_keys(k); }
  void key(int code) { screen.push_key(code); }
  void enter() { screen.push_char(CH_ENTER); }
  void esc() { screen.push_char(CH_ESC); }

  // Some screen of the last run showed `text`, anywhere or at window row, column.
  bool shown(const std::string& text) const {
    const auto& all = screen.snapshots();
    for (std::size_t i = from; i < all.size(); ++i)
      if (all[i].find(text) != std::string::npos) return true;
    return false;
  }
  static std::string line_of(const std::string& snap, int row) {
    std::size_t at = 0;
    for (int r = 0; r < row && at != std::string::npos; ++r) at = snap.find('\n', at) + 1;
    return snap.substr(at, snap.find('\n', at) - at);
  }
  bool shown_at(int row, int col, const std::string& text) const {
    const auto& all = screen.snapshots();
    for (std::size_t i = from; i < all.size(); ++i)
      if (line_of(all[i], FORM_TOP + row).compare(static_cast<std::size_t>(col), text.size(), text) == 0)
        return true;
    return false;
  }
  // A screen showed `text` at window row, column while another showed the marker of a bar
  // at `cell` of the bar starting at window row, column.
  bool marker_at(int row, int col, int cell) const {
    const auto& all = screen.snapshots();
    for (std::size_t i = from; i < all.size(); ++i) {
      const std::string l = line_of(all[i], FORM_TOP + row);
      if (l.size() > static_cast<std::size_t>(col + cell) &&
          static_cast<std::uint8_t>(l[static_cast<std::size_t>(col + cell)]) == BAR_MARKER)
        return true;
    }
    return false;
  }
  // The mode and channel of the channel screen the last run showed last.
  std::string last_channel_shown() const {
    const auto& all = screen.snapshots();
    for (std::size_t i = all.size(); i > from; --i) {
      const std::string l = line_of(all[i - 1], FORM_TOP + 3);
      if (l.compare(4, 5, "Mode:") == 0) return l.substr(4, 17);
    }
    return {};
  }
  void write_settings(std::vector<std::uint8_t> bytes) {
    std::ofstream(dir.file("RVXCNV.OVR"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  HeadlessScreen screen{no_ui_start()};
  TempDir dir, state;
  std::size_t from = 0;
};

TEST_F(MaintScreen, MainMenuShowsTheWarningAndEndsWithZero) {
  radio_from("system-uhf.per");
  esc();
  EXPECT_EQ(run(), MAINT_EXIT_OK);
  EXPECT_TRUE(shown_at(2, 22, "*    *    W A R N I N G    *    *"));
  EXPECT_TRUE(shown_at(4, 18, "This program modifies critical data areas"));
  EXPECT_TRUE(shown_at(5, 18, "within the radio's personality.  Improper"));
  EXPECT_TRUE(shown_at(6, 18, "handling could result in an inoperative or"));
  EXPECT_TRUE(shown_at(7, 18, "malfunctioning radio.  Use extreme care."));
  EXPECT_TRUE(shown_at(9, 19, "- AUTHORIZED SERVICE PERSONNEL ONLY -"));
  EXPECT_TRUE(shown_at(11, 18, "Please ensure the radio is connected to"));
  EXPECT_TRUE(shown_at(12, 18, "COM1 before processing."));
  EXPECT_TRUE(shown("Maintenance"));
  EXPECT_TRUE(shown("L2-B"));
  EXPECT_TRUE(shown("Reconf"));
  EXPECT_TRUE(shown("Calib "));
  EXPECT_TRUE(shown("Track "));
  EXPECT_TRUE(commands.empty()) << "the main menu does not talk to the radio";

  f(10);
  EXPECT_EQ(run(), MAINT_EXIT_OK);
}

TEST_F(MaintScreen, SettingsFileOfSevenBytesChoosesThePort) {
  radio_from("system-uhf.per");
  write_settings({0, 0, 0, 0, 2, 0, 7});
  esc();
  run();
  EXPECT_TRUE(shown_at(12, 18, "COM2 before processing."));
  EXPECT_EQ(context->port_digit, 2);
  EXPECT_EQ(context->split_code, 7);

  write_settings({0, 0, 0, 0, 2, 0, 7, 0});  // 8 bytes: ignored
  context = std::make_unique<MaintContext>();
  context->clock = &clock;
  context->program_dir = dir.path().string();
  context->device = line.source();
  esc();
  run();
  EXPECT_TRUE(shown_at(12, 18, "COM1 before processing."));
}

// The warning screen names the device the program will open, however it was chosen; a
// name too long for the line keeps its end and "before processing." moves to the next line.
TEST_F(MaintScreen, MainMenuNamesTheDeviceItWillOpen) {
  const std::string by_id = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";
  struct Case {
    const char* what;
    DeviceSource device;
    std::string chosen;  // --port, empty for none
    std::vector<std::uint8_t> settings;
    const char* com2;    // RVX_COM2, or null
    std::string row12, row13;
  } cases[] = {
      {"the session's own device", device_source("/dev/ttyACM0"), "", {}, nullptr,
       "/dev/ttyACM0 before processing.", ""},
      {"--port", {}, "/dev/ttyUSB7", {}, nullptr, "/dev/ttyUSB7 before processing.", ""},
      {"the 7-byte file's COM2 and RVX_COM2", {}, "", {0, 0, 0, 0, 2, 0, 0}, "/dev/ttyUSB3",
       "/dev/ttyUSB3 before processing.", ""},
      {"the built-in COM1", {}, "", {}, nullptr, serial_port_device(1) + " before processing.", ""},
      {"a name longer than the line", {}, by_id, {}, nullptr,
       "..." + by_id.substr(by_id.size() - 57), "before processing."},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir.file("RVXCNV.OVR"));
    if (!c.settings.empty()) write_settings(c.settings);
    const EnvVar com1("RVX_COM1", nullptr);
    const EnvVar com2("RVX_COM2", c.com2);
    // The device as the program's start resolves it.
    RadioSettings settings;
    std::string error;
    ASSERT_TRUE(resolve_radio_settings(SettingsRule::maint, dir.path().string(),
                                       {c.chosen, "", ""}, settings, error))
        << error;
    context = std::make_unique<MaintContext>();
    context->clock = &clock;
    context->program_dir = dir.path().string();
    context->device = c.device ? c.device : device_source(settings.device);
    esc();
    EXPECT_EQ(run(), MAINT_EXIT_OK);
    EXPECT_TRUE(shown_at(12, 18, c.row12)) << c.row12;
    if (!c.row13.empty()) {
      EXPECT_TRUE(shown_at(13, 18, c.row13)) << c.row13;
    }
  }
}

TEST_F(MaintScreen, UnknownBandEndsTheProgramWith252) {
  radio_from("system-uhf.per");
  RadioMemory mem = core->memory();
  mem[hdr::band_letter.offset] = 'Q';
  radio_with(mem, "03");
  f(1);
  enter();  // the message
  EXPECT_EQ(run(), MAINT_EXIT_UNKNOWN_BAND);
  EXPECT_TRUE(shown("Split not programmed.  Refer to documentation."));
  EXPECT_EQ(commands.back().text, "G9");
}

// The hexadecimal form of a high-power channel: every label in its place, the levels as
// two hexadecimal digits, the bars, the frequencies cut to nine cells.
TEST_F(MaintScreen, ReconfigurationShowsTheChannel) {
  radio_from("system-uhf.per");
  f(1);
  esc();
  esc();
  EXPECT_EQ(run(), MAINT_EXIT_OK);
  EXPECT_TRUE(shown("Reconfigure"));
  EXPECT_TRUE(shown("L3-A"));
  EXPECT_TRUE(shown_at(1, 30, "Reconfiguration"));
  EXPECT_TRUE(shown_at(3, 4, "Mode: 1   Chan: 1     Min             Pwr Hgh:"));
  EXPECT_TRUE(shown_at(3, 75, "Max"));
  EXPECT_TRUE(shown_at(5, 4, "Name: WORKS 1"));
  EXPECT_TRUE(shown_at(6, 42, "Pwr Low:"));
  EXPECT_TRUE(shown_at(7, 6, "Tx: 458.25000"));
  EXPECT_TRUE(shown_at(9, 6, "Rx: 453.25000"));
  EXPECT_TRUE(shown_at(9, 46, "Mod:"));
  EXPECT_TRUE(shown_at(11, 3, "Power: HIGH"));
  EXPECT_TRUE(shown_at(12, 43, "Sq Opn:"));
  EXPECT_TRUE(shown_at(12, 74, "Max"));
  EXPECT_TRUE(shown("Accept"));
  EXPECT_TRUE(shown("Decmal"));
  EXPECT_TRUE(shown("Restre"));
  const LevelSet l = context->model.working_levels[0];
  char hex[3];
  std::snprintf(hex, sizeof hex, "%02X", l.high_power);
  EXPECT_TRUE(shown_at(3, 51, hex));
  EXPECT_TRUE(marker_at(4, 26, bar_marker(false, l.high_power)));
  EXPECT_TRUE(marker_at(10, 36, bar_marker(true, l.modulation)));
  EXPECT_TRUE(marker_at(13, 26, bar_marker(false, l.squelch)));
  EXPECT_TRUE(commands.size() >= 2 && commands.back().text == "G9");
  // Back on the main menu afterwards, with its title block.
  const auto& all = screen.snapshots();
  std::size_t last_screen = 0;
  for (std::size_t i = from; i < all.size(); ++i)
    if (all[i].find("L3-A") != std::string::npos) last_screen = i;
  bool menu_after = false;
  for (std::size_t i = last_screen + 1; i < all.size(); ++i)
    if (all[i].find("W A R N I N G") != std::string::npos && all[i].find("L2-B") != std::string::npos)
      menu_after = true;
  EXPECT_TRUE(menu_after);
}

TEST(LevelBar, MarkerCells) {
  EXPECT_EQ(bar_marker(false, 12), 2);
  EXPECT_EQ(bar_marker(false, 13), 3);
  EXPECT_EQ(bar_marker(false, 255), 51);
  EXPECT_EQ(bar_marker(false, 0), 0);
  EXPECT_EQ(bar_marker(true, 31), 31);
  EXPECT_EQ(level_from_hex("1a"), 26);
  EXPECT_EQ(level_from_hex(""), 0);
  EXPECT_EQ(level_from_hex("G0"), -1);
  EXPECT_EQ(level_from_decimal("256"), 256);
  EXPECT_EQ(level_from_decimal("x"), 0);
}

// Out-of-range input in both bases; the cursor stays with the text as typed. A letter that
// is no hexadecimal digit is refused at the key.
TEST_F(MaintScreen, ValidatorsRefuseOutOfRangeLevels) {
  radio_from("system-uhf.per");
  f(1);
  keys("G");          // beeps, not taken
  key(KEY_CLEAR);
  keys("F9");         // a high-power level: accepted, on to the modulation
  enter();
  key(KEY_CLEAR);
  keys("20");
  enter();
  enter();            // message
  key(KEY_CLEAR);
  keys("1F");
  enter();
  key(KEY_CLEAR);     // squelch
  keys("F9");
  enter();
  enter();            // message
  key(KEY_CLEAR);
  keys("F8");
  enter();
  f(3);               // decimal
  key(KEY_CLEAR);
  keys("256");
  enter();
  enter();            // message
  key(KEY_CLEAR);
  keys("255");
  enter();
  esc();              // leave: unsaved-data window
  f(2);               // continue without saving
  esc();
  EXPECT_EQ(run(), MAINT_EXIT_OK);
  EXPECT_FALSE(shown_at(3, 51, "G"));
  EXPECT_TRUE(shown("TX modulation level is out of range  00-1F"));
  EXPECT_TRUE(shown("Squelch level is out of range  00-F8"));
  EXPECT_TRUE(shown("CAUTION:  The data has not been saved to the"));
  EXPECT_TRUE(writes().empty());
  EXPECT_TRUE(context->hex_base == false);
}

TEST_F(MaintScreen, DecimalFormRefusesTooLargeLevels) {
  radio_from("system-uhf.per");
  f(1);
  f(3);
  key(KEY_CLEAR);
  keys("256");
  enter();
  enter();
  key(KEY_CLEAR);
  keys("200");
  key(KEY_DOWN);
  keys("32");
  enter();
  enter();
  key(KEY_CLEAR);
  esc();
  f(2);
  esc();
  run();
  EXPECT_TRUE(shown("TX high power level is out of range  00-255"));
  EXPECT_TRUE(shown("TX modulation level is out of range  00-31"));
  EXPECT_TRUE(shown_at(3, 51, "200"));
}

// '+' past the largest value wraps to 0 and '-' below 0 to the largest; the bar follows.
TEST_F(MaintScreen, PlusAndMinusWrapAround) {
  radio_from("system-uhf.per");
  f(1);
  key(KEY_CLEAR);
  keys("FF+");  // FF + 1 = 00
  keys("-");    // 00 - 1 = FF
  key(KEY_DOWN);
  key(KEY_CLEAR);
  keys("1F+");  // modulation 1F + 1 = 00
  key(KEY_DOWN);
  key(KEY_CLEAR);
  keys("F8+");  // squelch F8 + 1 = 00
  enter();
  esc();
  f(2);
  esc();
  run();
  EXPECT_TRUE(marker_at(4, 26, 0));
  EXPECT_TRUE(marker_at(4, 26, 51));
  EXPECT_TRUE(shown_at(3, 51, "00"));
  EXPECT_TRUE(shown_at(3, 51, "FF"));
  EXPECT_TRUE(shown_at(9, 51, "00"));
  EXPECT_TRUE(shown_at(12, 51, "00"));
  EXPECT_TRUE(marker_at(10, 36, 0));
}

TEST_F(MaintScreen, BaseSwitchKeepsTheTypedValue) {
  radio_from("system-uhf.per");
  f(1);
  key(KEY_CLEAR);
  keys("1A");
  f(3);
  f(3);
  esc();
  f(2);
  esc();
  run();
  EXPECT_TRUE(shown_at(3, 51, "26 "));
  EXPECT_TRUE(shown(" Hex  "));
  EXPECT_TRUE(context->hex_base);
}

// A low-power channel shows "LOW ", an editable "Pwr Low:" and no high-power value; a
// receive-only channel has an empty "Tx:".
TEST_F(MaintScreen, PowerAndEmptyTransmitFrequency) {
  radio_from("system-uhf.per");
  f(1);
  screen.push_ext(SCAN_PGDN);
  screen.push_ext(SCAN_PGDN);  // channel 3, low power
  f(2);                         // Find
  key(KEY_CLEAR);
  keys("4");
  key(KEY_TAB);
  key(KEY_CLEAR);
  keys("1");
  f(1);                         // mode 4 channel 1: receive only
  esc();
  esc();
  run();
  EXPECT_TRUE(shown_at(11, 3, "Power: LOW "));
  EXPECT_TRUE(shown_at(3, 4, "Mode: 1   Chan: 3"));
  EXPECT_TRUE(shown_at(3, 4, "Mode: 4   Chan: 1"));
  EXPECT_TRUE(shown_at(7, 6, "Tx:          "));
  // The high-power value of the low-power channel is black on black.
  EXPECT_EQ(mode_slot(context->model.record, 1, 3).tx_tone & TX_TONE_HI, 0);
}

// PgDn on the last channel of mode 1 with mode 2 empty goes to mode 3, channel 1; PgUp from
// there back to the last channel of mode 1. The ends say they cannot page further.
TEST_F(MaintScreen, PagingSkipsEmptyModes) {
  radio_from("system-uhf.per");
  RadioMemory mem = core->memory();
  for (int j = 1; j <= 12; ++j)  // mode 2 not in use: no receive frequency
    for (int b = 8; b < 12; ++b) mem[static_cast<std::size_t>(32 * (12 + j) + b)] = 0;
  radio_with(mem, "03");
  f(1);
  screen.push_ext(SCAN_PGUP);  // cannot page up
  enter();
  for (int i = 0; i < 11; ++i) screen.push_ext(SCAN_PGDN);
  screen.push_ext(SCAN_PGDN);  // to mode 3
  screen.push_ext(SCAN_PGUP);  // back to mode 1, channel 12
  f(2);
  key(KEY_CLEAR);
  keys("4");
  key(KEY_TAB);
  key(KEY_CLEAR);
  keys("1");
  f(1);                        // mode 4 channel 1: the last mode
  int last4 = 0;
  for (int j = 1; j <= 12; ++j)
    if (mode_slot(record, 4, j).rx_code > 0) last4 = j;
  for (int j = 1; j <= last4; ++j) screen.push_ext(SCAN_PGDN);  // the last: cannot page down
  enter();
  esc();
  esc();
  run();
  EXPECT_TRUE(shown("Cannot page up."));
  EXPECT_TRUE(shown_at(3, 4, "Mode: 1   Chan: 12"));
  EXPECT_TRUE(shown_at(3, 4, "Mode: 3   Chan: 1 "));
  EXPECT_FALSE(shown_at(3, 4, "Mode: 2"));
  EXPECT_TRUE(shown("Cannot page down."));
  EXPECT_EQ(context->model.last_used_channel[1], 0);

}

TEST_F(MaintScreen, FindChecksItsEntries) {
  radio_from("system-uhf.per");
  f(1);
  screen.push_ext(SCAN_PGDN);  // channel 2
  f(2);
  key(KEY_CLEAR);
  keys("0");
  f(1);
  enter();  // "Invalid mode or channel number."
  key(KEY_CLEAR);
  keys("5");
  f(1);
  enter();  // "Invalid mode number."
  key(KEY_CLEAR);
  keys("2");
  key(KEY_TAB);
  key(KEY_CLEAR);
  keys("4");
  f(1);
  enter();  // "Invalid channel number." (mode 2 uses 3 channels)
  key(KEY_CLEAR);
  keys("1");
  key(KEY_TAB);
  key(KEY_CLEAR);
  keys("257");  // not channel 1, which its low 8 bits are
  f(1);
  enter();  // "Invalid channel number."
  f(2);     // no: stay
  esc();
  esc();
  run();
  EXPECT_TRUE(shown("Find Mode/Channel"));
  EXPECT_TRUE(shown("Invalid mode or channel number."));
  EXPECT_TRUE(shown("Invalid mode number."));
  EXPECT_TRUE(shown("Invalid channel number."));
  EXPECT_FALSE(shown_at(3, 4, "Mode: 2"));
  EXPECT_TRUE(shown("Channel:  257")) << "the window comes back as typed";
  EXPECT_EQ(last_channel_shown(), "Mode: 1   Chan: 2") << "Find left the channel where it was";
}

// Leaving a changed channel asks: F10 returns to the channel, F2 leaves without writing,
// F1 writes.
TEST_F(MaintScreen, UnsavedDataWindow) {
  radio_from("system-uhf.per");
  f(1);
  keys("+");
  esc();
  f(10);  // return to channel
  esc();
  f(2);   // continue without saving
  esc();
  run();
  EXPECT_TRUE(shown("CAUTION:  The data has not been saved to the"));
  EXPECT_TRUE(shown("Return to channel:  Press F10"));
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(core->memory(), before);

  commands.clear();
  f(1);
  keys("+");
  esc();
  f(1);  // save
  esc();
  run();
  ASSERT_EQ(writes().size(), 1u);  // high power: no mark byte
  EXPECT_NE(core->memory(), before);
  EXPECT_EQ(core->memory()[32 + 30], static_cast<std::uint8_t>(before[32 + 30] + 1));
}

// A key typed while maint talks to the radio must not answer a question that leads to a
// write, nor end the notice before the calibration write, nor reach a screen shown after a
// readout: only a key pressed while each is shown counts. The cases run in order on one
// radio (the fifth leaves the calibration channels in it, which the last two find).
TEST_F(MaintScreen, KeysTypedBeforeAQuestionDoNotAnswerIt) {
  radio_from("system-uhf.per");
  struct Press {
    int code;
    bool typed_ahead;
  };
  struct Case {
    const char* question;
    std::vector<Press> keys;
    std::size_t writes;  // "G1" commands the run sends
  } cases[] = {
      // The channel screen and the tracking points after their readouts: '+' then F1 would
      // write a level nobody had seen, F5 ask to write points typed blind.
      {"Reconfiguration",
       {{KEY_F1, false}, {'+', true}, {KEY_F1, true}, {KEY_BACK, false}, {KEY_BACK, false}},
       0},
      {"Tracking Data",
       {{KEY_F6, false}, {'A', true}, {'0', true}, {KEY_F5, true}, {KEY_BACK, false},
        {KEY_BACK, false}},
       0},
      {"CAUTION:  The data has not been saved",  // F1 there saves
       {{KEY_F1, false}, {'+', false}, {KEY_BACK, false}, {KEY_F1, true}, {KEY_F2, false},
        {KEY_BACK, false}},
       0},
      {"W A R N I N G",  // F1 there writes the tracking data
       {{KEY_F6, false}, {'A', false}, {'0', false}, {KEY_F5, false}, {KEY_F1, true},
        {KEY_F2, false}, {KEY_BACK, false}, {KEY_BACK, false}},
       0},
      {"Exit Calibration",  // the backup notice, then F1 there writes the channels back
       {{KEY_F2, false}, {KEY_ENTER, true}, {KEY_ENTER, false}, {KEY_BACK, false},
        {KEY_F1, true}, {KEY_F2, false}, {KEY_BACK, false}},
       64},
      {"An earlier calibration of this radio was never put back",  // Y calibrates
       {{KEY_F2, false}, {'y', true}, {'n', false}, {KEY_BACK, false}},
       0},
      // The calibration screen after the calibration write, which took a while.
      {"RVX CNV Calibration",
       {{KEY_F2, false}, {'y', false}, {KEY_ENTER, false}, {'+', true}, {KEY_F1, true},
        {KEY_BACK, false}, {KEY_F2, false}, {KEY_BACK, false}},
       64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question);
    int ahead = 0;
    for (const Press& p : c.keys) {
      if (p.typed_ahead) {
        screen.type_ahead_key(p.code);
        ++ahead;
      } else {
        key(p.code);
      }
    }
    const std::size_t sent = writes().size();
    const int discarded = screen.typeahead_discarded();
    run();
    EXPECT_TRUE(shown(c.question));
    EXPECT_EQ(screen.typeahead_discarded() - discarded, ahead);
    EXPECT_EQ(screen.keys_pending(), 0u);
    EXPECT_EQ(writes().size() - sent, c.writes);
  }
}

// Accept writes the levels shown; Restore writes back the levels of entry.
TEST_F(MaintScreen, AcceptAndRestore) {
  radio_from("system-uhf.per");
  f(1);
  keys("++");
  f(1);  // accept
  f(7);  // restore
  esc();
  esc();
  run();
  EXPECT_TRUE(shown("Writing data to the radio."));
  ASSERT_EQ(writes().size(), 2u);
  EXPECT_EQ(core->memory()[32 + 30], before[32 + 30]);
  EXPECT_EQ(core->memory()[32 + 25] & 0x40, 0x40) << "the mark stays set";
}

// A stop request (Ctrl+C, a signal) that comes while a channel is written: the write
// runs to its end, the session ends, and nothing typed afterwards is acted on; the report
// says the channel was written.
TEST_F(MaintScreen, StopDuringAWriteFinishesItAndEndsTheProgram) {
  radio_from("system-uhf.per");
  stop_at_command = "G10A0036";  // the block of mode 1, channel 1
  f(1);
  keys("+");
  f(1);
  keys("++");
  f(1);  // never acted on
  f(1);
  EXPECT_EQ(run(), MAINT_EXIT_OK);
  ASSERT_EQ(writes().size(), 1u);
  EXPECT_EQ(commands.back().text, "G9");
  EXPECT_EQ(core->memory()[32 + 30], static_cast<std::uint8_t>(before[32 + 30] + 1));
  EXPECT_EQ(context->stop_report, "Mode 1 channel 1 was written to the radio.");
}

// A stop request that comes with the tracking data's write: the write and its read-back run
// to their end, and the last word says the tracking data were written, not "No channel
// was written.".
TEST_F(MaintScreen, StopDuringATrackingWriteSaysTheTrackingDataWereWritten) {
  radio_from("system-uhf.per");
  stop_at_command = "G11207E0";  // the 18 bytes of tracking points
  f(6);
  keys("A0");
  f(5);
  f(1);  // the warning: write
  EXPECT_EQ(run(), MAINT_EXIT_OK);
  EXPECT_EQ(core->memory()[2016 + 5], 0xA0);
  EXPECT_EQ(commands.back().text, "G9");
  EXPECT_EQ(context->stop_report, "The tracking data were written to the radio and verified.");

  // Without a stop the screen itself said so: nothing is left for the end of the program.
  stop.store(false);
  stop_at_command.clear();
  f(6);
  keys("B0");
  f(5);
  f(1);
  key(KEY_BACK);
  esc();
  EXPECT_EQ(run(), MAINT_EXIT_OK);
  EXPECT_EQ(core->memory()[2016 + 5], 0xB0);
  EXPECT_TRUE(context->stop_report.empty());
}

// A stop request at the end of the readout: the screen is not shown, the keys typed ahead
// are not acted on, nothing is written.
TEST_F(MaintScreen, StopAtTheEndOfTheReadoutEndsWithoutTheScreen) {
  radio_from("system-uhf.per");
  stop_at_command = "G9";
  f(1);
  keys("+");
  f(1);
  EXPECT_EQ(run(), MAINT_EXIT_OK);
  EXPECT_TRUE(writes().empty());
  EXPECT_TRUE(context->stop_report.empty());
  EXPECT_FALSE(shown("L3-A"));
}

TEST_F(MaintScreen, FailedWriteKeepsTheChannelUnsaved) {
  radio_from("system-uhf.per");
  f(1);
  keys("+");
  esc();
  f(1);    // save: the radio does not wake this time
  enter(); // the message; back on the channel, still unsaved
  esc();   // leave again: the window comes back
  f(2);    // now leave without saving
  esc();
  // The radio answers the readout but not the write.
  int wakes = 0;
  line.set_responder([&](std::span<const std::uint8_t> sent, MemoryLine& l) {
    std::string out;
    for (const std::uint8_t b : sent) {
      if (b == RADIO_WAKE_CHAR && ++wakes > 1) continue;
      core->receive(b, out);
    }
    if (!sent.empty() && sent[0] == 'G') commands.push_back({std::string(sent.begin(), sent.end()), clock.now()});
    if (!out.empty()) l.deliver(out);
  });
  run();
  EXPECT_TRUE(shown("Writing data to the radio."));
  EXPECT_TRUE(shown("Error - Check Connections. Recycle power on radio."));
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(core->memory(), before);
  int windows = 0;
  bool was_shown = false;
  for (std::size_t i = from; i < screen.snapshots().size(); ++i) {
    const bool now = screen.snapshots()[i].find("CAUTION:") != std::string::npos;
    if (now && !was_shown) ++windows;
    was_shown = now;
  }
  EXPECT_GE(windows, 2) << "the unsaved-data window is still shown after the failed write";
}

// The first screen of the last run that shows `a` and `b` together.
std::string first_screen_with(const std::vector<std::string>& snaps, std::size_t from,
                              const std::string& a, const std::string& b) {
  for (std::size_t i = from; i < snaps.size(); ++i)
    if (snaps[i].find(a) != std::string::npos && snaps[i].find(b) != std::string::npos) return snaps[i];
  return {};
}

// Reconfiguration, then Calibration in the same run of the program: the calibration screen
// starts exactly as it does in a run that goes to Calibration at once, although the
// Reconfiguration before it hid a power entry, opened Find and switched the base there and
// back. Every key the screens changed is back as it was after each run.
TEST_F(MaintScreen, TheChannelScreenStartsCleanOnItsSecondRun) {
  radio_from("system-uhf.per");
  f(1);
  screen.push_ext(SCAN_PGDN);
  screen.push_ext(SCAN_PGDN);  // channel 3: low power, the high-power entry hidden
  f(2);                        // Find: typed into, then left
  keys("2");
  esc();
  f(3);
  f(3);   // decimal and back
  esc();  // leave Reconfiguration
  f(2);
  enter();  // the backup's notice
  esc();    // Exit Calibration
  f(1);     // restore
  esc();
  const auto keys_before = key_map;
  EXPECT_EQ(run(), MAINT_EXIT_OK);
  EXPECT_EQ(key_map, keys_before);
  EXPECT_TRUE(shown("Find Mode/Channel"));
  EXPECT_TRUE(shown("LOW "));
  const std::string second = first_screen_with(screen.snapshots(), from, "L3-B", "CAL 01");
  ASSERT_FALSE(second.empty());

  context = std::make_unique<MaintContext>();

  context->clock = &clock;
  context->program_dir = dir.path().string();
  context->device = line.source();
  context->stop = &stop;
  radio_from("system-uhf.per");
  f(2);
  enter();
  esc();
  f(1);
  esc();
  EXPECT_EQ(run(), MAINT_EXIT_OK);
  EXPECT_EQ(key_map, keys_before);
  const std::string fresh = first_screen_with(screen.snapshots(), from, "L3-B", "CAL 01");
  ASSERT_FALSE(fresh.empty());
  EXPECT_EQ(second, fresh);
}

// A key changed before the screen runs is given back as it was, not as its default.
TEST_F(MaintScreen, TheChannelScreenGivesBackTheKeysAsItFoundThem) {
  HeadlessScreen started;  // this test runs the screen without the main menu
  radio_from("system-uhf.per");
  ASSERT_EQ(read_radio_session(*context), Readout::ok);
  key_map[KEYMAP_F1 + 2] = -25;
  key_map[KEYMAP_PLUS] = -24;
  started.push_char(CH_ESC);
  run_channel_screen(*context, ChannelScreenOptions{});
  EXPECT_EQ(key_map[KEYMAP_F1 + 2], -25);
  EXPECT_EQ(key_map[KEYMAP_PLUS], -24);
}

}  // namespace
