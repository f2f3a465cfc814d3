// --show-config names the file that decided the port and the device the port opens.
#include "link/show_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "link/backend/posix_serial.h"
#include "tests/support/temp_dir.h"

namespace {

std::string report(SettingsRule rule, const std::string& dir) {
  std::FILE* f = std::tmpfile();
  show_config(f, rule, dir);
  std::rewind(f);
  std::string text;
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) text += buf;
  std::fclose(f);
  return text;
}

TEST(ShowConfig, NamesTheSettingsFileThePortAndItsDevice) {
  TempDir dir;
  ::setenv("RVX_COM2", "/dev/ttyUSB7", 1);
  std::string text = report(SettingsRule::progradio, dir.path().string());
  EXPECT_NE(text.find("Settings file: "), std::string::npos) << text;
  EXPECT_NE(text.find("searched, in order: " + dir.file("RVXCNV.OVR")), std::string::npos);

  write_bytes(dir.file("rvxcnv.ovr"), {0, 0, 0, 0, 2, 0, 4});
  text = report(SettingsRule::maint, dir.path().string());
  EXPECT_NE(text.find("Settings file: " + dir.file("rvxcnv.ovr") + "\n"), std::string::npos)
      << text;
  EXPECT_NE(text.find("Port: COM2, device /dev/ttyUSB7 (RVX_COM2)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Initial band code: 4\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Help texts: "), std::string::npos) << text;

  write_bytes(dir.file("rvxcnv.ovr"), {0, 0, 0, 0, 3, 0, 0});  // maint passes 3 on as read
  text = report(SettingsRule::maint, dir.path().string());
  EXPECT_NE(text.find("Port: COM3 (opened as COM1), device "), std::string::npos) << text;

  write_bytes(dir.file("rvxcnv.ovr"), {0, 0, 0, 0, 2, 0, 4});
  posix_serial_override("/dev/ttyACM0");
  text = report(SettingsRule::progradio, dir.path().string());
  EXPECT_NE(text.find("Port: COM2, device /dev/ttyACM0 (--port)\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("Help texts"), std::string::npos);  // progradio shows no help
  posix_serial_override("");
  ::unsetenv("RVX_COM2");
}

// A FIFO or a directory of that name in the configuration directory is passed over, and
// --show-config says so in its own words, not as the file beside the program.
TEST(ShowConfig, SaysWhyASettingsNameThatIsNoFileIsIgnored) {
  TempDir program, config;
  ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
  const std::string name = config.file("rvx/RVXCNV.OVR");
  std::filesystem::create_directories(config.file("rvx"));
  struct Case {
    bool fifo;
    const char* says;
  } cases[] = {{true, "  (not a regular file: ignored)\n"}, {false, "  (a directory: ignored)\n"}};
  for (const Case& c : cases) {
    std::filesystem::remove_all(name);
    if (c.fifo) ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
    else std::filesystem::create_directory(name);
    for (const SettingsRule rule : {SettingsRule::progradio, SettingsRule::maint}) {
      const std::string text = report(rule, program.path().string());
      SCOPED_TRACE(text);
      EXPECT_NE(text.find("Settings file: " + name + "\n"), std::string::npos);
      EXPECT_NE(text.find(c.says), std::string::npos);
      EXPECT_EQ(text.find("beside the program"), std::string::npos);
      EXPECT_NE(text.find("Port: COM1"), std::string::npos);
    }
  }
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
