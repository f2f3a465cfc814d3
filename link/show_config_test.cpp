// --show-config names the files it read, the device the port opens and the wake and ready
// bytes, each with what chose it.
#include "link/show_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/env_var.h"
#include "tests/support/temp_dir.h"

namespace {

// Resolves the settings as a program would and returns the whole report as one string, so that a
// test can look for single lines in it.
std::string report(SettingsRule rule, const std::string& dir, const SettingsOptions& options = {}) {
  RadioSettings settings;
  std::string error;
  // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
  EXPECT_TRUE(resolve_radio_settings(rule, dir, options, settings, error)) << error;
  std::FILE* f = std::tmpfile();
  show_config(f, rule, settings, dir);
  // The stream changes from writing to reading here, which needs a reposition in between; it also
  // puts the reading at the start of the report.
  std::rewind(f);
  std::string text;
  char buf[512];
  while (std::fgets(buf, sizeof buf, f)) text += buf;
  std::fclose(f);
  return text;
}

bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(ShowConfig, NamesTheFilesThePortItsDeviceAndTheBytesWithWhatChoseEach) {
  TempDir dir, config;
  // The user directory points into an empty temporary one, so that a configuration of whoever runs
  // the tests cannot change the expected lines.
  EnvVar xdg("XDG_CONFIG_HOME", config.path().c_str());
  EnvVar com1("RVX_COM1", nullptr);
  EnvVar com2("RVX_COM2", "/dev/ttyUSB7");
  EnvVar wake("RVX_WAKE", nullptr);
  EnvVar ready("RVX_READY", nullptr);
  std::string text = report(SettingsRule::progradio, dir.path().string());
  EXPECT_TRUE(has(text, "Text settings: none\n")) << text;
  // The program's own directory comes before the user's configuration directory in the search.
  EXPECT_TRUE(has(text, "searched, in order: " + dir.file("rvx.conf") + " " +
                            config.file("rvx/rvx.conf")))
      << text;
  EXPECT_TRUE(has(text, "Settings file: none (defaults apply)\n")) << text;
  EXPECT_TRUE(has(text, "searched, in order: " + dir.file("RVXCNV.OVR"))) << text;
  EXPECT_TRUE(has(text, "Port: COM1, device /dev/ttyS0 (default)\n")) << text;
  EXPECT_TRUE(has(text, "Wake byte: 05 (default)\nReady byte: 06 (default)\n")) << text;
  EXPECT_FALSE(has(text, "Help texts"));  // progradio shows no help

  // Byte 4 holds the port and byte 6 the band code, hence COM2 and band code 4 below. The file is
  // written in lower case and still found, though the searched name is RVXCNV.OVR.
  write_bytes(dir.file("rvxcnv.ovr"), {0, 0, 0, 0, 2, 0, 4});
  text = report(SettingsRule::maint, dir.path().string());
  EXPECT_TRUE(has(text, "Settings file: " + dir.file("rvxcnv.ovr") + "\n")) << text;
  // Port 2 takes its device from RVX_COM2, which was set all along but did not matter while the
  // port was COM1.
  EXPECT_TRUE(has(text, "Port: COM2, device /dev/ttyUSB7 (RVX_COM2)\n")) << text;
  // The band code is explained: it decides nothing once a radio is read.
  EXPECT_TRUE(has(text, "Initial band code: 4 (byte 6 of the settings file; every readout")) << text;
  EXPECT_TRUE(has(text, "Help texts: ")) << text;

  write_bytes(dir.file("rvxcnv.ovr"), {0, 0, 0, 0, 3, 0, 0});  // maint passes 3 on as read
  text = report(SettingsRule::maint, dir.path().string());
  EXPECT_TRUE(has(text, "Port: COM3 (opened as COM1), device /dev/ttyS0 (" +
                            dir.file("rvxcnv.ovr") + ")\n"))
      << text;

  std::filesystem::create_directory(config.file("rvx"));
  std::ofstream(config.file("rvx/rvx.conf")) << "port = /dev/ttyUSB0\nready = 0x15\n";
  text = report(SettingsRule::progradio, dir.path().string(), {"", "07", ""});
  EXPECT_TRUE(has(text, "Text settings: " + config.file("rvx/rvx.conf") + "\n")) << text;
  EXPECT_TRUE(has(text, "Port: COM1, device /dev/ttyUSB0 (" + config.file("rvx/rvx.conf") +
                            " line 1)\n"))
      << text;
  EXPECT_TRUE(has(text, "Wake byte: 07 (--wake)\n")) << text;
  // The text file's 0x15 is printed as two hex digits without the prefix.
  EXPECT_TRUE(has(text, "Ready byte: 15 (" + config.file("rvx/rvx.conf") + " line 2)\n")) << text;

  // The same text file still names /dev/ttyUSB0, so this shows that the --port option outranks it.
  text = report(SettingsRule::progradio, dir.path().string(), {"/dev/ttyACM0", "", ""});
  EXPECT_TRUE(has(text, "device /dev/ttyACM0 (--port)\n")) << text;
}

// A FIFO or a directory of that name in the configuration directory is passed over, and
// --show-config says so in its own words, not as the file beside the program.
TEST(ShowConfig, SaysWhyASettingsNameThatIsNoFileIsIgnored) {
  TempDir program, config;
  EnvVar xdg("XDG_CONFIG_HOME", config.path().c_str());
  const std::string name = config.file("rvx/RVXCNV.OVR");
  std::filesystem::create_directories(config.file("rvx"));
  struct Case {
    bool fifo;
    const char* says;
  } cases[] = {{true, "  (not a regular file: ignored)\n"}, {false, "  (a directory: ignored)\n"}};
  for (const Case& c : cases) {
    // Clears what the case before left under this name; mkfifo fails on a name that exists.
    std::filesystem::remove_all(name);
    // A plain open of a FIFO for reading blocks until a writer comes, and none does here, so the
    // report must also get past it without waiting.
    if (c.fifo) ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0);
    else std::filesystem::create_directory(name);
    for (const SettingsRule rule : {SettingsRule::progradio, SettingsRule::maint}) {
      const std::string text = report(rule, program.path().string());
      SCOPED_TRACE(text);
      // The name is still reported as the settings file although it is ignored, so that the reason
      // printed under it has something to refer to.
      EXPECT_TRUE(has(text, "Settings file: " + name + "\n"));
      EXPECT_TRUE(has(text, c.says));
      EXPECT_FALSE(has(text, "beside the program"));
      // Nothing was read from the ignored name, so the port stays at COM1.
      EXPECT_TRUE(has(text, "Port: COM1"));
    }
  }
}

