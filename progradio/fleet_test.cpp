#include "progradio/fleet.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "fleet_test_support.h"
#include "platform/system_names.h"

namespace {

// What a row says of a radio: how much of it was written and why, then what else the shop
// must know of a radio that took blocks. Never a word of the file, whose stamp is the
// summary's to report.
TEST(RadioResult, SaysHowMuchOfTheRadioWasWrittenAndWhy) {
  const std::string band = "Frequency ranges did not match, overwritten (--yes): Radio band S, file T.";
  const struct Case {
    int blocks;
    bool finished, verified;
    const char* outcome;
    bool doubtful;
    std::string overwritten;
    std::string says;
  } cases[] = {
      {64, true, true, "", false, "", "verified"},
      {64, true, true, "", true, band,
       "verified; Tracking Data may be in error; Frequency ranges did not match, overwritten "
       "(--yes): Radio band S, file T."},
      {0, false, false, "Error - Check Connections. Recycle power on radio.", false, "",
       "not written; Error - Check Connections. Recycle power on radio."},
      // Answered --yes but stopped before a block went out: the radio was not overwritten.
      {0, false, false, "Stopped by SIGINT.", true, band, "not written; Stopped by SIGINT."},
      {0, false, false, "", false, "", "not written; stopped"},
      {37, false, false, "Writing failed: the radio may hold a partial image.", false, band,
       "partly written: 37 of 64 blocks; Writing failed: the radio may hold a partial image. " + band},
      {64, true, false, "Verify failed at 05DCh: radio 5Ah, image 00h.", false, "",
       "written, not verified; Verify failed at 05DCh: radio 5Ah, image 00h."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    RadioOutcome outcome;
    outcome.said = c.outcome;
    outcome.tracking_doubtful = c.doubtful;
    outcome.overwritten = c.overwritten;
    outcome.blocks_sent = c.blocks;
    outcome.write_finished = c.finished;
    outcome.verified = c.verified;
    EXPECT_EQ(radio_result(outcome), c.says);
  }
}

// Four radios at once, three of them failing each in its own way: the sound one is
// programmed and the file stamped from it; every other says how much of it was written and
// why, in its row of the summary, its last line and its line in the programming log, and
// each session that still had its cable ended with "G9". Only the summary's last line
// speaks of the file: no row contradicts the stamp.
TEST_F(ProgradioFleet, OneFailingPortNeverStopsTheOthers) {
  FleetRadio& sound = add_radio();
  FleetRadio& silent = add_radio({.faults = {.no_wake = true}});
  FleetRadio& pulled = add_radio({.pull_cable_after_blocks = 20});
  FleetRadio& corrupt = add_radio({.faults = {.corrupt_write = 1500}});
  FleetRadio& missing = add_radio();
  missing.line.set_missing(true);

  EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED) << err();

  EXPECT_TRUE(programmed(sound));
  EXPECT_EQ(silent.core->memory(), silent.before);
  const struct {
    const FleetRadio& radio;
    const char* result;
    int blocks;
  } rows[] = {
      {sound, "verified", 64},
      // A port's hint speaks of the fleet, not of choosing the one port of a run.
      {silent,
       "not written; Error - Check Connections. Recycle power on radio. No answer on "
       "/dev/ttyUSB1. Check that port's cable, or leave the port out of the fleet. radioimage "
       "ports lists them.",
       0},
      {pulled,
       "partly written: 20 of 64 blocks; Writing failed: the radio may hold a partial image. "
       "Check connections and program it again.",
       20},
      {corrupt,
       "written, not verified; Verify failed at 05DCh: radio 5Ah, image 00h. Program it again "
       "before use.",
       64},
      {missing,
       "not written; Failed to initialize Comm Port. /dev/ttyUSB4: No such device. Check that "
       "port's cable, or leave the port out of the fleet. radioimage ports lists them.",
       0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.radio.name);
    const std::string summary = summary_row(row.radio);
    EXPECT_TRUE(summary.ends_with(std::string("  ") + row.result)) << summary;
    EXPECT_NE(summary.find(" " + std::to_string(row.blocks) + " "), std::string::npos) << summary;
    EXPECT_EQ(row.radio.g1_sent, row.blocks);
    EXPECT_NE(err().find(row.radio.name + ": " + row.result + "\n"), std::string::npos)
        << "its last line says it, prefixed with the port";
    if (&row.radio != &missing) {
      EXPECT_NE(log_text().find(row.radio.name), std::string::npos);
      EXPECT_NE(log_text().find(std::string("\t") + row.result + "\n"), std::string::npos) << log_text();
    }
    for (const char* file_word : {"file", "File", "stamp"})
      EXPECT_EQ(err().find(row.radio.name + ": " + file_word), std::string::npos) << err();
  }
  for (const FleetRadio* r : {&sound, &silent, &corrupt}) EXPECT_TRUE(ended_with_g9(*r)) << r->name;
  EXPECT_EQ(sound.line.opens(), 1);
  // Every radio of the run reads its own port's lines only.
  EXPECT_EQ(err().find(sound.name + ": Error"), std::string::npos);

  const PersonalityRecord saved = file_record();
  EXPECT_EQ(std::string(saved.software_revision, 2), sound.id);
  EXPECT_NE(out().find("fleet.per stamped 12-22-126 with software revision 03 of /dev/ttyUSB0; 1 of 5 radios verified."),
            std::string::npos) << out();
  for (const char* file_word : {"file", "File", "stamp", "--port"})
    EXPECT_EQ(err().find(file_word), std::string::npos) << "only the summary speaks of the file: " << err();
}

// A radio of the fleet that answers "G2" with nothing is not written; the others are.
TEST_F(ProgradioFleet, ARadioThatDoesNotIdentifyItselfIsNotWritten) {
  FleetRadio& sound = add_radio();
  FleetRadio& unnamed = add_radio({.faults = {.no_id = true}});
  EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED) << err();
  EXPECT_TRUE(programmed(sound));
  EXPECT_EQ(unnamed.core->memory(), unnamed.before);
  EXPECT_EQ(unnamed.g1_sent, 0);
  EXPECT_TRUE(ended_with_g9(unnamed));
  EXPECT_NE(err().find(unnamed.name + ": The radio did not identify itself."), std::string::npos) << err();
}

