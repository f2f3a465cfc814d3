/*
 * Exercises the tracking screen and its write against a simulated radio on an in-memory line. The
 * first tests check only how points become block bytes; TrackingTest adds the radio and a
 * responder that feeds it each send, and TrackingScreen adds a headless display with queued keys.
 * A test on the line calls start_radio first, because that installs the responder, and one that
 * needs lost answers replaces the responder afterwards. Keys are queued before the screen is
 * called, since the call returns only when the screen is left.
 */
#include "maint/tracking.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "common/state_files.h"
#include "maint/context.h"
#include "maint/screens.h"
#include "link/link_test_support.h"
#include "screen/backend/headless.h"
#include "screen/keyboard.h"
#include "screen/window.h"
#include "sim/radio_core.h"
#include "tests/support/env_var.h"
#include "tests/support/temp_dir.h"

namespace {

// Fills the points from the front and leaves the rest zero: points_of({0x90}) is 90h in the low
// Pwr-High point and 20 zeros. The list may hold at most TRACKING_POINTS values.
std::array<std::uint8_t, TRACKING_POINTS> points_of(std::initializer_list<int> first) {
  std::array<std::uint8_t, TRACKING_POINTS> p{};
  std::size_t i = 0;
  for (const int v : first) p[i++] = static_cast<std::uint8_t>(v);
  return p;
}

// Point index of a screen row (0 "Pwr-High" ... 6 talkaround "TX Mod") and column.
constexpr std::size_t at(int row, int col) { return static_cast<std::size_t>(row * 3 + col); }

// Odd sums show the rounding: 11h + 20h is 31h, so byte 6 is 18h, and 00h + 01h gives 00h in byte
// 13. FFh + 20h is 11Fh, more than a byte holds, so byte 8 becomes 8Fh only if the sum is formed
// in a wider type.
TEST(StoreTrackingPoints, InBetweenBytesAreTheMeansRoundedDown) {
  std::array<std::uint8_t, 32> t{};
  // EEh is neither zero nor a value computed below, so a byte left alone is told apart from one
  // that was cleared.
  t.fill(0xEE);
  auto p = points_of({});
  p[at(3, 0)] = 0x10, p[at(3, 1)] = 0x20, p[at(3, 2)] = 0x30;  // Sqlch Op
  p[at(0, 0)] = 0x11, p[at(0, 1)] = 0x20, p[at(0, 2)] = 0xFF;  // Pwr-High
  p[at(2, 0)] = 0x1F, p[at(2, 1)] = 0x00, p[at(2, 2)] = 0x01;  // TX Mod
  store_tracking_points(t, p, false);
  EXPECT_EQ(t[0], 0x10);
  EXPECT_EQ(t[1], 0x18);
  EXPECT_EQ(t[2], 0x20);
  EXPECT_EQ(t[3], 0x28);
  EXPECT_EQ(t[4], 0x30);
  EXPECT_EQ(t[5], 0x11);
  EXPECT_EQ(t[6], 0x18) << "(11h + 20h) / 2 rounds down";
  EXPECT_EQ(t[8], (0xFF + 0x20) / 2);
  EXPECT_EQ(t[11], 0x0F);
  EXPECT_EQ(t[13], 0x00);
  // Without talkaround the bytes from 18 on are left as they were.
  for (std::size_t i = 18; i < 32; ++i) EXPECT_EQ(t[i], 0xEE) << i;
}

// The points rise in steps of 4 from 40h to 90h, so no two are alike and a point stored in
// another's byte is noticed.
TEST(StoreTrackingPoints, TalkaroundPointsAndTheirInBetweenBytesOn800MHz) {
  std::array<std::uint8_t, 32> t{};
  auto p = points_of({});
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(0x40 + 4 * i);
  store_tracking_points(t, p, true);
  for (std::size_t i = 0; i < p.size(); ++i) EXPECT_EQ(t[TRACKING_POINT_BYTES[i]], p[i]);
  EXPECT_EQ(t[22], (t[21] + t[23]) / 2);
  EXPECT_EQ(t[24], (t[25] + t[23]) / 2);
  EXPECT_EQ(t[27], (t[26] + t[28]) / 2);
  EXPECT_EQ(t[29], (t[30] + t[28]) / 2);
  EXPECT_EQ(t[31], 0) << "the checksum is the write's business";
}

// The simulated radio on the in-memory line, with the time of every send.
class TrackingTest : public LinkTest {
 protected:
  // Points the state folder at a temporary directory, where the screen tests later find the
  // programming log through programming_log_path().
  void SetUp() override {
    LinkTest::SetUp();
    state_folder.emplace(STATE_FOLDER_VARIABLE, state.path().string().c_str());
  }
  void TearDown() override {
    state_folder.reset();
    LinkTest::TearDown();
  }