// A port on a serial server is named as one, with how the line is set and how long the
// network may make an answer.
TEST(ShowConfig, NamesAPortOnASerialServer) {
  TempDir dir, config;
  EnvVar xdg("XDG_CONFIG_HOME", config.path().c_str());
  EnvVar com2("RVX_COM2", nullptr);
  EnvVar wake("RVX_WAKE", nullptr);
  EnvVar ready("RVX_READY", nullptr);
  {
    // The inner block limits this device to the first report; the second takes its device from the
    // option.
    EnvVar com1("RVX_COM1", "tcp://bench3:4001");
    const std::string text = report(SettingsRule::progradio, dir.path().string());
    // The address has no timeout, so the line about the measured round trip is expected.
    EXPECT_TRUE(has(text, "Port: COM1, device tcp://bench3:4001 (RVX_COM1)\n"
                          "  a port on the serial server bench3:4001, raw TCP (the server's port must "
                          "be set to 1200 bit/s 8N1)\n"
                          "  each answer may come later by the round trip measured at connection\n"))
        << text;
  }
  const std::string text = report(SettingsRule::maint, dir.path().string(),
                                  {"rfc2217://[::1]:7000?timeout=1.5", "", ""});
  // The timeout of 1.5 s is held as 150 hundredths and printed as 1.50; the brackets of the IPv6
  // address stay in the name.
  EXPECT_TRUE(has(text, "  a port on the serial server [::1]:7000, Telnet with RFC 2217 (this program "
                        "sets 1200 bit/s 8N1)\n  each answer may come 1.50 s later (timeout=)\n"))
      << text;
}

}  // namespace