// A stop request in the middle of the write reaches every session: each stops at its
// next block, ends its session with "G9", and the summary says how many blocks each sent.
TEST_F(ProgradioFleet, StopMidWriteReachesEverySession) {
  for (int i = 0; i < 4; ++i) add_radio();
  stop_at_block = 10;
  stop_gate = std::make_unique<std::latch>(4);

  EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
  EXPECT_TRUE(file_unchanged());
  for (const auto& r : radios) {
    SCOPED_TRACE(r->name);
    EXPECT_TRUE(ended_with_g9(*r));
    EXPECT_LT(r->g1_sent, 64);
    EXPECT_GE(r->g1_sent, stop_at_block);
    const std::string summary = summary_row(*r);
    EXPECT_NE(summary.find(" " + std::to_string(r->g1_sent) + " "), std::string::npos) << summary;
    EXPECT_TRUE(summary.ends_with("  partly written: " + std::to_string(r->g1_sent) +
                                  " of 64 blocks; Stopped by SIGTERM. Partial image: program it again."))
        << summary;
  }
  EXPECT_NE(out().find("not stamped: no radio verified"), std::string::npos) << out();
}

// The stamp: once, with the run's date and the revision of the first verified radio in
// port order, whatever the others report; nothing when none verified.
TEST_F(ProgradioFleet, StampTakesTheFirstVerifiedRadioInPortOrder) {
  const struct Case {
    std::vector<Trouble> radios;
    const char* revision;  // nullptr: the file is not stamped
    const char* note;      // what the summary adds, or nullptr for nothing
  } cases[] = {
      {{{.faults = {.no_wake = true}}, {.id = "04"}, {.id = "02"}}, "04",
       "different software revisions (04, 02); the file records 04, the revision of /dev/ttyUSB1"},
      {{{.id = "02"}, {.id = "02"}}, "02", nullptr},
      {{{.faults = {.no_wake = true}}, {.faults = {.corrupt_write = 100}}}, nullptr, "no radio verified"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.revision != nullptr ? c.revision : "none");
    radios.clear();
    write_bytes(path, std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&record),
                                                reinterpret_cast<const std::uint8_t*>(&record) + PERSONALITY_SIZE));
    for (const Trouble& t : c.radios) add_radio(t);
    run();
    if (c.revision == nullptr) {
      EXPECT_TRUE(file_unchanged());
    } else {
      const PersonalityRecord saved = file_record();
      EXPECT_EQ(std::string(saved.software_revision, 2), c.revision);
      EXPECT_STREQ(saved.programmed_date, "12-22-126");
      // Every verified radio was built with the date the file carries.
      for (const auto& r : radios)
        if (summary_row(*r).find("  verified") != std::string::npos) {
          EXPECT_TRUE(programmed(*r));
        }
    }
    if (c.note != nullptr) EXPECT_NE(out().find(c.note), std::string::npos) << out();
    else EXPECT_EQ(out().find("different software revisions"), std::string::npos) << out();
    // The summary shows every radio's revision.
    for (std::size_t i = 0; i < radios.size(); ++i)
      if (!c.radios[i].faults.no_wake) {
        EXPECT_NE(summary_row(*radios[i]).find(" " + radios[i]->id + " "), std::string::npos)
            << summary_row(*radios[i]);
      }
  }
}