  // Builds factory memory for the band letter and a radio on it, then answers each send with what
  // the radio returns to its bytes; an empty answer delivers nothing. Tests compare memory with
  // radio->memory() to show that nothing was stored. A second call within a test works because the
  // responder looks up radio at each send.
  void start_radio(char band, RadioFaults faults = {}) {
    memory = factory_memory({.band_letter = band, .kind = RadioKind::system});
    radio = std::make_unique<RadioCore>(memory, "05", faults);
    line.set_responder([this](std::span<const std::uint8_t> sent, MemoryLine& l) {
      send_times.push_back(clock.now());
      std::string out;
      for (const std::uint8_t b : sent) radio->receive(b, out);
      if (!out.empty()) l.deliver(out);
    });
  }

  // The sends that are "G1" writes, and when each went out.
  std::vector<std::pair<std::string, std::uint32_t>> writes() const {
    // The i-th send is paired with the i-th recorded time, so the responder must add to send_times
    // at each call. The responders that do not are in tests that never call writes().
    std::vector<std::pair<std::string, std::uint32_t>> out;
    const auto all = line.sends();
    for (std::size_t i = 0; i < all.size(); ++i)
      if (all[i].rfind("G1", 0) == 0) out.emplace_back(all[i], send_times[i]);
    return out;
  }

  ConstBlock radio_tracking() const {
    // 2016 is 07E0h, the block's address in the radio; its last byte, 2047, is 07FFh, where the
    // checksum is sent.
    return ConstBlock(radio->memory().data() + 2016, 32);
  }

  // Declared before state_folder so that the directory outlives the setting that names it: members
  // are destroyed in reverse order.
  TempDir state;
  std::optional<EnvVar> state_folder;  // the state folder, set to one inside it
  RadioMemory memory{};
  std::unique_ptr<RadioCore> radio;
  std::vector<std::uint32_t> send_times;
};

// The block command is G1, 12h for 18 bytes and the address 07E0, then two hexadecimal digits for
// each byte: 8 + 36 characters. The checksum follows as a write of one byte to 07FF.
TEST_F(TrackingTest, WriteSendsEighteenBytesPausesThenTheChecksum) {
  start_radio('V');
  ASSERT_EQ(port.open(), LinkError::none);
  RadioImage image;
  // The image must start as the radio's own memory: the checksum also covers bytes 18 to 30, which
  // are not sent, so it fits the radio's block only if both hold the same there.
  image.bytes = memory;
  const std::array<std::uint8_t, 13> talkaround_before = [&] {
    std::array<std::uint8_t, 13> a{};
    std::memcpy(a.data(), image.bytes.data() + 2016 + 18, 13);
    return a;
  }();
  // In row order: Pwr-High, Pwr-Low, TX Mod, Sqlch Op. The last row's 10h and 20h give the 18h
  // expected in byte 1 below.
  auto p = points_of({0x90, 0xA0, 0xB0, 0x30, 0x38, 0x40, 0x10, 0x14, 0x18, 0x10, 0x20, 0x30});
  EXPECT_EQ(send_tracking(port, image, p), WriteOutcome::written);

  const auto w = writes();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].first.substr(0, 8), "G11207E0");
  EXPECT_EQ(w[0].first.size(), 8u + 36u);
  EXPECT_EQ(w[1].first.substr(0, 8), "G10107FF");
  EXPECT_EQ(w[1].first.size(), 8u + 2u);
  // The clock counts hundredths of a second, so 100 is the whole pause; the limit of 110 leaves a
  // little for the sending itself.
  EXPECT_GE(w[1].second - w[0].second, 100u) << "1.00 s between block and checksum";
  EXPECT_LT(w[1].second - w[0].second, 110u);
  // The radio holds the points, the in-between bytes and a checksum over all 31 bytes; the
  // talkaround bytes it never got are those it had.
  EXPECT_TRUE(block_checksum_ok(radio_tracking()));
  EXPECT_EQ(radio_tracking()[1], 0x18);
  EXPECT_EQ(std::memcmp(radio_tracking().data() + 18, talkaround_before.data(), 13), 0);
  // and it was read back
  EXPECT_NE(line.sent().find("G42007E0"), std::string::npos);
}

