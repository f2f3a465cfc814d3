#include "progradio/run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <span>

#include "platform/system_names.h"
#include "run_test_support.h"
#include "tests/support/fifo.h"

namespace {

TEST_F(ProgradioRun, CleanRunProgramsEachSampleAndStampsTheFile) {
  for (const char* name : {"scan-vhf.per", "system-uhf.per", "system-800.per", "standard-vhf.per"}) {
    SCOPED_TRACE(name);
    use_example(name);
    matching_radio();
    line.clear_sent();
    EXPECT_EQ(run(), EXIT_PROGRAMMED);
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
    EXPECT_FALSE(shown("2048 of 2048 bytes")) << "the verify counts in blocks, as the write";
    const std::string sent = line.sent();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.substr(sent.size() - 2), "G9");
    EXPECT_EQ(screen.key_underruns(), 0);
    // One line on standard output says what was done; nothing on standard error.
    EXPECT_EQ(out(), "progradio: " + path + " programmed on /dev/ttyS0" +
                         ": radio " + identification + ", serial " +
                         std::string(field_text(record.serial)) + ", software revision " +
                         identification + ", verified, stamped 12-22-126\n");
    EXPECT_EQ(err(), "");
  }
}

// Each case sets the radio's kind and its identification code apart from each other, because
// either of them can bring up the question. Where it is expected the answer is N, so the radio
// memory shows whether the run went on.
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
      // Code 6 keeps its memory in the Standard layout: a Standard radio, whatever its
      // header bytes say. Nothing more is known of it, so a Standard personality gets the
      // question too.
      {"system-800.per", RadioKind::system, "06", true},
      {"standard-vhf.per", RadioKind::standard, "06", true},
      {"standard-vhf.per", RadioKind::standard, "08", true},
      {"standard-vhf.per", RadioKind::standard, "10", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.sample) + " on radio " + c.id);
    use_example(c.sample);
    FactoryRadio radio;
    radio.band_letter = band_info(record.band)->letter;
    radio.kind = c.radio;
    make_radio(radio, c.id);
    // Queued only where a question is due. An unexpected question would find no key and show up in
    // key_underruns below.
    if (c.asks) screen.push_keys("n");
    run();
    EXPECT_EQ(shown("Radio types do not match.  Overwrite? ( Y or N )"), c.asks);
    // Here kind and file type agree, and the code alone raised the question, so the box has to
    // name the code. For "08" the expected text is "Radio code 8 is not known to take a Standard
    // file."
    if (c.asks && c.radio == RadioKind::standard && record.radio_type == RADIO_STANDARD) {
      EXPECT_TRUE(shown(std::string("Radio code ") + std::to_string(radio_code(c.id)) +
                        " is not known to take a Standard file."));
    }
    EXPECT_EQ(screen.key_underruns(), 0);
    // Checks both directions: a question answered N must leave the memory as it was, and a run
    // with no question must have changed it.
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
    // With c.key 'y' the run is given x, q, Return and y. The first three must be consumed without
    // effect, and keys_pending at zero below shows that the question read on until the valid
    // answer.
    screen.push_keys(std::string("xq\r") + c.key);  // other keys change nothing
    run();
    EXPECT_TRUE(shown("Radio types do not match.  Overwrite? ( Y or N )"));
    EXPECT_EQ(screen.keys_pending(), 0u);
    EXPECT_EQ(core->memory() != before, c.programmed);
    // The stamp is what changes the file, so it has to follow the radio: written when the radio
    // was programmed, absent when the answer was N.
    EXPECT_EQ(file_unchanged(), !c.programmed);
    const std::string sent = line.sent();
    EXPECT_EQ(sent.substr(sent.size() - 2), "G9");
  }
}