// A type or band question cannot wait for one of many radios: --yes and --no answer it,
// and without either that radio is refused while the others are programmed.
TEST_F(ProgradioFleet, AQuestionFollowsYesOrNoAndOtherwiseRefusesThatRadio) {
  const struct {
    Answer answer;
    bool programmed;
    const char* says;
  } cases[] = {
      {Answer::ask, false, "Frequency ranges do not match: not programmed without --yes."},
      {Answer::no, false, "Frequency ranges do not match; answered N (--no)."},
      {Answer::yes, true, "verified; Frequency ranges did not match, overwritten (--yes): Radio band "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.says);
    radios.clear();
    write_bytes(path, std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&record),
                                                reinterpret_cast<const std::uint8_t*>(&record) + PERSONALITY_SIZE));
    answer = c.answer;
    FleetRadio& matching = add_radio();
    FleetRadio& other_band = add_radio({.band = band_info(record.band)->letter == 'S' ? 'T' : 'S'});
    run();
    EXPECT_TRUE(programmed(matching));
    EXPECT_EQ(other_band.g1_sent > 0, c.programmed);
    EXPECT_NE(summary_row(other_band).find(c.says), std::string::npos) << summary_row(other_band);
    EXPECT_TRUE(ended_with_g9(other_band));
    // A radio written across the mismatch is named below the summary and in the log.
    const std::string named = "written across a type or band mismatch (--yes): " + other_band.name + ".\n";
    EXPECT_EQ(out().find(named) != std::string::npos, c.programmed) << out();
    EXPECT_EQ(log_text().find("overwritten (--yes): Radio band ") != std::string::npos, c.programmed)
        << log_text();
    EXPECT_EQ(summary_row(matching).find("overwritten"), std::string::npos);
  }
}

// A radio whose tracking data put levels out of their fields is refused with every reason
// and its limit: its row and line give the first whole and count the others, the log and
// standard error at the end give them all; the other radio is programmed.
TEST_F(ProgradioFleet, ARadioRefusedForItsLevelsGivesEveryReasonWithItsLimit) {
  FleetRadio& sound = add_radio();
  FleetRadio& refused = add_radio({.bytes = {{2016, 252}, {2018, 252}, {2020, 252}}});
  EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
  EXPECT_TRUE(programmed(sound));
  EXPECT_EQ(refused.g1_sent, 0);
  const std::string first = "Channel 1 of mode 1: squelch closing 257 from the tracking data, outside 0 to 255";
  const std::string row = summary_row(refused);
  EXPECT_NE(row.find("  not written; refused: " + first + " (+"), std::string::npos) << row;
  EXPECT_NE(err().find(refused.name + ": Personality not programmed. Radio left unchanged. " + first + " (+"),
            std::string::npos) << err();
  const auto listed = err().find(refused.name + ": not written, refused for:\n");
  ASSERT_NE(listed, std::string::npos) << err();
  const std::string log = log_text();
  int reasons = 0;
  for (auto at = err().find("\n  Channel ", listed); at != std::string::npos; at = err().find("\n  Channel ", at + 1)) {
    const std::string reason = err().substr(at + 3, err().find('\n', at + 1) - at - 3);
    EXPECT_TRUE(reason.ends_with(", outside 0 to 255")) << reason;
    EXPECT_NE(log.find(reason), std::string::npos) << reason;
    ++reasons;
  }
  EXPECT_GT(reasons, 1) << err();
}