// 1Fh is 31 bytes, the whole block but for its checksum, hence 8 + 62 characters.
TEST_F(TrackingTest, On800MHzAllThirtyOneBytesWithoutPause) {
  start_radio('Z');
  ASSERT_EQ(port.open(), LinkError::none);
  RadioImage image;
  image.bytes = memory;
  auto p = points_of({});
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(0x10 + i);
  EXPECT_EQ(send_tracking(port, image, p), WriteOutcome::written);
  const auto w = writes();
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w[0].first.substr(0, 8), "G11F07E0");
  EXPECT_EQ(w[0].first.size(), 8u + 62u);
  EXPECT_EQ(w[1].first.substr(0, 8), "G10107FF");
  EXPECT_LT(w[1].second - w[0].second, 10u) << "no pause";
  EXPECT_TRUE(block_checksum_ok(radio_tracking()));
  EXPECT_EQ(radio_tracking()[TRACKING_POINT_BYTES[20]], 0x10 + 20);
}

// The first radio garbles block byte 5, the low Pwr-High point. Only comparing the read-back can
// show that, so the step is differs.
TEST_F(TrackingTest, AWriteThatDoesNotStickIsReportedAndOneNeverMadeSendsNothing) {
  start_radio('V', {.corrupt_write = 2016 + 5});
  ASSERT_EQ(port.open(), LinkError::none);
  RadioImage image;
  image.bytes = memory;
  const WriteOutcome stuck = send_tracking(port, image, points_of({0x90}));
  EXPECT_EQ(stuck, WriteOutcome::failed);
  EXPECT_EQ(stuck.step, WriteOutcome::Step::differs);
  port.close();

  // Fresh memory and a fresh radio, so that the comparison at the end is not disturbed by the
  // first write.
  start_radio('V', {.no_wake = true});
  line.clear_sent();
  ASSERT_EQ(port.open(), LinkError::none);
  EXPECT_EQ(send_tracking(port, image, points_of({0x90})), WriteOutcome::no_wake);
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(radio->memory(), memory);
}

TEST_F(TrackingTest, ACablePulledDuringTheWriteIsASendFailure) {
  start_radio('V');
  // The simulated radio takes the G1 bytes before the line vanishes, yet the failed step is the
  // send and the cause stays device_lost, not a timeout.
  line.set_responder([this](std::span<const std::uint8_t> sent, MemoryLine& l) {
    std::string out;
    for (const std::uint8_t b : sent) radio->receive(b, out);
    if (std::string(sent.begin(), sent.end()).rfind("G1", 0) == 0) {
      l.vanish();
      return;
    }
    if (!out.empty()) l.deliver(out);
  });
  ASSERT_EQ(port.open(), LinkError::none);
  RadioImage image;
  image.bytes = memory;
  const WriteOutcome pulled = send_tracking(port, image, points_of({0x90}));
  EXPECT_EQ(pulled, WriteOutcome::failed);
  EXPECT_EQ(pulled.step, WriteOutcome::Step::send);
  EXPECT_EQ(pulled.cause.error, LinkError::device_lost);
}

// Joins the rows without a separator, so a search can also match text running from one row into
// the next.
std::string window_text(const Window* w) {
  std::string out;
  for (int r = 0; r < w->rows; ++r)
    for (int c = 0; c < w->cols; ++c) out += static_cast<char>(w->ch_at(r, c));
  return out;
}

