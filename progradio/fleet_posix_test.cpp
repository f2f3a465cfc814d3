// progradio's fleets and what is POSIX's own: a folder's mode, one device under two names.
#include "progradio/fleet.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fleet_test_support.h"

namespace {

// A backup directory the user may not write is refused before any port opens.
TEST_F(ProgradioFleet, ABackupDirectoryTheUserMayNotWriteIsRefusedFirst) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  const std::string read_only = dir.file("read-only");
  ASSERT_EQ(::mkdir(read_only.c_str(), 0555), 0);
  FleetRadio& a = add_radio();
  add_radio();
  EXPECT_TRUE(backup_directory_is_refused(read_only, "Permission denied", a));
}

// One device under two names would be one radio programmed twice at once.
TEST_F(ProgradioFleet, OneDeviceUnderTwoNamesIsRefusedBeforeAnyPortOpens) {
  const std::string link = dir.file("null-link");
  ASSERT_EQ(::symlink("/dev/null", link.c_str()), 0);
  ProgramRun r;
  r.personality_path = path;
  r.line_mode = true;
  err_file.reset(std::tmpfile());
  r.err = err_file.get();
  EXPECT_EQ(progradio_fleet(r, {{"/dev/null", {}}, {link, {}}}), EXIT_NO_PERSONALITY);
  EXPECT_NE(err().find("/dev/null and " + link + " are the same device"), std::string::npos) << err();
}

}  // namespace