// A backup's name is one a shell and `radioimage write NAME` take as a file: never an
// option, whatever the port is called or the radio answers.
TEST(FleetBackupPath, NamesAreSafeFilesWhateverThePortOrRadio) {
  const struct {
    const char* port;
    const char* id;
    const char* name;
  } cases[] = {
      {"/dev/ttyUSB0", "03", "ttyUSB0-03-20261222-100000.img"},
      {"/dev/serial/by-id/usb-FTDI_FT232R-if00", "04", "serial-by-id-usb-FTDI_FT232R-if00-04-20261222-100000.img"},
      {"/tmp/rvx/pty", "03", "tmp-rvx-pty-03-20261222-100000.img"},
      {"./pty", "03", "pty-03-20261222-100000.img"},
      {"-pty", "03", "pty-03-20261222-100000.img"},
      {"/dev/pts/4 (bench)", "03", "pts-4__bench_-03-20261222-100000.img"},
      {"/", "", "port-radio-20261222-100000.img"},
      {"/dev/ttyS1", "-\x01", "ttyS1-radio-20261222-100000.img"},
      {"/dev/ttyS1", "1\x01", "ttyS1-1_-20261222-100000.img"},
      // A port on a serial server: the kind, host and port, without the settings after ?.
      {"tcp://bench3:4001", "03", "tcp-bench3-4001-03-20261222-100000.img"},
      {"RFC2217://[fd00::7]:4002?timeout=2", "03", "rfc2217-fd00__7-4002-03-20261222-100000.img"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    EXPECT_EQ(fleet_backup_path("/backups/", c.port, c.id, fixed_time()), std::string("/backups/") + c.name);
  }
}

// Each radio gets its own new backup in the directory, never one that exists already; a
// directory that cannot take them stops the run before any port opens.
TEST_F(ProgradioFleet, EachRadioGetsItsOwnBackupAndNoneIsReplaced) {
  backup_dir = dir.file("backups");
  ASSERT_TRUE(std::filesystem::create_directory(backup_dir));
  FleetRadio& a = add_radio();
  FleetRadio& b = add_radio({.faults = {.corrupt_write = 100}, .id = "04"});
  const std::string taken = fleet_backup_path(backup_dir, a.name, a.id.c_str(), fixed_time());
  EXPECT_EQ(taken, path_in_folder(backup_dir, "ttyUSB0-03-20261222-100000.img"));
  write_bytes(taken, {1, 2, 3});

  EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED) << err();
  EXPECT_EQ(read_bytes(taken), (std::vector<std::uint8_t>{1, 2, 3})) << "never replaced";
  const struct {
    const FleetRadio& radio;
    std::string file;
  } backups[] = {{a, path_in_folder(backup_dir, "ttyUSB0-03-20261222-100000-2.img")},
                 {b, path_in_folder(backup_dir, "ttyUSB1-04-20261222-100000.img")}};
  for (const auto& k : backups) {
    SCOPED_TRACE(k.file);
    const auto saved = read_bytes(k.file);
    EXPECT_TRUE(saved.size() == IMAGE_SIZE && std::equal(saved.begin(), saved.end(), k.radio.before.begin()));
    EXPECT_NE(log_text().find("backup " + k.file), std::string::npos);
  }
  // The radio that failed its verify says how to put it back, on its own port.
  const std::string restore = "radioimage write --port " + b.name + " " + backups[1].file;
  EXPECT_NE(summary_row(b).find("To put it back: " + restore), std::string::npos) << summary_row(b);
  EXPECT_NE(err().find("to put it back: " + restore + "\n"), std::string::npos) << err();

}

// A directory that cannot take the backups is refused before any port opens, and the
// refusal names it.
TEST_F(ProgradioFleet, ABackupDirectoryThatCannotTakeTheBackupsIsRefusedFirst) {
  const struct {
    std::string dir;
    const char* cause;
  } cases[] = {
      {dir.file("fleet.per"), "Not a directory"},
      {dir.file("missing"), "No such file or directory"},
      {dir.file("missing") + "/", "No such file or directory"},
  };
  FleetRadio& a = add_radio();
  add_radio();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dir);
    EXPECT_TRUE(backup_directory_is_refused(c.dir, c.cause, a));
  }

  // A directory that goes away once the radios were read: each row names the file that
  // could not be saved, and nothing was written.
  backup_dir = dir.file("vanishing");
  ASSERT_TRUE(std::filesystem::create_directory(backup_dir));
  on_send = [this](const std::string& sent) {
    if (sent.starts_with("G3")) std::filesystem::remove(backup_dir);
  };
  EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
  for (const auto& r : radios) {
    SCOPED_TRACE(r->name);
    EXPECT_EQ(r->g1_sent, 0);
    const std::string row = summary_row(*r);
    EXPECT_NE(row.find("not written; Backup not saved: radio not written. " +
                       path_in_folder(backup_dir, r->name.substr(5) + "-03-")),
              std::string::npos) << row;
    EXPECT_TRUE(row.ends_with(".img: No such file or directory")) << row;
  }
}