// While a question waits for the technician the radio is out of programming mode: the
// session ends ("G9") before the box is shown, which asks for Y or N rather than saying
// "Please standby.", and a yes opens a new session that writes only into the radio that
// was read. A radio put on the cable meanwhile is refused and left as it was.
TEST_F(ProgradioRun, AQuestionWaitsWithTheRadioOutOfProgrammingMode) {
  struct Case {
    const char* name;
    char key;
    bool swapped;
    bool programmed;
    int sessions;
  } cases[] = {
      {"yes", 'y', false, true, 2},
      {"no", 'n', false, false, 1},
      {"yes, another radio on the cable", 'y', true, false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_example("scan-vhf.per");
    FactoryRadio radio;
    radio.band_letter = band_info(record.band)->letter;
    radio.kind = RadioKind::system;  // a System radio for a Scan personality: the question
    make_radio(radio);
    // The other radio: alike, calibrated differently.
    RadioMemory other_memory = core->memory();
    const std::size_t t = image_map::tracking.offset;
    other_memory[t + 5] = static_cast<std::uint8_t>(other_memory[t + 5] ^ 0x10);
    set_block_checksum(Block(other_memory.data() + t, BLOCK_SIZE));
    RadioCore other(other_memory, identification, {});
    int ended = 0;
    std::size_t first_end_at = 0;  // screens drawn when the first session ended
    line.set_responder([&](std::span<const std::uint8_t> sent, MemoryLine& l) {
      RadioCore& on_cable = c.swapped && ended > 0 ? other : *core;
      std::string out;
      for (const std::uint8_t b : sent) on_cable.receive(b, out);
      if (std::string(sent.begin(), sent.end()) == "G9" && ended++ == 0)
        first_end_at = screen.snapshots().size();
      if (!out.empty()) l.deliver(out);
    });
    const int opens = line.opens();
    screen.push_keys(std::string(1, c.key));
    if (c.swapped) screen.push_keys("\r");  // the refusal's box
    run();
    const auto& screens = screen.snapshots();
    const auto asked = std::find_if(screens.begin() + static_cast<std::ptrdiff_t>(shown_from), screens.end(),
                                    [](const std::string& text) {
                                      return text.find("Radio types do not match.  Overwrite? ( Y or N )") !=
                                             std::string::npos;
                                    });
    ASSERT_NE(asked, screens.end());
    EXPECT_LE(first_end_at, static_cast<std::size_t>(asked - screens.begin()))
        << "G9 before the question is shown";
    const std::string& question = *asked;
    EXPECT_EQ(question.find("Please standby."), std::string::npos) << question;
    EXPECT_NE(question.find("Press 'Y' to continue, 'N' to return."), std::string::npos) << question;
    EXPECT_EQ(line.opens() - opens, c.sessions);
    EXPECT_EQ(ended, c.sessions) << "every session ends with G9";
    EXPECT_EQ(core->memory() != before, c.programmed);
    EXPECT_EQ(other.memory(), other_memory) << "the other radio is never written";
    EXPECT_EQ(file_unchanged(), !c.programmed);
    EXPECT_EQ(shown("The radio on the cable is not the one that was read."), c.swapped);
    EXPECT_EQ(screen.keys_pending(), 0u);
  }
}

TEST_F(ProgradioRun, BandQuestionAskedForAnotherBand) {
  use_example("scan-vhf.per");
  FactoryRadio radio;
  radio.kind = RadioKind::scan;
  // Picks a letter that differs from the personality's. The sample here is on band H, so the radio
  // gets G. The radio's kind matches the file, which keeps the type question out of the way.
  radio.band_letter = record.band == 0 ? 'H' : 'G';
  make_radio(radio);
  screen.push_keys("n");
  run();
  EXPECT_TRUE(shown("Frequency ranges do not match.  Overwrite? ( Y or N )"));
  EXPECT_EQ(core->memory(), before);
  EXPECT_TRUE(file_unchanged());
}

// A key typed while the radio is being read (a "y" a moment after start) must not answer
// a question the technician has not seen yet, nor end the warning before the write.
TEST_F(ProgradioRun, KeysTypedBeforeAQuestionDoNotAnswerIt) {
  // In the two question cases the key typed ahead is the opposite of the real answer, so a leaked
  // "y" would program the radio and fail the memory check. For the tracking warning both keys are
  // Return; a leaked one would end the warning early and leave the real one pending.
  struct Case {
    const char* what;
    const char* file;
    RadioKind kind;
    bool other_band;
    TrackingState tracking;
    const char* typed_ahead;
    const char* answer;
    bool programmed;
  } cases[] = {
      {"Radio types do not match.", "scan-vhf.per", RadioKind::system, false,
       TrackingState::present, "y", "n", false},
      {"Frequency ranges do not match.", "scan-vhf.per", RadioKind::scan, true,
       TrackingState::present, "Yy", "n", false},
      {"Tracking Data may be in error", "system-800.per", RadioKind::system, false,
       TrackingState::incomplete, "\r", "\r", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    use_example(c.file);
    FactoryRadio radio;
    radio.kind = c.kind;
    radio.band_letter = band_info(record.band)->letter;
    if (c.other_band) radio.band_letter = record.band == 0 ? 'H' : 'G';
    radio.tracking = c.tracking;
    make_radio(radio);
    // The screen's count runs on over all cases, so only the difference belongs to this one: "Yy"
    // must add 2, "y" must add 1.
    const int discarded = screen.typeahead_discarded();
    screen.type_ahead(c.typed_ahead);
    screen.push_keys(c.answer);
    run();
    EXPECT_TRUE(shown(c.what));
    EXPECT_EQ(screen.typeahead_discarded() - discarded, static_cast<int>(std::strlen(c.typed_ahead)));
    EXPECT_EQ(screen.keys_pending(), 0u) << "the answer was read while the question was shown";
    EXPECT_EQ(core->memory() != before, c.programmed);
    EXPECT_EQ(file_unchanged(), !c.programmed);
  }
}

// Walks one sample through the tracking states. Absent data end the run before the write;
// incomplete data only give a warning, which has to reach the result line and the log as well as
// the screen.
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
  // Builds the radio again from the changed settings, which also takes a new `before`. The file
  // needs no reload, because the refused run left it alone.
  make_radio(radio);
  screen.push_keys("\r");
  EXPECT_EQ(run(), EXIT_PROGRAMMED);
  EXPECT_TRUE(shown("Tracking Data may be in error"));
  EXPECT_NE(core->memory(), before);
  EXPECT_FALSE(file_unchanged());
  // The warning outlives the screen: the result line and the programming log carry it.
  EXPECT_NE(out().find("verified, stamped"), std::string::npos) << out();
  EXPECT_NE(out().find("; Tracking Data may be in error\n"), std::string::npos) << out();
  EXPECT_NE(log_text().find("verified; Tracking Data may be in error"), std::string::npos) << log_text();

  // In line mode the same, and a radio whose tracking data are whole says nothing of it.
  for (const TrackingState tracking : {TrackingState::incomplete, TrackingState::present}) {
    radio.tracking = tracking;
    // The run before has written to the radio, so each pass starts from fresh factory memory. The
    // file keeps its earlier stamp, and a stamped file must be accepted for programming again. No
    // keys are queued, since line mode must not wait for any.
    make_radio(radio);
    line_mode = true;
    EXPECT_EQ(run(), EXIT_PROGRAMMED);
    const bool doubtful = tracking == TrackingState::incomplete;
    EXPECT_EQ(out().find("Tracking Data may be in error") != std::string::npos, doubtful) << out();
  }
  line_mode = false;
}

TEST_F(ProgradioRun, LevelsTheTrackingDataCannotGiveAreRefusedBeforeWriting) {
  // A squelch opening of 252 at every tracking point closes at 257, which its byte cannot
  // hold. Only the radio knows its points, so the run finds out after reading them, and
  // writes nothing.
  use_example("system-800.per");
  matching_radio();
  RadioMemory memory = core->memory();
  for (const std::size_t at : {2016u, 2018u, 2020u}) memory[at] = 252;
  core = std::make_unique<RadioCore>(memory, identification, RadioFaults{});
  before = core->memory();
  screen.push_keys("\r");
  EXPECT_EQ(run(), 1);
  const std::string listed = err();
  EXPECT_TRUE(shown("Personality not programmed. Radio left unchanged."));
  EXPECT_TRUE(shown("Channel 1 of mode 1: squelch closing 257"));
  // The box names the first channel, inside its frame: the line ends where the title's does.
  const auto& all = screen.snapshots();
  const auto with_box = std::find_if(all.rbegin(), all.rend(), [](const std::string& s) {
    return s.find("(+8 more)") != std::string::npos;
  });
  ASSERT_NE(with_box, all.rend());
  const std::string& box = *with_box;
  auto line_with = [&](const char* text) {
    const std::size_t at = box.find(text);
    const std::size_t begin = box.rfind('\n', at) + 1;
    return box.substr(begin, box.find('\n', at) - begin);
  };
  const std::string title = line_with("Personality not programmed.");
  const std::string reason = line_with("(+8 more)");
  const std::size_t frame = title.find_last_not_of(' ');
  ASSERT_EQ(reason.find_last_not_of(' '), frame) << reason;
  EXPECT_EQ(reason[frame], title[frame]) << reason;
  // The whole list follows on standard error.
  EXPECT_NE(listed.find("  Channel 2 of mode 3: squelch closing 257 from the tracking data, outside 0 to 255\n"),
            std::string::npos) << listed;
  EXPECT_EQ(line.sent().find("G1"), std::string::npos);
  EXPECT_EQ(line.sent().substr(line.sent().size() - 2), "G9");
  EXPECT_EQ(core->memory(), before);
  EXPECT_TRUE(file_unchanged());
}

// The radio holds 2048 bytes in 64 blocks of 32. Block 5, counted from zero, starts at 5 * 32 =
// 160, which is 00A0h. The expected text stops at "00A" because the first byte that differs need
// not be the first of the block.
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
    EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
    EXPECT_TRUE(shown(c.message));
    EXPECT_TRUE(boxes_intact());
    EXPECT_TRUE(file_unchanged());
    EXPECT_EQ(line.sent().substr(line.sent().size() - 2), "G9");
    // The box is gone with the screen; its message stays on standard error.
    EXPECT_EQ(out(), "");
    // rfind with position 0 can match only at the start, so this is a starts-with test: the result
    // line must come first on standard error, with the cause right behind it.
    EXPECT_EQ(err().rfind("progradio: " + path + " not programmed: " + c.message, 0), 0u) << err();
  }
}

