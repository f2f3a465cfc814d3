// The settings files and the file modes of POSIX.
#include "common/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "tests/support/temp_dir.h"

namespace {

// progradio writes the settings file back, so it needs it writable: a read-only one gives it
// the built-in port; maint only reads it.
TEST(Settings, AReadOnlyFileIsMaintsAlone) {
  if (::geteuid() == 0) GTEST_SKIP() << "root can write read-only files";
  TempDir dir;
  write_bytes(dir.file("RVXCNV.OVR"), std::vector<unsigned char>{0, 0, 0, 0, 2, 0, 6});
  ASSERT_EQ(::chmod(dir.file("RVXCNV.OVR").c_str(), 0444), 0);
  const MaintSettings m = load_settings_maint(dir.path().string());
  EXPECT_EQ(m.port, 2);
  EXPECT_EQ(m.band_code, 6);
  EXPECT_EQ(load_settings_progradio(dir.path().string()).port, 1);
}

}  // namespace