// What needs no radio is checked once, before any port opens.
// While a radio's transfer runs, its row says the blocks and the time gone and left, as
// much as the result column holds.
TEST(FleetProgress, TheRowSaysTheTimeGoneAndLeftAsFarAsItFits) {
  const TransferTimes times{2900, 2200};
  struct Case {
    int width;
    const char* text;
  } const cases[] = {
      {50, "37 of 64 blocks, 0:29 gone, 0:22 left"},
      {37, "37 of 64 blocks, 0:29 gone, 0:22 left"},
      {36, "37/64 0:29 gone, 0:22 left"},
      {20, "37/64, 0:22 left"},
  };
  for (const Case& c : cases) EXPECT_EQ(fleet_progress_text(37, 64, times, c.width), c.text) << c.width;
}

TEST(FleetTracePath, ThePortsNameGoesBeforeTheExtension) {
  struct Case {
    const char* trace;
    const char* port;
    const char* path;
  } const cases[] = {
      {"wire.txt", "/dev/ttyUSB0", "wire-ttyUSB0.txt"},
      {"logs/wire", "/dev/serial/by-id/usb-FTDI", "logs/wire-serial-by-id-usb-FTDI"},
      {"a.d/wire", "/dev/ttyS0", "a.d/wire-ttyS0"},
      {"logs/.wire", "/dev/ttyS1", "logs/.wire-ttyS1"},
      {"w.2027.txt", "/dev/ttyACM0", "w.2027-ttyACM0.txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(fleet_trace_path(c.trace, c.port), c.path) << c.trace;
}

// Each port's bytes go to its own file; a file that cannot take a trace stops the run before
// any port opens.
TEST_F(ProgradioFleet, EachPortHasItsOwnTrace) {
  add_radio();
  add_radio();
  trace_path = dir.file("wire.txt");
  EXPECT_EQ(run(), EXIT_PROGRAMMED) << err();
  for (const char* name : {"wire-ttyUSB0.txt", "wire-ttyUSB1.txt"}) {
    const auto bytes = read_bytes(dir.file(name));
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_NE(text.find(" -> write block 63 at 07E0h "), std::string::npos) << name << "\n" << text;
    EXPECT_NE(text.find(" -- port closed"), std::string::npos) << name;
  }
  write_bytes(dir.file("wire-ttyUSB1.txt"), std::vector<std::uint8_t>{'x'});
  for (const auto& r : radios) r->line.clear_sent();
  EXPECT_EQ(run(), EXIT_NO_PERSONALITY);
  EXPECT_NE(err().find("wire-ttyUSB1.txt: exists and is not a trace; not replaced"), std::string::npos)
      << err();
  for (const auto& r : radios) EXPECT_TRUE(r->line.sent().empty()) << r->name;
}

TEST_F(ProgradioFleet, ChecksThatNeedNoRadioRunBeforeAnyPortOpens) {
  add_radio();
  add_radio();
  write_bytes(path, std::vector<std::uint8_t>(100, 0));  // incomplete
  EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
  EXPECT_NE(err().find("Personality file is incomplete"), std::string::npos) << err();
  std::filesystem::remove(path);
  EXPECT_EQ(run(), EXIT_NO_PERSONALITY);
  for (const auto& r : radios) EXPECT_EQ(r->line.opens(), 0);

  // One port of a serial server, reached raw and through Telnet, its host in another case,
  // would be one radio programmed twice at once; nothing is connected to.
  write_bytes(path, std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&record),
                                              reinterpret_cast<const std::uint8_t*>(&record) + PERSONALITY_SIZE));
  ProgramRun r;
  r.personality_path = path;
  r.line_mode = true;
  err_file.reset(std::tmpfile());
  r.err = err_file.get();
  EXPECT_EQ(progradio_fleet(r, {{"tcp://Bench3:4001", {}}, {"tcp://bench3:4002", {}},
                                {"rfc2217://bench3:4001?timeout=1", {}}}),
            EXIT_NO_PERSONALITY);
  EXPECT_NE(err().find("tcp://Bench3:4001 and rfc2217://bench3:4001?timeout=1 are the same port of one server"),
            std::string::npos)
      << err();
}

