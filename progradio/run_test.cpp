#include "progradio/run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "common/personality.h"
#include "image/layout.h"
#include "link/backend/memory_serial.h"
#include "link/clock.h"
#include "link/port.h"
#include "progradio/image_builder.h"
#include "screen/backend/headless.h"
#include "screen/keyboard.h"
#include "sim/radio_core.h"
#include "tests/support/temp_dir.h"

namespace {

std::tm fixed_time() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 22;
  t.tm_hour = 10;
  return t;
}

HeadlessOptions no_ui_start() {
  HeadlessOptions o;
  o.start_ui = false;  // the run starts and stops the screen itself
  return o;
}

RadioKind kind_of(const PersonalityRecord& r) {
  return r.radio_type == RADIO_SCAN ? RadioKind::scan
         : r.radio_type == RADIO_SYSTEM ? RadioKind::system
                                        : RadioKind::standard;
}

// One programming run on the headless screen, the fake clock and the simulated radio on
// the in-memory line.
class ProgradioRun : public ::testing::Test {
 protected:
  void SetUp() override {
    link_set_clock(&clock);
    path = dir.file("radio.per");
  }
  void TearDown() override {
    port_close_all();
    link_set_clock(nullptr);
  }

  void use_example(const char* name) {
    const auto bytes = read_bytes(std::string(RVX_EXAMPLES_DIR) + "/" + name);
    ASSERT_EQ(bytes.size(), PERSONALITY_SIZE);
    write_bytes(path, bytes);
    std::memcpy(&record, bytes.data(), PERSONALITY_SIZE);
  }

  // A factory radio that matches the personality unless the test changes it.
  void make_radio(FactoryRadio radio, std::string id = {}, RadioFaults faults = {}) {
    if (id.empty()) id = default_identification(radio.kind);
    identification = id;
    core = std::make_unique<RadioCore>(factory_memory(radio), id, faults);
    before = core->memory();
    line.set_responder([this](std::span<const std::uint8_t> sent, MemoryLine& l) {
      std::string out;
      for (const std::uint8_t b : sent) core->receive(b, out);
      // The stop request arrives once the radio has stored some blocks.
      if (cancel_after_blocks >= 0 && core->take_written() && ++blocks_stored >= cancel_after_blocks)
        stop.store(true);
      if (!out.empty()) l.deliver(out);
    });
  }
  void matching_radio(RadioFaults faults = {}) {
    FactoryRadio radio;
    radio.band_letter = band_info(record.band)->letter;
    radio.kind = kind_of(record);
    make_radio(radio, {}, faults);
  }

  int run() {
    shown_from = screen.snapshots().size();  // each run is judged by its own screens
    ProgramRun r;
    r.personality_path = path;
    r.program_dir = dir.path().string();
    r.local_time = fixed_time;
    r.stop = &stop;
    return progradio_run(r);
  }

  // What the radio must hold after a clean run: the image built over its prepared bytes.
  RadioImage expected_image() const {
    RadioImage radio;
    radio.bytes = before;
    RadioImage image;
    copy_prepared_bytes(radio, image);
    build_image(record, image, identification, fixed_time(), [](const char*) {});
    return image;
  }

  // The last run showed `text` on one of its screens.
  bool shown(const std::string& text) const {
    const auto& all = screen.snapshots();
    for (std::size_t i = shown_from; i < all.size(); ++i)
      if (all[i].find(text) != std::string::npos) return true;
    return false;
  }

  bool file_unchanged() const {
    const auto now = read_bytes(path);
    return now.size() == PERSONALITY_SIZE &&
           std::memcmp(now.data(), &record, PERSONALITY_SIZE) == 0;
  }

  TempDir dir;
  std::string path;
  FakeClock clock;
  MemoryLine line;
  HeadlessScreen screen{no_ui_start()};
  PersonalityRecord record{};
  std::unique_ptr<RadioCore> core;
  RadioMemory before{};
  std::string identification;
  std::atomic<bool> stop{false};
  int cancel_after_blocks = -1;
  int blocks_stored = 0;
  std::size_t shown_from = 0;
};

TEST_F(ProgradioRun, CleanRunProgramsEachSampleAndStampsTheFile) {
  for (const char* name : {"scan-vhf.per", "system-uhf.per", "system-800.per", "standard-vhf.per"}) {
    SCOPED_TRACE(name);
    use_example(name);
    matching_radio();
    line.clear_sent();
    EXPECT_EQ(run(), 1);
    const RadioImage expected = expected_image();
    EXPECT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.end(), core->memory().begin()))
        << "radio memory differs from the built image";
    PersonalityRecord saved{};
    const auto bytes = read_bytes(path);
    ASSERT_EQ(bytes.size(), PERSONALITY_SIZE);
    std::memcpy(&saved, bytes.data(), PERSONALITY_SIZE);
    EXPECT_STREQ(saved.programmed_date, "12-22-126");
    EXPECT_EQ(std::string(saved.software_revision, 2), identification);
    // Everything but the stamp is the file as it was.
    PersonalityRecord expect = record;
    stamp_programmed(expect, identification, fixed_time());
    EXPECT_EQ(std::memcmp(&expect, &saved, PERSONALITY_SIZE), 0);
    EXPECT_TRUE(shown("Building radio personality"));
    EXPECT_TRUE(shown("Verifying radio personality"));
    EXPECT_TRUE(shown("64 of 64 blocks"));
    EXPECT_TRUE(shown("2048 of 2048 bytes"));
    const std::string sent = line.sent();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.substr(sent.size() - 2), "G9");
    EXPECT_EQ(screen.key_underruns(), 0);
  }
}