// A radio that answers "G2" with nothing (a lost answer on a bad cable) would be taken for
// radio code 0 and get the Scan/System layout: it is refused before anything is written,
// on the screen and in line mode. A short identification is taken as it is.
TEST_F(ProgradioRun, ARadioThatDoesNotIdentifyItselfIsNotWritten) {
  struct Case {
    const char* name;
    bool line_mode;
    const char* id;
    RadioFaults faults;
    bool programmed;
  } cases[] = {
      {"empty, on the screen", false, "09", {.no_id = true}, false},
      {"empty, in line mode", true, "09", {.no_id = true}, false},
      {"short", false, "9", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_example("standard-vhf.per");
    FactoryRadio radio;
    radio.band_letter = band_info(record.band)->letter;
    radio.kind = RadioKind::standard;
    make_radio(radio, c.id, c.faults);
    line_mode = c.line_mode;
    line.clear_sent();
    if (!c.line_mode) screen.push_keys("\r");
    EXPECT_EQ(run(), c.programmed ? EXIT_PROGRAMMED : EXIT_NOT_PROGRAMMED);
    EXPECT_EQ(core->memory() != before, c.programmed);
    EXPECT_EQ(file_unchanged(), !c.programmed);
    EXPECT_EQ(screen.key_underruns(), 0);
    const std::string sent = line.sent();
    EXPECT_EQ(sent.substr(sent.size() - 2), "G9");
    if (c.programmed) continue;
    EXPECT_EQ(sent.find("G1"), std::string::npos) << "nothing written";
    EXPECT_EQ(shown("The radio did not identify itself."), !c.line_mode);
    EXPECT_NE(err().find("progradio: " + path + " not programmed: The radio did not identify "
                         "itself. Nothing written."),
              std::string::npos)
        << err();
  }
  line_mode = false;
}

// Spoils one thing at a time in a good record and expects the run to end before the port is
// opened. Each message is looked for as part of a screen row, so a case may give only the start of
// the full text.
TEST_F(ProgradioRun, RecordsThatCannotBeProgrammedNeverTouchTheRadio) {
  use_example("system-800.per");
  // Saves the sample with one change.
  auto spoil = [&](void (*change)(PersonalityRecord&)) {
    return [this, change] {
      PersonalityRecord r = record;
      change(r);
      save_personality(path, r);
    };
  };
  struct Case {
    const char* name;
    // A std::function, because some entries are lambdas that capture the fixture and others are
    // the closures returned by `spoil`; their types differ. The Page 47 tones set in the table are
    // in tenths of a hertz: 1000 is reported as 100.0 Hz and 18998 as 1899.8 Hz.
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
      // Values the image cannot hold, one of each.
      {"unknown transmit code",
       spoil([](PersonalityRecord& r) {
         fixture::set_tone(mode_slot(r, 1, 1), true, fixture::digital(777));
       }),
       "Channel 1 of mode 1: unknown transmit code 777"},
      {"unknown inverted receive code",
       spoil([](PersonalityRecord& r) {
         // The bool given to set_tone picks the side: true sets the transmit tone, false the
         // receive tone, as the expected messages show.
         fixture::set_tone(mode_slot(r, 2, 1), false, fixture::inverted(553));
       }),
       "Channel 1 of mode 2: unknown receive code I553"},
      {"tone level above 255",
       spoil([](PersonalityRecord& r) { mode_slot(r, 1, 1).cct = 255; }),  // 131.8 Hz
       "Channel 1 of mode 1: tone level 262 > 255 (Cct 255)"},
      {"tone error beyond four bits",
       spoil([](PersonalityRecord& r) {
         fixture::set_tone(mode_slot(r, 3, 2), false, fixture::tone_hz(214.3));
       }),
       "Channel 2 of mode 3: receive tone frequency 214.3 Hz"},
      {"name the radio cannot show",
       spoil([](PersonalityRecord& r) { mode_slot(r, 2, 4).name[1] = 'a'; }),
       "Channel 4 of mode 2: 'a' in the name cannot be shown"},
      {"volume above 31",
       spoil([](PersonalityRecord& r) { r.power_up_volume = 32; }),
       "Power-up volume 32 is above 31"},
      {"power-up mode beyond the modes",
       spoil([](PersonalityRecord& r) { r.power_up_mode = 4; }),
       "Power-up mode 4 is above the 3 modes"},
      {"Page 47 divider above 255",
       spoil([](PersonalityRecord& r) { r.p47_group1_tones[2] = 1000; }),
       "Page 47 group 1 tone C 100.0 Hz is too low"},
      {"Page 47 error beyond seven bits",
       spoil([](PersonalityRecord& r) { r.p47_group2_tones[0] = 18998; }),
       "Page 47 group 2 tone A 1899.8 Hz is 12.8 Hz off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_example("system-800.per");
    c.spoil();
    // Taken after the spoiling, because file_unchanged would compare with the good record and fail
    // even when the run left the file alone.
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
  EXPECT_TRUE(shown("Personality is a directory"));
  EXPECT_EQ(line.opens(), 0);
  std::filesystem::remove(path);
}

// A FIFO is refused before it is read: nothing waits for a writer that never comes.
TEST_F(ProgradioRun, AFifoInPlaceOfThePersonalityIsRefusedBeforeThePortOpens) {
  ASSERT_TRUE(make_fifo(path));
  matching_radio();
  screen.push_keys("\r");
  EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
  EXPECT_TRUE(shown("Personality is not a regular file"));
  EXPECT_EQ(line.opens(), 0);
  std::filesystem::remove(path);
}

TEST_F(ProgradioRun, MissingPersonalityEndsWithStatus2AndRestoresTheScreen) {
  matching_radio();
  screen.push_keys("\r");
  // A missing file has an exit status of its own, so a caller can tell it from the other failures,
  // which give EXIT_NOT_PROGRAMMED.
  EXPECT_EQ(run(), EXIT_NO_PERSONALITY);
  EXPECT_TRUE(shown("Personality does not exist."));
  EXPECT_EQ(line.opens(), 0);
}

TEST_F(ProgradioRun, AStampThatCannotBeSavedIsReportedAndTheFileKept) {
  // Someone saves the personality while the radio is being written: the stamp would
  // describe a file that was not programmed, so it is not written.
  use_example("system-800.per");
  matching_radio();
  line.set_responder([this](std::span<const std::uint8_t> sent, MemoryLine& l) {
    std::string out;
    for (const std::uint8_t b : sent) core->receive(b, out);
    if (core->take_written() && ++blocks_stored == 30) {
      auto bytes = read_bytes(path);
      bytes[100] ^= 0xFF;
      write_bytes(path, bytes);
    }
    if (!out.empty()) l.deliver(out);
  });
  screen.push_keys("\r");
  const auto edited = [&] {
    auto bytes = read_bytes(path);
    bytes[100] ^= 0xFF;
    return bytes;
  }();
  EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
  EXPECT_TRUE(shown("Radio programmed, but the file could not be stamped:"));
  EXPECT_TRUE(shown("the file was changed during the run"));
  // The result line says what the radio holds: it was programmed, only the stamp is missing.
  EXPECT_NE(err().find("programmed on "), std::string::npos) << err();
  EXPECT_NE(err().find(" and verified, but not stamped: "), std::string::npos) << err();
  EXPECT_EQ(err().find("not programmed"), std::string::npos) << err();
  EXPECT_NE(core->memory(), before);
  EXPECT_EQ(read_bytes(path), edited);
}

TEST_F(ProgradioRun, ACablePulledDuringTheWriteIsAFailedWrite) {
  use_example("system-800.per");
  matching_radio();
  line.set_responder([this](std::span<const std::uint8_t> sent, MemoryLine& l) {
    std::string out;
    for (const std::uint8_t b : sent) core->receive(b, out);
    // The line disappears before the answer to block 20 is delivered, so the run has to notice the
    // loss in the middle of the write.
    if (core->take_written() && ++blocks_stored == 20) l.vanish();
    if (!out.empty()) l.deliver(out);
  });
  screen.push_keys("\r\r");
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(shown("Writing failed: the radio may hold a partial image."));
  EXPECT_FALSE(shown("Verifying radio personality"));
  // Had the run gone on sending to the radio, the responder would have counted more blocks than
  // the 20 stored before the line vanished.
  EXPECT_EQ(blocks_stored, 20);
  EXPECT_TRUE(file_unchanged());
}

TEST_F(ProgradioRun, StopDuringTheWriteEndsTheSessionAndKeepsTheFile) {
  use_example("system-800.per");
  matching_radio();
  // The request is made once the radio has stored the tenth block, and the run must stop at that
  // block: the message counts 10 of 64, not 11.
  cancel_after_blocks = 10;
  EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
  // stop_signal is still 0 in this test, so the wording for a stop with no known signal is the one
  // that names Ctrl+C.
  EXPECT_TRUE(shown("Stopped by Ctrl+C: 10 of 64 blocks sent."));
  EXPECT_TRUE(shown("Partial image: program it again. File not changed."));
  EXPECT_TRUE(boxes_intact());
  EXPECT_EQ(screen.key_underruns(), 0) << "no box waits after a stop, Ctrl+C's included";
  EXPECT_NE(err().find("Stopped by Ctrl+C: 10 of 64 blocks sent."), std::string::npos) << err();
  EXPECT_TRUE(file_unchanged());
  EXPECT_LT(blocks_stored, 64);
  const std::string sent = line.sent();
  EXPECT_EQ(sent.substr(sent.size() - 2), "G9");
  // G3 begins the reading back. After a stop the image is known to be partial, so there is nothing
  // to verify.
  EXPECT_EQ(sent.find("G3"), std::string::npos) << "no verify after a stop";
}

TEST_F(ProgradioRun, EveryStopSignalStopsAtABlockAndNothingWaitsForAKey) {
  // The first six the system has: SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2 and SIGALRM on
  // POSIX, the console's events and SIGTERM on Windows.
  const std::span<const int> signals = stop_signals();
  for (const int sig : signals.first(std::min<std::size_t>(signals.size(), 6))) {
    SCOPED_TRACE(sig);
    use_example("system-800.per");
    matching_radio();
    blocks_stored = 0;
    stop.store(false);
    stop_signal.store(sig);
    cancel_after_blocks = 20;
    EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
    const std::string name = stop_signal_name(sig);
    const std::string message = "Stopped by " + name + ": 20 of 64 blocks sent.";
    EXPECT_TRUE(shown(message));
    EXPECT_TRUE(boxes_intact());
    EXPECT_NE(err().find(message), std::string::npos) << err();
    EXPECT_EQ(screen.key_underruns(), 0) << "no box waited";
    EXPECT_TRUE(file_unchanged());
    const std::string sent = line.sent();
    EXPECT_EQ(sent.substr(sent.size() - 2), "G9");
  }
}

TEST_F(ProgradioRun, AStopBeforeTheWriteSaysTheRadioIsUnchangedAndAsksNothing) {
  // A Scan radio for a System personality would ask; the stop comes during the prepare.
  use_example("system-800.per");
  FactoryRadio radio;
  radio.band_letter = band_info(record.band)->letter;
  radio.kind = RadioKind::scan;
  make_radio(radio);
  line.set_responder([this](std::span<const std::uint8_t> sent, MemoryLine& l) {
    std::string out;
    for (const std::uint8_t b : sent) core->receive(b, out);
    // Sets the flag when a send begins with G4, which is before the questions and before the
    // write. The radio's answer is still delivered, so the run ends because of the stop and not
    // because of a silent line.
    if (std::string(sent.begin(), sent.end()).rfind("G4", 0) == 0) stop.store(true);
    if (!out.empty()) l.deliver(out);
  });
  EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
  EXPECT_FALSE(shown("Radio types do not match"));
  EXPECT_TRUE(shown("Stopped by Ctrl+C before writing."));
  EXPECT_TRUE(shown("0 blocks sent: the radio is unchanged."));
  EXPECT_TRUE(boxes_intact());
  EXPECT_EQ(screen.key_underruns(), 0);
  EXPECT_EQ(core->memory(), before);
}

// Each case disagrees in one respect only, type or band, so that the expected question is the one
// that comes up. The second line of the box must name both sides of the mismatch.
TEST_F(ProgradioRun, QuestionsSayWhatWasFound) {
  struct Case {
    const char* sample;
    RadioKind kind;
    char band_letter;  // 0: the personality's
    const char* question;
    const char* found;
  } cases[] = {
      {"scan-vhf.per", RadioKind::system, 0, "Radio types do not match.",
       "Radio is System (code 3), file is Scan."},
      {"system-800.per", RadioKind::standard, 0, "Radio types do not match.",
       "Radio is Standard (code 9), file is System."},
      {"scan-vhf.per", RadioKind::scan, 'Z', "Frequency ranges do not match.",
       "Radio band Z (806 - 870), file H (150 - 174)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.found);
    use_example(c.sample);
    FactoryRadio radio;
    radio.band_letter = c.band_letter != 0 ? c.band_letter : band_info(record.band)->letter;
    radio.kind = c.kind;
    make_radio(radio);
    screen.push_keys("n");
    EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
    EXPECT_TRUE(shown(c.question));
    EXPECT_TRUE(shown(c.found));
    EXPECT_TRUE(boxes_intact());
    EXPECT_NE(err().find("answered N"), std::string::npos) << err();
  }
}

TEST_F(ProgradioRun, TheRefusalBoxKeepsItsTextInsideTheFrame) {
  use_example("system-800.per");
  // Only this copy is spoiled. `record` keeps its valid band, which matching_radio needs for its
  // lookup in band_info.
  PersonalityRecord r = record;
  r.radio_type = 190;
  r.band = 40;
  save_personality(path, r);
  matching_radio();
  screen.push_keys("\r");
  EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
  // Without this the test would pass when no snapshot shows the refusal box, since the checks in
  // the loop would never run.
  bool seen = false;
  const auto& all = screen.snapshots();
  for (std::size_t i = shown_from; i < all.size(); ++i) {
    if (all[i].find("Personality not programmed.") == std::string::npos) continue;
    seen = true;
    // Row 13 starts at character 13 * 81 = 1053. Two values are wrong, so the box names one and
    // counts the other as "(+1 more)".
    const std::string row13 = all[i].substr(13 * 81, 80);  // the box's second text row
    EXPECT_EQ(static_cast<unsigned char>(row13[70]), 0xB3u) << row13;  // the frame
    EXPECT_TRUE(boxes_intact());
    EXPECT_NE(row13.find("(+1 more)"), std::string::npos) << row13;
  }
  EXPECT_TRUE(seen);
  // The whole list goes to standard error.
  EXPECT_NE(err().find("  Radio type 190"), std::string::npos) << err();
  EXPECT_NE(err().find("  Band code 40"), std::string::npos) << err();
}

// The one-line result of a run stays one line: a file name with a line end in it (which
// only POSIX file systems allow) is quoted.
TEST_F(ProgradioRun, TheResultLineQuotesAFileNameWithALineEnd) {
  path = dir.file("two\nlines.per");
  use_example("system-800.per");
  matching_radio();
  line_mode = true;
  EXPECT_EQ(run(), EXIT_PROGRAMMED);
  const std::string result = out();
  EXPECT_EQ(result.rfind("progradio: $'" + dir.path().string() + "/two\\nlines.per' programmed on ", 0), 0u)
      << result;
  EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), 1) << result;
}

// The result line of a refusal gives its whole reason where the box had to cut it.
TEST_F(ProgradioRun, TheResultLineGivesARefusalsWholeReason) {
  use_example("system-800.per");
  matching_radio();
  PersonalityRecord r = record;
  r.mode_count = 8;
  r.channels_per_mode = 48;
  save_personality(path, r);
  line_mode = false;
  screen.push_keys("\r");
  EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
  const std::string reason = "8 modes of 48 channels: the radio holds at most";
  EXPECT_NE(err().find("not programmed: Personality not programmed. Radio left unchanged. " + reason),
            std::string::npos) << err();
  EXPECT_NE(err().find(" channels\n"), std::string::npos) << err();
}

// Line mode: no screen at all; progress and messages as lines on standard error, the
// questions answered from the command line.
TEST_F(ProgradioRun, LineModeRunsWithoutTheScreen) {
  struct Case {
    const char* name;
    RadioKind radio;  // a Scan radio for the System personality asks the type question
    Answer answer;
    int status;
    bool programmed;
    const char* said;
  } cases[] = {
      {"matching", RadioKind::system, Answer::ask, EXIT_PROGRAMMED, true,
       "Writing radio personality: 64 of 64 blocks"},
      {"question refused", RadioKind::scan, Answer::ask, EXIT_NOT_PROGRAMMED, false,
       "Radio types do not match: not programmed without --yes."},
      {"answered yes", RadioKind::scan, Answer::yes, EXIT_PROGRAMMED, true, "Answered Y (--yes)."},
      {"answered no", RadioKind::scan, Answer::no, EXIT_NOT_PROGRAMMED, false, "Answered N (--no)."},
  };
  line_mode = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use_example("system-800.per");
    FactoryRadio radio;
    radio.band_letter = band_info(record.band)->letter;
    radio.kind = c.radio;
    make_radio(radio);
    answer = c.answer;
    const int refreshes = screen.refreshes();
    EXPECT_EQ(run(), c.status);
    EXPECT_EQ(screen.refreshes(), refreshes) << "nothing drawn";
    EXPECT_EQ(screen.key_underruns(), 0);
    EXPECT_EQ(core->memory() != before, c.programmed);
    EXPECT_EQ(file_unchanged(), !c.programmed);
    const std::string e = err();
    EXPECT_NE(e.find("Beginning radio handshake sequence.\n"), std::string::npos) << e;
    EXPECT_NE(e.find(c.said), std::string::npos) << e;
    if (c.programmed) {  // one unit for the write and the verify
      EXPECT_NE(e.find("Verifying radio personality: 64 of 64 blocks, "), std::string::npos) << e;
    }
    EXPECT_EQ(out().empty(), !c.programmed);
    const std::string sent = line.sent();
    EXPECT_EQ(sent.substr(sent.size() - 2), "G9");
  }
}

// Every progress line says the time gone and the time left. On the fake clock only the
// pauses take time (0.20 s after each block); the time left is the wire's for the blocks
// still to go (0.80 s each), and the line keeps inside the box.
TEST_F(ProgradioRun, TheProgressSaysTheTimeGoneAndTheTimeLeft) {
  use_example("system-800.per");
  matching_radio();
  EXPECT_EQ(run(), EXIT_PROGRAMMED);
  EXPECT_TRUE(shown("32 of 64 blocks, 0:06 gone, 0:26 left"));
  EXPECT_TRUE(shown("64 of 64 blocks, 0:12 gone, 0:00 left"));
  EXPECT_TRUE(boxes_intact());

  matching_radio();
  line_mode = true;
  EXPECT_EQ(run(), EXIT_PROGRAMMED);
  const std::string e = err();
  for (const char* want : {"Writing radio personality: 0 of 64 blocks, 0:00 gone, 0:52 left\n",
                           "Writing radio personality: 32 of 64 blocks, 0:06 gone, 0:26 left\n",
                           "Writing radio personality: 64 of 64 blocks, 0:12 gone, 0:00 left\n",
                           "Verifying radio personality: 0 of 64 blocks, 0:00 gone, 0:35 left\n"})
    EXPECT_NE(e.find(want), std::string::npos) << want << e;
}

// --trace: the whole session in the file; the personality given as the trace by mistake is
// refused before the port opens and stays as it was.
TEST_F(ProgradioRun, TheTraceHoldsTheSessionAndNeverTakesTheWrongFile) {
  use_example("system-800.per");
  matching_radio();
  line_mode = true;
  trace_path = dir.file("wire.txt");
  EXPECT_EQ(run(), EXIT_PROGRAMMED) << err();
  const auto bytes = read_bytes(trace_path);
  const std::string trace(bytes.begin(), bytes.end());
  for (const char* want : {"# rvx serial trace: progradio ", " -> read 10 bytes at 0000h ",
                           " -> write block 0 at 0000h ", " -> read memory ", " -> end "})
    EXPECT_NE(trace.find(want), std::string::npos) << want << "\n" << trace;

  matching_radio();
  line.clear_sent();
  const auto personality = read_bytes(path);
  trace_path = path;
  EXPECT_EQ(run(), EXIT_NO_PERSONALITY);
  EXPECT_NE(err().find("progradio: --trace: " + path + ": exists and is not a trace; not replaced"),
            std::string::npos)
      << err();
  EXPECT_TRUE(line.sent().empty());
  EXPECT_EQ(read_bytes(path), personality);
}

TEST_F(ProgradioRun, ABackupIsTheRadioAsItWasAndEveryRunIsLogged) {
  use_example("system-800.per");
  matching_radio();
  backup_path = dir.file("before.img");
  line_mode = true;
  EXPECT_EQ(run(), EXIT_PROGRAMMED) << err();
  // The backup must equal the memory from before the write. A backup read too late would hold the
  // new image and fail here.
  EXPECT_EQ(read_bytes(backup_path), std::vector<unsigned char>(before.begin(), before.end()));
  const RadioImage expected = expected_image();
  EXPECT_TRUE(std::equal(expected.bytes.begin(), expected.bytes.end(), core->memory().begin()));
  EXPECT_NE(err().find("Reading radio for backup: 64 of 64 blocks"), std::string::npos) << err();
  const std::string log = log_text();
  EXPECT_NE(log.find("\tprogradio\t"), std::string::npos) << log;
  EXPECT_NE(log.find("radio.per\tverified; backup " + backup_path + "\n"), std::string::npos) << log;

  // A backup name that is taken: refused before the radio is spoken to, and not logged.
  line.clear_sent();
  // Restores the unstamped file. The backup from the first run still lies at backup_path, and that
  // alone has to cause the refusal.
  use_example("system-800.per");
  EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
  EXPECT_NE(err().find("The backup file exists already: radio left unchanged."), std::string::npos) << err();
  EXPECT_TRUE(line.sent().empty());
  // The log must be identical to the copy taken after the first run, so the refused run added no
  // entry.
  EXPECT_EQ(log_text(), log);
}

// A directory as the backup (an existing one, or any name ending in '/') takes a new file
// named by port, radio and time; one that cannot take it is refused before the port opens,
// naming it.
TEST_F(ProgradioRun, ABackupDirectoryTakesANewFileAndOneThatCannotIsRefusedFirst) {
  use_example("system-800.per");
  line_mode = true;
  const std::string backups = dir.file("backups");
  ASSERT_TRUE(std::filesystem::create_directory(backups));
  const struct {
    std::string given;
    std::string file;  // empty: refused before the port opens
  } cases[] = {
      {backups + "/", backups + "/ttyS0-03-20261222-100000.img"},
      {backups, path_in_folder(backups, "ttyS0-03-20261222-100000-2.img")},
      {dir.file("missing") + "/", ""},
      {dir.file("radio.per") + "/", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    use_example("system-800.per");
    matching_radio();
    backup_path = c.given;
    line.clear_sent();
    EXPECT_EQ(run(), c.file.empty() ? EXIT_NOT_PROGRAMMED : EXIT_PROGRAMMED) << err();
    if (c.file.empty()) {
      EXPECT_NE(err().find("The backup cannot be saved: radio left unchanged. " + c.given + ": "),
                std::string::npos) << err();
      EXPECT_TRUE(line.sent().empty());
      continue;
    }
    EXPECT_EQ(err().find("exists already"), std::string::npos) << err();
    EXPECT_EQ(read_bytes(c.file), std::vector<unsigned char>(before.begin(), before.end()));
    EXPECT_NE(log_text().find("verified; backup " + c.file + "\n"), std::string::npos) << log_text();
  }
}

TEST_F(ProgradioRun, NoBackupNoWriteAndAFailedWriteSaysHowToPutTheBackupBack) {
  use_example("system-800.per");
  line_mode = true;
  backup_path = dir.file("before.img");
  matching_radio(RadioFaults{.stop_read_after = 1000});
  EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
  EXPECT_NE(err().find("Backup failed: the radio could not be read."), std::string::npos) << err();
  EXPECT_EQ(line.sent().find("G1"), std::string::npos) << "written without a backup";
  EXPECT_TRUE(read_bytes(backup_path).empty());
  EXPECT_NE(log_text().find("\tnot written; Backup failed"), std::string::npos) << log_text();

  matching_radio(RadioFaults{.corrupt_write = 0x300});
  EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
  EXPECT_NE(err().find("To put it back: radioimage write --port /dev/ttyS0 " + backup_path), std::string::npos)
      << err();
  EXPECT_NE(log_text().find("\twritten, not verified; Verify failed at 0300h"), std::string::npos) << log_text();
  EXPECT_NE(err().find("to put it back: radioimage write --port "), std::string::npos) << err();
  EXPECT_EQ(read_bytes(backup_path), std::vector<unsigned char>(before.begin(), before.end()));
  EXPECT_TRUE(file_unchanged());
  EXPECT_EQ(line.sent().substr(line.sent().size() - 2), "G9");

  // On the screen the box names the backup file inside its frame.
  line_mode = false;
  backup_path = dir.file("second.img");
  matching_radio(RadioFaults{.corrupt_write = 0x300});
  screen.push_keys("\r\r\r");
  EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
  EXPECT_TRUE(shown("To put it back: radioimage write second.img"));
  EXPECT_TRUE(boxes_intact());
}

}  // namespace