// On the screen: one row per port with its identification, phase, bar and result, at the
// terminal's own size; more ports than rows end in a row that counts the rest. A result
// wider than its column goes on below its row while lines are to spare, and is otherwise
// shortened at a word end. The summary follows on stdout.
TEST_F(ProgradioFleet, ScreenTakesTheTerminalsSizeAndCutsResultsAtWordEnds) {
  const struct Case {
    int rows, cols;      // the terminal
    int shown_rows;      // the screen drawn (a smaller terminal waits with a message)
    int result_col, result_width, bar_width;
    bool all_ports;      // every port has its row
  } cases[] = {
      {25, 80, 25, 42, 36, 10, false},
      {45, 120, 45, 52, 66, 20, true},
      {45, 300, 45, 52, 150, 20, true},  // wider than one write of the window layer
      {20, 60, 25, 42, 36, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
    HeadlessOptions options;
    options.start_ui = false;  // the run starts and stops the screen itself
    options.terminal_rows = c.rows;
    options.terminal_cols = c.cols;
    HeadlessScreen screen{options};
    radios.clear();
    write_bytes(path, std::vector<std::uint8_t>(reinterpret_cast<const std::uint8_t*>(&record),
                                                reinterpret_cast<const std::uint8_t*>(&record) + PERSONALITY_SIZE));
    for (int i = 0; i < 20; ++i) add_radio(i == 1 ? Trouble{.faults = {.no_wake = true}} : Trouble{});
    EXPECT_EQ(run(true), EXIT_NOT_PROGRAMMED);
    // The last fleet screen before the terminal was given back, row by row.
    std::string last;
    for (const std::string& s : screen.snapshots())
      if (s.find("Programming 20 radios from ") != std::string::npos) last = s;
    ASSERT_FALSE(last.empty());
    std::vector<std::string> lines;
    for (std::size_t at = 0; at <= last.size();) {
      const std::size_t end = std::min(last.find('\n', at), last.size());
      lines.push_back(last.substr(at, end - at));
      at = end + 1;
    }
    ASSERT_EQ(static_cast<int>(lines.size()), c.shown_rows);
    for (const std::string& l : lines) ASSERT_EQ(static_cast<int>(l.size()), c.cols > 80 ? c.cols : 80);
    EXPECT_NE(last.find("fleet.per"), std::string::npos) << last;
    EXPECT_EQ(static_cast<unsigned char>(lines[10].back()), 0xB3u) << "the frame's right side";
    EXPECT_NE(last.find("Ctrl+C stops every radio at its next block."), std::string::npos);
    EXPECT_NE(last.find("/dev/ttyUSB0    03  done    " + std::string(static_cast<std::size_t>(c.bar_width), '\xDB') +
                        "  verified"),
              std::string::npos) << last;
    // The failed row's result column, with the lines below it that carry it on.
    const auto failed = std::find_if(lines.begin(), lines.end(),
                                     [](const std::string& l) { return l.find("/dev/ttyUSB1 ") != std::string::npos; });
    ASSERT_NE(failed, lines.end());
    const auto column = [&](const std::string& l) {
      std::string text = l.substr(static_cast<std::size_t>(c.result_col), static_cast<std::size_t>(c.result_width));
      return text.substr(0, text.find_last_not_of(' ') + 1);
    };
    std::string shown = column(*failed);
    for (auto next = failed + 1; next != lines.end() && next->substr(2, 12).find_first_not_of(' ') == std::string::npos &&
                                 !column(*next).empty();
         ++next)
      shown += " " + column(*next);
    const std::string whole = summary_row(*radios[1]).substr(summary_row(*radios[1]).find("not written"));
    if (c.all_ports) {
      EXPECT_EQ(shown, whole) << "the whole result, wrapped at word ends";
    } else {
      ASSERT_TRUE(shown.ends_with("...")) << shown;
      const std::string kept = shown.substr(0, shown.size() - 3);
      EXPECT_EQ(whole.rfind(kept, 0), 0u) << shown;
      EXPECT_EQ(whole[kept.size()], ' ') << "cut at a word end: " << shown;
    }
    EXPECT_EQ(last.find("and 3 more ports") == std::string::npos, c.all_ports) << last;
    EXPECT_EQ(last.find("/dev/ttyUSB19 ") != std::string::npos, c.all_ports) << last;
    for (const auto& r : radios) EXPECT_FALSE(summary_row(*r).empty()) << r->name;
    EXPECT_NE(out().find("19 of 20 radios verified"), std::string::npos) << out();
  }
}


// A sheet gives each radio of the fleet its own unit identity and serial: each radio's
// memory holds the shared channels and its own identity, each radio's stamped personality
// is saved in --out, and FILE is not stamped.
TEST_F(ProgradioFleet, ASheetGivesEachRadioItsOwnUnitIdentity) {
  for (int i = 0; i < 4; ++i) add_radio();
  out_dir = dir.file("out");
  ASSERT_TRUE(std::filesystem::create_directory(out_dir));
  sheet_text = "port,star_id,serial\n";
  for (int i = 0; i < 4; ++i)
    sheet_text += radios[static_cast<std::size_t>(i)]->name + "," + std::to_string(1001 + i) + ",UNIT" + std::to_string(i) + "\n";
  ASSERT_EQ(run(), EXIT_PROGRAMMED) << err();
  EXPECT_TRUE(file_unchanged());
  for (int i = 0; i < 4; ++i) {
    const FleetRadio& r = *radios[static_cast<std::size_t>(i)];
    PersonalityRecord own = record;
    own.star_id = static_cast<std::uint16_t>(1001 + i);
    const RadioImage e = expected_image(r, &own);
    EXPECT_TRUE(std::equal(e.bytes.begin(), e.bytes.end(), r.core->memory().begin())) << r.name;
    EXPECT_FALSE(programmed(r)) << r.name << " holds the file's identity";
    EXPECT_NE(summary_row(r).find(" " + std::to_string(1001 + i) + " "), std::string::npos) << out();
    const auto saved = read_bytes(sheet_out_path(out_dir, r.name, path));
    ASSERT_EQ(saved.size(), PERSONALITY_SIZE) << r.name;
    PersonalityRecord back;
    std::memcpy(&back, saved.data(), sizeof back);
    EXPECT_EQ(back.star_id, 1001 + i);
    EXPECT_EQ(std::string(back.serial), "UNIT" + std::to_string(i));
    EXPECT_NE(back.programmed_date[0], '\0') << "not stamped";
  }
}

// Every refusal of a sheet, before any port opens: nothing is sent to any radio.
TEST_F(ProgradioFleet, ASheetThatDoesNotFitIsRefusedBeforeAnyPortOpens) {
  for (int i = 0; i < 2; ++i) add_radio();
  const std::string a = radios[0]->name, b = radios[1]->name;
  const struct {
    std::string sheet;
    std::string reason;
  } cases[] = {
      {"star_id\n1\n", "the sheet has no column port"},
      {"port,star_id\n" + a + ",1\n" + b + ",99999\n", "line 3 (" + b + "): "},
      {"port,serial\n" + a + ",A\n" + b + ",THIRTEEN-CHARS\n", "line 3 (" + b + "): "},
      {"port,star_id\n" + a + ",1\n", b + ": no row in the sheet"},
      {"port,star_id\n" + a + ",1\n" + b + ",2\n/dev/ttyUSB9,3\n",
       "line 4: port /dev/ttyUSB9 is not one of the ports given"},
      {"port,star_id\n" + a + ",1\n" + b + ",1\n", "line 3 (" + b + "): unit identity 1 is also that of " + a + " (line 2)"},
      {"port,star_id\n" + a + ",1\n" + a + ",2\n" + b + ",3\n", "line 3: port " + a + " has a row already (line 2)"},
      {"port,star_id\n" + a + ",1,9\n" + b + ",2\n", "line 2: 3 cells, the header has 2"},
      {"port,no_such_field\n" + a + ",1\n" + b + ",2\n", "line 2 (" + a + "): "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheet);
    sheet_text = c.sheet;
    EXPECT_EQ(run(), EXIT_NOT_PROGRAMMED);
    EXPECT_NE(err().find("is refused. No radio touched."), std::string::npos) << err();
    EXPECT_NE(err().find("  " + c.reason), std::string::npos) << err();
    for (const auto& r : radios) EXPECT_TRUE(r->line.sent().empty()) << r->name;
  }
  EXPECT_TRUE(file_unchanged());
}

}  // namespace