// The whole screen on the headless display.
class TrackingScreen : public TrackingTest {
 protected:
  // Searches the snapshots, not just the final picture: a text overwritten later still counts, and
  // false means that it was in none of them.
  bool shown(const std::string& text) const {
    for (const std::string& s : screen.snapshots())
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  bool said(const std::string& text) const {
    for (const ShownMessage& m : messages)
      if (m.text == text) return true;
    return false;
  }
  HeadlessScreen screen;
};

TEST_F(TrackingScreen, ShowsTheRadiosPointsWithoutTalkaround) {
  start_radio('V');
  screen.push_key(KEY_BACK);
  MaintContext context;
  context.events = &recorder;
  context.device = line.source();
  context.clock = &clock;
  tracking_data(context);
  const RadioMemory& m = radio->memory();
  char row[64];
  // Bytes 5, 7 and 9 hold the row's points; bytes 6 and 8 are the means between them and have no
  // column.
  std::snprintf(row, sizeof row, "Pwr-High     %02X       %02X       %02X", m[2016 + 5], m[2016 + 7],
                m[2016 + 9]);
  EXPECT_TRUE(shown(row)) << screen.text();
  EXPECT_TRUE(shown("Low     Medium    High"));
  EXPECT_FALSE(shown("Talkaround"));
  EXPECT_TRUE(shown("Tracking Data")) << "title";
  EXPECT_TRUE(shown("L1-A"));
  EXPECT_NE(window_text(title_window).find("L0-A"), std::string::npos)
      << "the main menu's title on the way out";
  EXPECT_EQ(key_map[KEYMAP_F1 + 4], KEY_F5);
  EXPECT_EQ(radio->memory(), memory) << "nothing written";
}

TEST_F(TrackingScreen, TalkaroundRowsOnAn800MHzRadio) {
  start_radio('Z');
  screen.push_key(KEY_BACK);
  tracking_data_screen({.events = &recorder, .device = line.source(), .clock = &clock});
  EXPECT_TRUE(shown("Talkaround: (800 band radios only)"));
}

// A letter that is no hexadecimal digit is refused at the key (with a beep), so a point
// never holds one.
TEST_F(TrackingScreen, RefusedValuesKeepTheCursorAndWriteNothing) {
  start_radio('V');
  // The 1 is taken and the g refused, hence exactly one beep. The keys leave the screen without
  // F5, so nothing may reach the radio.
  screen.push_keys("1g");
  screen.push_key(KEY_ENTER);
  screen.push_key(KEY_BACK);
  const int beeps = screen.beeps();
  tracking_data_screen({.events = &recorder, .device = line.source(), .clock = &clock});
  EXPECT_EQ(screen.beeps() - beeps, 1);
  EXPECT_FALSE(shown("1G"));
  EXPECT_EQ(radio->memory(), memory);
}

TEST_F(TrackingScreen, ModulationAboveOneFIsRefused) {
  start_radio('V');
  // Pwr-High (3 entries), Pwr-Low (3), then the first TX Mod entry.
  for (int i = 0; i < 6; ++i) screen.push_key(KEY_ENTER);
  // 20h is one above the limit of 1Fh, the smallest value this entry must refuse.
  screen.push_keys("20");
  screen.push_key(KEY_ENTER);
  screen.push_key(KEY_ENTER);
  screen.push_key(KEY_CLEAR);
  screen.push_key(KEY_BACK);
  tracking_data_screen({.events = &recorder, .device = line.source(), .clock = &clock});
  EXPECT_TRUE(shown("Tx Modulation out of range  00-1F"));
}

// Two runs on one radio, each typing A0h into the low Pwr-High point, block byte 5. The check that
// writes() is empty has to come before the second run, because the line keeps the sends of both.
TEST_F(TrackingScreen, F2InTheWarningWritesNothingF1Writes) {
  start_radio('V');
  screen.push_keys("A0");
  screen.push_key(KEY_F5);
  screen.push_key(KEY_F2);
  screen.push_key(KEY_BACK);
  tracking_data_screen({.events = &recorder, .device = line.source(), .clock = &clock});
  EXPECT_TRUE(shown("W A R N I N G"));
  EXPECT_EQ(radio->memory(), memory);
  EXPECT_TRUE(writes().empty());

  screen.push_keys("A0");
  screen.push_key(KEY_F5);
  screen.push_key(KEY_F1);
  screen.push_key(KEY_BACK);
  tracking_data_screen({.events = &recorder, .device = line.source(), .clock = &clock});
  EXPECT_TRUE(said("Writing tracking data to the radio"));
  EXPECT_EQ(radio->memory()[2016 + 5], 0xA0);
  EXPECT_TRUE(block_checksum_ok(radio_tracking()));
  EXPECT_EQ(line.sent().substr(line.sent().size() - 2), "G9");
  // The log has the write.
  const auto log = read_bytes(programming_log_path());
  EXPECT_NE(std::string(log.begin(), log.end()).find("tracking data\tverified"), std::string::npos);
}

// A check before the write that could not be read is a failed check, not another radio:
// nothing is sent, the link's read failure is shown, and the log says what failed.
TEST_F(TrackingScreen, ACheckThatCannotBeReadIsNotTakenForAnotherRadio) {
  start_radio('V');
  screen.push_keys("A0");
  screen.push_key(KEY_F5);
  screen.push_key(KEY_F1);
  screen.push_key(KEY_ENTER);
  screen.push_key(KEY_BACK);
  // After the read the radio wakes and identifies itself, but its "G4" answers are lost.
  line.set_responder([this](std::span<const std::uint8_t> sent, MemoryLine& l) {
    send_times.push_back(clock.now());
    std::string out;
    for (const std::uint8_t b : sent) radio->receive(b, out);
    // The screen's first read ends its session with G9, so that read is still answered and only
    // later G4 answers are dropped. The size is tested before the two characters are looked at.
    const bool lost = line.sent().find("G9") != std::string::npos && sent.size() >= 2 &&
                      sent[0] == 'G' && sent[1] == '4';
    if (!out.empty() && !lost) l.deliver(out);
  });
  tracking_data_screen({.events = &recorder, .device = line.source(), .clock = &clock});
  EXPECT_TRUE(said("Read failed. Check Connection."));
  EXPECT_FALSE(said(OTHER_RADIO_TEXT));
  EXPECT_TRUE(writes().empty());
  EXPECT_EQ(radio->memory(), memory);
  const auto log = read_bytes(programming_log_path());
  const std::string text(log.begin(), log.end());
  EXPECT_NE(text.find("tracking data\tfailed: the radio could not be checked: No answer in time\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(tracking_write_report({WriteOutcome::Step::check, {LinkError::timed_out, 0, ""}}),
            "Nothing was written: the radio could not be checked.");
}

// A read-back that could not be read is not a difference: the link says the read failed,
// the write error does not claim that the radio holds other data, and the log says so.
TEST_F(TrackingScreen, AReadBackThatCannotBeReadIsNotADifference) {
  start_radio('V');
  screen.push_keys("A0");
  screen.push_key(KEY_F5);
  screen.push_key(KEY_F1);
  for (int i = 0; i < 3; ++i) screen.push_key(KEY_ENTER);
  screen.push_key(KEY_BACK);
  // The answers to every "G4" after the write are lost.
  line.set_responder([this](std::span<const std::uint8_t> sent, MemoryLine& l) {
    send_times.push_back(clock.now());
    std::string out;
    for (const std::uint8_t b : sent) radio->receive(b, out);
    // G1 first goes out with the write, so the screen's read and the check before the write are
    // still answered.
    const bool lost = line.sent().find("G1") != std::string::npos && sent.size() >= 2 &&
                      sent[0] == 'G' && sent[1] == '4';
    if (!out.empty() && !lost) l.deliver(out);
  });
  tracking_data_screen({.events = &recorder, .device = line.source(), .clock = &clock});
  EXPECT_FALSE(writes().empty());
  EXPECT_TRUE(said("Read failed. Check Connection."));
  ASSERT_TRUE(said("Write Error - Data not updated in radio."));
  // With no bytes read back there was nothing to compare, so no message may speak of a difference.
  for (const ShownMessage& m : messages)
    EXPECT_EQ(m.second.find("differ"), std::string::npos) << m.text << " / " << m.second;
  const auto log = read_bytes(programming_log_path());
  const std::string text(log.begin(), log.end());
  EXPECT_NE(text.find("tracking data\tfailed: not read back: No answer in time\n"), std::string::npos)
      << text;
}

TEST_F(TrackingScreen, ARadioThatDoesNotWakeForTheWriteIsReported) {
  start_radio('V');
  screen.push_keys("A0");
  screen.push_key(KEY_F5);
  screen.push_key(KEY_F1);
  screen.push_key(KEY_ENTER);
  screen.push_key(KEY_BACK);
  // The radio goes quiet after the read.
  line.set_responder([this](std::span<const std::uint8_t> sent, MemoryLine& l) {
    std::string out;
    for (const std::uint8_t b : sent) radio->receive(b, out);
    // The radio still receives everything; only its answers stop once G9 has gone out, so the
    // second session's wake-up gets no reply.
    if (!out.empty() && line.sent().find("G9") == std::string::npos) l.deliver(out);
  });
  tracking_data_screen({.events = &recorder, .device = line.source(), .clock = &clock});
  EXPECT_TRUE(said("Error - Check Connections. Recycle power on radio."));
  EXPECT_EQ(radio->memory(), memory);
}

}  // namespace
