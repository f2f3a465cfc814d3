// A radio swapped on the bench between the readout and a write: every kind of write maint
// makes checks first that the radio on the cable is the one it read, and writes nothing
// into another.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "common/state_files.h"
#include "link/radio_session.h"
#include "maint/calibration.h"
#include "maint/maint_test_support.h"
#include "maint/screens.h"
#include "maint/tracking.h"
#include "maint/write_back.h"
#include "screen/keyboard.h"

namespace {

enum class Write { channel, tracking, calibration, restore };

class OtherRadio : public MaintTest {
 protected:
  // Radio A answers until the command after the `count`-th one that begins with `prefix`
  // has been sent; from that send on, radio B does (the swap happens while the program
  // waits between the two).
  void swap_after(const std::string& prefix, int count) {
    line.set_responder([this, prefix, count](std::span<const std::uint8_t> sent, MemoryLine& l) {
      const std::string text(sent.begin(), sent.end());
      if (seen >= count && !swapped) swapped = true;
      RadioCore& radio = swapped ? *other : *core;
      std::string out;
      for (const std::uint8_t b : sent) radio.receive(b, out);
      if (!text.empty() && text[0] == 'G') {
        commands.push_back({text, clock.now()});
        if (swapped) after_swap.push_back(text);
        if (text.rfind(prefix, 0) == 0) ++seen;
      }
      if (!out.empty()) l.deliver(out);
    });
  }

  // Radio B: the same kind, programmed alike, calibrated differently at the factory; or,
  // with a block number, its twin: the same identification, header and tracking data
  // (radios of one band fresh from the factory, clones), one channel block of its own.
  void other_radio_like_a(std::size_t twin_block = 0) {
    RadioMemory memory = core->memory();
    const std::size_t changed = twin_block != 0 ? twin_block * 32 : image_map::tracking.offset;
    const std::size_t at = changed + (twin_block != 0 ? 0 : 5);  // a name letter, a level
    memory[at] = static_cast<std::uint8_t>(memory[at] ^ 0x10);
    set_block_checksum(std::span<std::uint8_t, 32>(memory.data() + changed, 32));
    other = std::make_unique<RadioCore>(memory, default_identification(kind_of(record)), RadioFaults{});
    other_before = other->memory();
  }

  bool wrote_after_swap() const {
    for (const std::string& c : after_swap)
      if (c.rfind("G1", 0) == 0) return true;
    return false;
  }

  std::unique_ptr<RadioCore> other;
  RadioMemory other_before{};
  std::vector<std::string> after_swap;
  int seen = 0;
  bool swapped = false;
};

TEST_F(OtherRadio, NoWriteGoesIntoARadioOtherThanTheOneRead) {
  const struct {
    Write write;
    const char* example;
    const char* prefix;  // the swap follows the count-th command with this beginning
    int count;
    const char* log;     // what the programming log says of the refused write
    std::size_t twin_block;  // B is A's twin but for this block (0: B's tracking differs)
  } cases[] = {
      // After the readout's session ends, before the accepted channel goes out.
      {Write::channel, "system-uhf.per", "G9", 1, "mode 1 channel 3 levels\trefused", 0},
      // ... into a twin whose channel 3 is its own.
      {Write::channel, "system-uhf.per", "G9", 1, "mode 1 channel 3 levels\trefused", 3},
      // After the tracking screen's read, before F5 and F1.
      {Write::tracking, "standard-vhf.per", "G9", 1, "tracking data\trefused", 0},
      // While the backup's notice waits for a key, before the calibration write; the twin
      // differs in a channel the calibration does not replace, yet the write covers it.
      {Write::calibration, "system-800.per", "G3", 1, "calibration channels\trefused", 0},
      {Write::calibration, "system-800.per", "G3", 1, "calibration channels\trefused", 9},
      // During the calibration screen (the readout's, the check's and the verify's "G3"
      // done), before the restore at its exit.
      {Write::restore, "system-uhf.per", "G3", 3, "channels restored after calibration\trefused", 0},
      {Write::restore, "system-uhf.per", "G3", 3, "channels restored after calibration\trefused", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.example) + (c.twin_block != 0 ? ", twin" : ""));
    HeadlessScreen screen;
    radio_from(c.example);
    other_radio_like_a(c.twin_block);
    messages.clear();
    commands.clear();
    after_swap.clear();
    seen = 0;
    swapped = false;
    swap_after(c.prefix, c.count);

    switch (c.write) {
      case Write::channel: {
        ASSERT_EQ(read_radio_session(*context), Readout::ok);
        LevelSet w = context->model.levels_as_read[static_cast<std::size_t>(level_index(1, 3))];
        w.squelch = static_cast<std::uint8_t>(w.squelch + 3);
        EXPECT_EQ(write_channel_session(*context, 1, 3, w), WriteOutcome::other_radio);
        break;
      }
      case Write::tracking:
        screen.push_keys("A0");
        screen.push_key(KEY_F5);   // Prog
        screen.push_key(KEY_F1);   // yes, write
        screen.push_key(KEY_ENTER);
        screen.push_key(KEY_BACK);
        tracking_data(*context);
        break;
      case Write::calibration:
        screen.push_key(KEY_ENTER);  // the backup's notice
        screen.push_key(KEY_ENTER);
        screen.push_key(KEY_BACK);   // should the write have gone out: leave the screen
        screen.push_key(KEY_F2);     // without restoring
        calibrate(*context);
        break;
      case Write::restore:
        screen.push_key(KEY_ENTER);  // the backup's notice
        screen.push_key(KEY_BACK);   // leave the calibration screen
        screen.push_key(KEY_F1);     // restore the channels
        screen.push_key(KEY_ENTER);
        screen.push_key(KEY_ENTER);
        calibrate(*context);
        break;
    }
    ASSERT_TRUE(swapped) << "the radios were swapped before the write";
    EXPECT_FALSE(wrote_after_swap());
    EXPECT_EQ(other->memory(), other_before) << "the other radio is unchanged";
    EXPECT_TRUE(said(OTHER_RADIO_TEXT));
    ASSERT_FALSE(after_swap.empty());
    EXPECT_EQ(after_swap.back(), "G9") << "the session ends";
    const auto log = read_bytes(programming_log_path());
    const std::string logged(log.begin(), log.end());
    EXPECT_NE(logged.find(c.log), std::string::npos) << logged;
    const std::string what(c.log, std::strcspn(c.log, "\t"));
    EXPECT_EQ(logged.find(what + "\tverified"), std::string::npos) << logged;
    if (c.write == Write::restore) {
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(state.path() / "rvx"),
                              std::filesystem::directory_iterator()),
                std::ptrdiff_t{3})
          << "the backup, its marker and the log stay";
    }
    std::filesystem::remove_all(state.path() / "rvx");
  }
}