TEST_F(ProgradioRun, RadioTypeQuestionComesWhereRadioAndPersonalityDisagree) {
  struct Case {
    const char* sample;
    RadioKind radio;
    const char* id;
    bool asks;
  } cases[] = {
      {"standard-vhf.per", RadioKind::standard, "09", false},
      {"standard-vhf.per", RadioKind::standard, "05", false},
      {"standard-vhf.per", RadioKind::system, "03", true},
      {"scan-vhf.per", RadioKind::scan, "03", false},
      {"scan-vhf.per", RadioKind::system, "03", true},  // mode-1 flags say System
      {"scan-vhf.per", RadioKind::scan, "07", true},    // a Standard radio's code
      {"system-800.per", RadioKind::system, "03", false},
      {"system-800.per", RadioKind::scan, "03", true},
      {"system-800.per", RadioKind::standard, "03", true},  // header type byte 3
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " on radio " + c.id);
    use_example(c.sample);
    FactoryRadio radio;
    radio.band_letter = band_info(record.band)->letter;
    radio.kind = c.radio;
    make_radio(radio, c.id);
    if (c.asks) screen.push_keys("n");
    run();
    EXPECT_EQ(shown("Radio types do not match.  Overwrite? ( Y or N )"), c.asks);
    EXPECT_EQ(screen.key_underruns(), 0);
    EXPECT_EQ(core->memory() == before, c.asks) << "programmed only without the question";
  }
}

