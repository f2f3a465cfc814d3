/*
 * Runs the backup, log and marker functions against real files in a scratch state folder that the
 * fixture sets up afresh for each test. Files are read back from disk to check their contents, and
 * the marker tests go through the same public calls a program would use: write a backup, mark it,
 * list, settle. Times are passed in as fixed values, so name clashes and age order can be forced
 * without waiting.
 */
#include "common/state_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system_names.h"
#include "state_files_test_support.h"

namespace {

TEST_F(StateFilesTest, BackupsAreCompleteAndNeverOverwritten) {
  // Different fill bytes show which call wrote which file, so an overwritten backup would be
  // noticed.
  std::vector<std::uint8_t> first(2048, 0x11), second(2048, 0x22);
  const std::time_t when = 1'800'000'000;
  const BackupResult a = write_radio_backup("calibration", "AB 12/3\x1b", first, when);
  // The same serial and second give the same name, which forces the "-2" suffix.
  const BackupResult b = write_radio_backup("calibration", "AB 12/3\x1b", second, when);
  ASSERT_FALSE(a.error.failed());
  ASSERT_FALSE(b.error.failed());
  EXPECT_NE(a.path, b.path);
  EXPECT_NE(a.path.find(folder_separator() + std::string("calibration-AB123-")), std::string::npos) << a.path;
  EXPECT_EQ(b.path.substr(b.path.size() - 6), "-2.img");
  EXPECT_EQ(slurp(a.path), std::string(2048, '\x11'));
  EXPECT_EQ(slurp(b.path), std::string(2048, '\x22'));
  EXPECT_NE(write_radio_backup("radio", "", first, when).path.find("radio-unknown-"),
            std::string::npos);
}

TEST_F(StateFilesTest, BackupFailsCleanlyWhenTheDirectoryCannotBeMade) {
  // A file where the state directory would be.
  std::ofstream(state_) << "x";
  // The plain file blocks the path: "rvx" cannot be made below it, so both the backup and the log
  // must report an error.
  const BackupResult r = write_radio_backup("radio", "1", std::vector<std::uint8_t>(4), 0);
  EXPECT_TRUE(r.path.empty());
  EXPECT_TRUE(r.error.failed());
  EXPECT_NE(append_programming_log({}), 0);
}

TEST_F(StateFilesTest, LogAppendsOneTabSeparatedLinePerWrite) {
  ProgrammingLogEntry e;
  e.when = 0;
  e.program = "progradio";
  e.port = "/dev/ttyUSB0";
  e.identification = "05 1";
  // The tab and line end in the serial must come out as spaces, or they would add a column and a
  // line.
  e.serial = "123\t456\n";
  e.software = "R3";
  e.file = "fleet.per";
  e.result = "verified";
  ASSERT_EQ(append_programming_log(e), 0);
  e.result = "failed";
  ASSERT_EQ(append_programming_log(e), 0);
  const std::string log = slurp(programming_log_path());
  const auto first_end = log.find('\n');
  ASSERT_NE(first_end, std::string::npos);
  const std::string line = log.substr(0, first_end);
  // The first 19 characters are the local time, which depends on the time zone, so the comparison
  // starts at the first tab.
  EXPECT_EQ(line.substr(19),
            "\tprogradio\t/dev/ttyUSB0\t05 1\t123 456 \tR3\tfleet.per\tverified");
  EXPECT_NE(log.find("\tfailed\n"), std::string::npos);
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

// A verified restore of one calibration backup settles its own marker and those of every
// older backup of the same radio; newer backups, other radios and the image files stay.
TEST_F(StateFilesTest, RestoringABackupSettlesItAndEveryOlderBackupOfThatRadio) {
  const std::string dir = state_directory().path;
  const std::vector<std::uint8_t> memory(2048, 0);
  // Writes a backup and its marker as a pair; the key goes in as the serial and holds only
  // characters that the file name keeps.
  const auto backup = [&](const char* key, std::time_t when) {
    const BackupResult b = write_radio_backup(CALIBRATION_BACKUP_WHAT, key, memory, when);
    EXPECT_FALSE(mark_unrestored(b.path).failed());
    return b.path;
  };
  const std::time_t t0 = 1766664000;  // three calibrations of one radio, a minute apart
  const std::string first = backup("03Z-01020304", t0);
  const std::string again = backup("03Z-01020304", t0);  // the same second: "-2"
  const std::string second = backup("03Z-01020304", t0 + 60);
  const std::string third = backup("03Z-01020304", t0 + 120);
  const std::string other = backup("03Z-0A0B0C0D", t0);  // another radio
  EXPECT_NE(again.find("-2.img"), std::string::npos) << again;
  // "again" shares its stamp with "first", so only the sequence number puts it second.
  EXPECT_EQ(unrestored_backups("03Z-01020304"),
            (std::vector<std::string>{first, again, second, third}));

  // Three markers go: first, again and second. The third is a minute newer, and the other radio
  // has a different key.
  EXPECT_EQ(settle_unrestored(second), 3);
  EXPECT_EQ(unrestored_backups("03Z-01020304"), std::vector<std::string>{third});
  EXPECT_EQ(unrestored_backups("03Z-0A0B0C0D"), std::vector<std::string>{other});
  for (const std::string& b : {first, again, second, third, other})
    EXPECT_EQ(slurp(b).size(), 2048u) << "the backup itself stays: " << b;

  // Settled already, not a calibration backup, or a backup without a marker: nothing.
  EXPECT_EQ(settle_unrestored(second), 0);
  EXPECT_EQ(settle_unrestored(dir + "/before.img"), 0);
  // Even with a marker beside it, "before.img" settles nothing, because its name does not parse as
  // a calibration backup.
  std::ofstream(dir + "/before.img.unrestored");
  EXPECT_EQ(settle_unrestored(dir + "/before.img"), 0);
  // The calls that returned 0 must also have left the newer backup's marker in place.
  EXPECT_EQ(unrestored_backups("03Z-01020304"), std::vector<std::string>{third});
}

}  // namespace