// The radio read, on the cable again, but its answer to "G2" is lost (a bad cable): an
// empty identification would pass for any radio of the same memory, so every kind of write
// is refused before anything is sent, and says why.
TEST_F(OtherRadio, NoWriteGoesIntoARadioThatDoesNotIdentifyItself) {
  const struct {
    Write write;
    const char* example;
    const char* prefix;
    int count;
    const char* log;
  } cases[] = {
      {Write::channel, "system-uhf.per", "G9", 1, "mode 1 channel 3 levels\trefused: the radio did not identify itself"},
      {Write::tracking, "standard-vhf.per", "G9", 1, "tracking data\trefused: the radio did not identify itself"},
      {Write::calibration, "system-800.per", "G3", 1, "calibration channels\tnot written"},
      // After the readout's, the check's and the verify's "G3".
      {Write::restore, "system-uhf.per", "G3", 3,
       "channels restored after calibration\trefused: the radio did not identify itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.example);
    HeadlessScreen screen;
    radio_from(c.example);
    other = std::make_unique<RadioCore>(core->memory(), default_identification(kind_of(record)),
                                        RadioFaults{.no_id = true});
    other_before = other->memory();
    messages.clear();
    commands.clear();
    after_swap.clear();
    seen = 0;
    swapped = false;
    swap_after(c.prefix, c.count);

    switch (c.write) {
      case Write::channel: {
        ASSERT_EQ(read_radio_session(*context), Readout::ok);
        LevelSet w = context->model.levels_as_read[static_cast<std::size_t>(level_index(1, 3))];
        w.squelch = static_cast<std::uint8_t>(w.squelch + 3);
        EXPECT_EQ(write_channel_session(*context, 1, 3, w), WriteOutcome::not_identified);
        break;
      }
      case Write::tracking:
        screen.push_keys("A0");
        screen.push_key(KEY_F5);
        screen.push_key(KEY_F1);
        screen.push_key(KEY_ENTER);
        screen.push_key(KEY_BACK);
        tracking_data(*context);
        break;
      case Write::calibration:
        screen.push_key(KEY_ENTER);
        screen.push_key(KEY_ENTER);
        calibrate(*context);
        break;
      case Write::restore:
        screen.push_key(KEY_ENTER);
        screen.push_key(KEY_BACK);
        screen.push_key(KEY_F1);
        screen.push_key(KEY_ENTER);
        screen.push_key(KEY_ENTER);
        calibrate(*context);
        break;
    }
    ASSERT_TRUE(swapped);
    EXPECT_FALSE(wrote_after_swap());
    EXPECT_EQ(other->memory(), other_before);
    EXPECT_TRUE(said(NO_IDENTIFICATION_TEXT));
    EXPECT_FALSE(said(OTHER_RADIO_TEXT)) << "the radio may well be the one read";
    ASSERT_FALSE(after_swap.empty());
    EXPECT_EQ(after_swap.back(), "G9") << "the session ends";
    if (c.log != nullptr) {
      const auto log = read_bytes(programming_log_path());
      EXPECT_NE(std::string(log.begin(), log.end()).find(c.log), std::string::npos);
    }
    std::filesystem::remove_all(state.path() / "rvx");
  }
  // A radio that never identified itself, from the readout on: its empty identification
  // matches itself, yet nothing tells which layout it keeps, so nothing is written.
  HeadlessScreen screen;
  radio_from("system-uhf.per", RadioFaults{.no_id = true});
  ASSERT_EQ(read_radio_session(*context), Readout::ok);
  commands.clear();
  messages.clear();
  LevelSet w = context->model.levels_as_read[static_cast<std::size_t>(level_index(1, 3))];
  w.squelch = static_cast<std::uint8_t>(w.squelch + 3);
  EXPECT_EQ(write_channel_session(*context, 1, 3, w), WriteOutcome::not_identified);
  EXPECT_EQ(core->memory(), before);
  EXPECT_TRUE(said(NO_IDENTIFICATION_TEXT));
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ(commands.back().text, "G9");
}

}  // namespace