TEST_F(ProgradioRun, RadioTypeQuestionAnsweredYesProgramsAndNoLeavesRadioAlone) {
  struct Case {
    char key;
    bool programmed;
  } cases[] = {{'y', true}, {'Y', true}, {'n', false}, {'N', false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    use_example("scan-vhf.per");
    FactoryRadio radio;
    radio.band_letter = band_info(record.band)->letter;
    radio.kind = RadioKind::system;  // a System radio for a Scan personality
    make_radio(radio);
    screen.push_keys(std::string("xq\r") + c.key);  // other keys change nothing
    run();
    EXPECT_TRUE(shown("Radio types do not match.  Overwrite? ( Y or N )"));
    EXPECT_EQ(screen.keys_pending(), 0u);
    EXPECT_EQ(core->memory() != before, c.programmed);
    EXPECT_EQ(file_unchanged(), !c.programmed);
    const std::string sent = line.sent();
    EXPECT_EQ(sent.substr(sent.size() - 2), "G9");
  }
}

TEST_F(ProgradioRun, BandQuestionAskedForAnotherBand) {
  use_example("scan-vhf.per");
  FactoryRadio radio;
  radio.kind = RadioKind::scan;
  radio.band_letter = record.band == 0 ? 'H' : 'G';
  make_radio(radio);
  screen.push_keys("n");
  run();
  EXPECT_TRUE(shown("Frequency ranges do not match.  Overwrite? ( Y or N )"));
  EXPECT_EQ(core->memory(), before);
  EXPECT_TRUE(file_unchanged());
}

TEST_F(ProgradioRun, TrackingDataAbsentRefusesIncompleteWarnsAndPrograms) {
  use_example("system-800.per");
  FactoryRadio radio;
  radio.band_letter = band_info(record.band)->letter;
  radio.kind = RadioKind::system;
  radio.tracking = TrackingState::absent;
  make_radio(radio);
  screen.push_keys("\r");
  run();
  EXPECT_TRUE(shown("Radio must have Tracking Data"));
  EXPECT_EQ(core->memory(), before);
  EXPECT_TRUE(file_unchanged());
  EXPECT_EQ(line.sent().substr(line.sent().size() - 2), "G9");

  radio.tracking = TrackingState::incomplete;
  make_radio(radio);
  screen.push_keys("\r");
  run();
  EXPECT_TRUE(shown("Tracking Data may be in error"));
  EXPECT_NE(core->memory(), before);
  EXPECT_FALSE(file_unchanged());
}

TEST_F(ProgradioRun, TransferFaultsLeaveTheFileUnstamped) {
  struct Case {
    const char* name;
    RadioFaults faults;
    const char* message;
  } cases[] = {
      {"never wakes", {.no_wake = true}, "Error - Check Connections. Recycle power on radio."},
      {"stops in the verify", {.stop_read_after = 1000}, "Verify failed: the radio could not be read back."},
      {"corrupts a byte", {.corrupt_write = 0x300}, "Verify failed at 0300h"},
      {"drops a block", {.drop_write_block = 5}, "Verify failed at 00A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_example("system-800.per");
    matching_radio(c.faults);
    screen.push_keys("\r\r");
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(shown(c.message));
    EXPECT_TRUE(file_unchanged());
    EXPECT_EQ(line.sent().substr(line.sent().size() - 2), "G9");
  }
}

TEST_F(ProgradioRun, RecordsThatCannotBeProgrammedNeverTouchTheRadio) {
  use_example("system-800.per");
  struct Case {
    const char* name;
    std::function<void()> spoil;
    const char* message;
  } cases[] = {
      {"short file",
       [&] {
         auto bytes = read_bytes(path);
         bytes.resize(10000);
         write_bytes(path, bytes);
       },
       "Personality file is incomplete: 10000 of 10246 bytes"},
      {"no modes",
       [&] {
         PersonalityRecord r = record;
         r.mode_count = 0;
         save_personality(path, r);
       },
       "No modes"},
      {"unknown band",
       [&] {
         PersonalityRecord r = record;
         r.band = 11;
         save_personality(path, r);
       },
       "Band code 11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_example("system-800.per");
    c.spoil();
    const auto spoiled = read_bytes(path);
    matching_radio();
    screen.push_keys("\r");
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(shown("Personality not programmed. Radio left unchanged."));
    EXPECT_TRUE(shown(c.message));
    EXPECT_EQ(line.opens(), 0);
    EXPECT_TRUE(line.sent().empty());
    EXPECT_EQ(read_bytes(path), spoiled);
  }
}

TEST_F(ProgradioRun, PersonalityThatCannotBeOpenedForUpdateIsRefusedBeforeThePortOpens) {
  // A directory in place of the file fails for every user.
  std::filesystem::create_directory(path);
  matching_radio();
  screen.push_keys("\r");
  run();
  EXPECT_TRUE(shown("Personality cannot be opened for update"));
  EXPECT_EQ(line.opens(), 0);
  std::filesystem::remove(path);
}

TEST_F(ProgradioRun, ReadOnlyPersonalityIsRefusedBeforeThePortOpens) {
  if (::geteuid() == 0) GTEST_SKIP() << "root opens a read-only file for writing";
  matching_radio();
  use_example("scan-vhf.per");
  ::chmod(path.c_str(), 0444);
  screen.push_keys("\r");
  run();
  EXPECT_TRUE(shown("Personality cannot be opened for update: Permission denied"));
  EXPECT_EQ(line.opens(), 0);
  EXPECT_TRUE(file_unchanged());
}

TEST_F(ProgradioRun, MissingPersonalityEndsWithStatus2AndRestoresTheScreen) {
  matching_radio();
  screen.push_keys("\r");
  EXPECT_EQ(run(), EXIT_NO_PERSONALITY);
  EXPECT_TRUE(shown("Personality does not exist."));
  EXPECT_EQ(line.opens(), 0);
}

TEST_F(ProgradioRun, AStampThatCannotBeSavedIsReportedAndTheFileKept) {
  // A name so long that no temporary file fits beside it: the save fails for every user.
  path = dir.file(std::string(250, 'p'));
  use_example("system-800.per");
  matching_radio();
  screen.push_keys("\r");
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(shown("Radio programmed, but the file could not be stamped:"));
  EXPECT_TRUE(shown("File name too long"));
  EXPECT_NE(core->memory(), before);
  EXPECT_TRUE(file_unchanged());
}

TEST_F(ProgradioRun, ACablePulledDuringTheWriteIsAFailedWrite) {
  use_example("system-800.per");
  matching_radio();
  line.set_responder([this](std::span<const std::uint8_t> sent, MemoryLine& l) {
    std::string out;
    for (const std::uint8_t b : sent) core->receive(b, out);
    if (core->take_written() && ++blocks_stored == 20) l.vanish();
    if (!out.empty()) l.deliver(out);
  });
  screen.push_keys("\r\r");
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(shown("Writing failed: the radio may hold a partial image."));
  EXPECT_FALSE(shown("Verifying radio personality"));
  EXPECT_EQ(blocks_stored, 20);
  EXPECT_TRUE(file_unchanged());
}

TEST_F(ProgradioRun, StopDuringTheWriteEndsTheSessionAndKeepsTheFile) {
  use_example("system-800.per");
  matching_radio();
  cancel_after_blocks = 10;
  screen.push_keys("\r");
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(shown("Stopped by Ctrl+C: the radio may hold a partial image."));
  EXPECT_TRUE(file_unchanged());
  EXPECT_LT(blocks_stored, 64);
  const std::string sent = line.sent();
  EXPECT_EQ(sent.substr(sent.size() - 2), "G9");
  EXPECT_EQ(sent.find("G3"), std::string::npos) << "no verify after a stop";
}

}  // namespace
