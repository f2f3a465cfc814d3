#include "common/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace {

std::vector<unsigned char> settings_bytes(std::size_t n, unsigned char port, unsigned char band) {
  std::vector<unsigned char> v(n, 0);
  if (n > 4) v[4] = port;
  if (n > 6) v[6] = band;
  return v;
}

TEST(Settings, PortAndBandByFileShape) {
  struct Case {
    const char* name;   // file name as written (nullptr: no file)
    std::size_t size;
    unsigned char port, band;
    bool read_only;
    int maint_port, maint_band, prog_port;
  } cases[] = {
      {nullptr, 0, 0, 0, false, 1, 0, 1},
      {"RVXCNV.OVR", 7, 2, 5, false, 2, 5, 2},
      {"rvxcnv.ovr", 7, 2, 3, false, 2, 3, 2},  // one file whatever the letter case
      {"RvxCnv.Ovr", 7, 0, 0, false, 0, 0, 1},
      {"RVXCNV.OVR", 7, 3, 0, false, 3, 0, 1},
      {"RVXCNV.OVR", 8, 2, 4, false, 1, 0, 2},  // maint wants exactly 7 bytes
      {"RVXCNV.OVR", 4, 2, 0, false, 1, 0, 1},  // too short for a port byte
      {"RVXCNV.OVR", 5, 2, 0, false, 1, 0, 2},
      {"RVXCNV.OVR", 7, 2, 6, true, 2, 6, 1},   // progradio needs it writable
  };
  for (const Case& c : cases) {
    TempDir dir;
    if (c.name) {
      write_bytes(dir.file(c.name), settings_bytes(c.size, c.port, c.band));
      if (c.read_only) {
        if (::geteuid() == 0) continue;
        ::chmod(dir.file(c.name).c_str(), 0444);
      }
    }
    const MaintSettings m = load_settings_maint(dir.path().string());
    const ProgSettings p = load_settings_progradio(dir.path().string());
    SCOPED_TRACE(std::string(c.name ? c.name : "(none)") + " size " + std::to_string(c.size));
    EXPECT_EQ(m.port, c.maint_port);
    EXPECT_EQ(m.band_code, c.maint_band);
    EXPECT_EQ(p.port, c.prog_port);
  }
}

// A FIFO or a directory under the settings file's name is no settings file: the defaults,
// at once.
TEST(MaintSettings, FifoOrDirectoryGivesTheDefaults) {
  for (const bool fifo : {true, false}) {
    TempDir dir;
    const std::string path = dir.file("RVXCNV.OVR");
    ASSERT_EQ(fifo ? ::mkfifo(path.c_str(), 0600) : ::mkdir(path.c_str(), 0700), 0);
    const MaintSettings m = load_settings_maint(dir.path().string());
    EXPECT_EQ(m.port, 1);
    EXPECT_EQ(m.band_code, 0);
  }
}

}  // namespace
