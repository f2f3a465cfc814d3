#include "common/settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/search_path.h"
#include "common/wire_byte.h"
#include "platform/system_names.h"
#include "tests/support/fifo.h"
#include "tests/support/env_var.h"
#include "tests/support/temp_dir.h"

namespace {

// Builds a file image of n bytes, all zero but for the port and the band, each stored only if the
// length reaches it: 4 bytes hold neither, 5 hold the port alone, 7 hold both.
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
    int maint_port, maint_band, prog_port;
  } cases[] = {
      {nullptr, 0, 0, 0, 1, 0, 1},
      {"RVXCNV.OVR", 7, 2, 5, 2, 5, 2},
      {"rvxcnv.ovr", 7, 2, 3, 2, 3, 2},  // one file whatever the letter case
      {"RvxCnv.Ovr", 7, 0, 0, 0, 0, 1},
      {"RVXCNV.OVR", 7, 3, 0, 3, 0, 1},
      {"RVXCNV.OVR", 8, 2, 4, 1, 0, 2},  // maint wants exactly 7 bytes
      {"RVXCNV.OVR", 4, 2, 0, 1, 0, 1},  // too short for a port byte
      {"RVXCNV.OVR", 5, 2, 0, 1, 0, 2},
  };  // a read-only file: settings_posix_test.cpp
  for (const Case& c : cases) {
    TempDir dir;
    if (c.name) write_bytes(dir.file(c.name), settings_bytes(c.size, c.port, c.band));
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
TEST(MaintSettings, ADirectoryGivesTheDefaults) {
  TempDir dir;
  ASSERT_TRUE(std::filesystem::create_directory(dir.file("RVXCNV.OVR")));
  const MaintSettings m = load_settings_maint(dir.path().string());
  EXPECT_EQ(m.port, 1);
  EXPECT_EQ(m.band_code, 0);
}

TEST(MaintSettings, AFifoGivesTheDefaultsAtOnce) {
  TempDir dir;
  ASSERT_TRUE(make_fifo(dir.file("RVXCNV.OVR")));
  const MaintSettings m = load_settings_maint(dir.path().string());
  EXPECT_EQ(m.port, 1);
  EXPECT_EQ(m.band_code, 0);
}

// Binary mode keeps "\r\n" and stray bytes as given, and truncation lets a test replace a file it
// wrote before. The temporary stream is closed at the end of the statement, so the text is on file
// before the next call reads it.
void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// rvx.conf: what a user writes, and each mistake named with its line.
TEST(TextSettings, ParsedLineByLineAndEveryMistakeNamesItsLine) {
  struct Case {
    const char* text;
    const char* port;   // expected, nullptr when not set
    const char* wake;
    const char* ready;
    std::string error;  // the message after "rvx.conf ", empty when none
  } cases[] = {
      {"", nullptr, nullptr, nullptr, ""},
      {"port = /dev/ttyUSB0\nwake = 05\nready = 06\n", "/dev/ttyUSB0", "05", "06", ""},
      {"# the bench cable\n\n  port=/dev/serial/by-id/usb-x   # after a comment\r\n"
       "\twake = 0x11", "/dev/serial/by-id/usb-x", "0x11", nullptr, ""},
      {"port = /dev/ttyUSB0", "/dev/ttyUSB0", nullptr, nullptr, ""},  // no last newline
      // A byte-order mark before the first key, as some editors save UTF-8.
      {"\xEF\xBB\xBFport = /dev/ttyUSB0\n", "/dev/ttyUSB0", nullptr, nullptr, ""},
      {"\n\nprot = /dev/ttyUSB0\n", nullptr, nullptr, nullptr,
       "line 3: unknown setting 'prot' (the settings are port, wake and ready)"},
      {"Port = /dev/ttyUSB0\n", nullptr, nullptr, nullptr, "line 1: unknown setting 'Port'"},
      {"port /dev/ttyUSB0\n", nullptr, nullptr, nullptr,
       "line 1: not a setting: 'port /dev/ttyUSB0' (write key = value)"},
      // A port on a serial server, and one written so that it cannot be reached.
      {"port = rfc2217://bench3:4001?timeout=0.5\n", "rfc2217://bench3:4001?timeout=0.5", nullptr,
       nullptr, ""},
      {"port = tcp://bench3\n", nullptr, nullptr, nullptr,
       "line 1: port: \"tcp://bench3\": no port number (write tcp://HOST:PORT[?timeout=SECONDS])"},
      {"port =\n", nullptr, nullptr, nullptr,
       "line 1: port has no value (a device path, for example " + std::string(serial_device_example()) + ")"},
      {"ready =\n", nullptr, nullptr, nullptr,
       "line 1: ready has no value (a hexadecimal byte, for example 05)"},
      {"wake = 05\nwake = 07\n", nullptr, nullptr, nullptr,
       "line 2: wake is already set on line 1 (each setting once)"},
      {"wake = zz\n", nullptr, nullptr, nullptr,
       "line 1: wake: not a hexadecimal byte: zz (for example 05, 0x05 or 05h)"},
      {"ready = 47\n", nullptr, nullptr, nullptr,
       "line 1: ready: 47 is a character of the commands (a hex digit, G or a line end)"},
      {"port = /dev/tty\x1b[2J\n", nullptr, nullptr, nullptr,
       "line 1: port: a control character in the value"},
      {"\x1b]0;x\n", nullptr, nullptr, nullptr, "line 1: not a setting: '?]0;x'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextSettings t;
    std::string error;
    const bool ok = parse_text_settings(c.text, "rvx.conf", t, error);
    if (!c.error.empty()) {
      EXPECT_FALSE(ok);
      EXPECT_EQ(error.rfind(std::string("rvx.conf ") + c.error, 0), 0u) << error;
      continue;
    }
    ASSERT_TRUE(ok) << error;
    const auto value = [](const std::optional<TextSetting>& v) { return v ? v->value : "(none)"; };
    EXPECT_EQ(value(t.port), c.port ? c.port : "(none)");
    EXPECT_EQ(value(t.wake), c.wake ? c.wake : "(none)");
    EXPECT_EQ(value(t.ready), c.ready ? c.ready : "(none)");
  }
}

// On POSIX a device is a path: a name without one is no port.
TEST(TextSettings, APortNameWithoutItsPathIsRefused) {
  TextSettings t;
  std::string error;
  EXPECT_FALSE(parse_text_settings("port = ttyUSB0\n", "rvx.conf", t, error));
  EXPECT_EQ(error, "rvx.conf line 1: port: not a device path: ttyUSB0 (for example /dev/ttyUSB0 or tcp://HOST:PORT)");
}

// A FIFO, a directory or an unreadable file under the name is an error, at once: the user
// wrote that file to be used.
TEST(TextSettings, AFifoIsAnErrorAtOnce) {
  TempDir dir;
  TextSettings t;
  std::string error;
  ASSERT_TRUE(make_fifo(dir.file("fifo")));
  EXPECT_FALSE(read_text_settings(dir.file("fifo"), t, error));
  EXPECT_NE(error.find("fifo: cannot be read: "), std::string::npos) << error;
}

TEST(TextSettings, AFileThatCannotBeReadIsAnError) {
  TempDir dir;
  TextSettings t;
  std::string error;
  EXPECT_FALSE(read_text_settings(dir.path().string(), t, error));
  EXPECT_NE(error.find("cannot be read"), std::string::npos) << error;
  write_bytes(dir.file("binary"), {'p', 0, '='});
  EXPECT_FALSE(read_text_settings(dir.file("binary"), t, error));
  EXPECT_NE(error.find("not a text file"), std::string::npos) << error;
}

// The order that decides each value: option, environment, rvx.conf, RVXCNV.OVR, default;
// and the first rvx.conf of the search path is the one read.
TEST(RadioSettings, OptionThenEnvironmentThenTextFileThenSettingsFileThenDefault) {
  struct Case {
    const char* what;
    const char* option;    // --port or --wake
    const char* env;       // RVX_COM1/RVX_COM2 or RVX_WAKE
    const char* text;      // rvx.conf, nullptr for none
    int settings_port;     // byte 4 of a 7-byte RVXCNV.OVR, 0 for none
    std::string device;
    SettingFrom device_from;
    int wake;
    SettingFrom wake_from;
  } cases[] = {
      {"nothing", nullptr, nullptr, nullptr, 0, serial_port_device(1), SettingFrom::built_in, 0x05,
       SettingFrom::built_in},
      {"7-byte file", nullptr, nullptr, nullptr, 2, serial_port_device(2), SettingFrom::settings_file,
       0x05, SettingFrom::built_in},
      {"text over 7-byte", nullptr, nullptr, "port = /dev/ttyUSB0\nwake = 11\n", 2,
       "/dev/ttyUSB0", SettingFrom::text_file, 0x11, SettingFrom::text_file},
      {"environment over text", nullptr, "13", "port = /dev/ttyUSB0\nwake = 11\n", 0,
       "/dev/pts/7", SettingFrom::environment, 0x13, SettingFrom::environment},
      {"option over all", "/dev/ttyACM0", "13", "port = /dev/ttyUSB0\nwake = 11\n", 2,
       "/dev/ttyACM0", SettingFrom::option, 0x07, SettingFrom::option},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir program, config;
    EnvVar settings_folder(SETTINGS_FOLDER_VARIABLE, config.path().string().c_str());
    const int port = c.settings_port != 0 ? c.settings_port : 1;
    EnvVar com(port_device_variable(port), c.env ? "/dev/pts/7" : nullptr);
    EnvVar wake_env(RADIO_WAKE_ENV, c.env);
    EnvVar ready_env(RADIO_READY_ENV, nullptr);
    if (c.settings_port != 0) write_bytes(program.file("RVXCNV.OVR"), settings_bytes(7, static_cast<unsigned char>(c.settings_port), 0));
    if (c.text != nullptr) {
      std::filesystem::create_directory(config.file("rvx"));
      write_text(path_in_folder(config.file("rvx"), "rvx.conf"), c.text);
    }
    SettingsOptions options;
    if (c.option != nullptr) options = {c.option, "07", ""};
    RadioSettings s;
    std::string error;
    ASSERT_TRUE(resolve_radio_settings(SettingsRule::progradio, program.path().string(), options,
                                       s, error))
        << error;
    EXPECT_EQ(s.device, c.device);
    EXPECT_EQ(s.device_by.from, c.device_from);
    EXPECT_EQ(s.wake, c.wake);
    EXPECT_EQ(s.wake_by.from, c.wake_from);
    EXPECT_EQ(s.ready, 0x06);
    if (c.device_from == SettingFrom::text_file) {
      EXPECT_EQ(s.device_by.where, path_in_folder(config.file("rvx"), "rvx.conf") + " line 1");
    }
  }
}

// A port on a serial server that cannot be reached as written stops the program before
// anything opens, naming the setting that gave it; a good one is taken as written.
TEST(RadioSettings, NetworkPortIsCheckedWhereverItComesFrom) {
  TempDir program, config;
  EnvVar settings_folder(SETTINGS_FOLDER_VARIABLE, config.path().string().c_str());
  EnvVar wake_env(RADIO_WAKE_ENV, nullptr);
  EnvVar ready_env(RADIO_READY_ENV, nullptr);
  struct Case {
    const char* option;
    const char* env;
    const char* error;  // nullptr: taken
  } cases[] = {
      {"tcp://127.0.0.1:4001", nullptr, nullptr},
      {nullptr, "rfc2217://[::1]:4002", nullptr},
      {"tcp://127.0.0.1:99999", nullptr,
       "--port: \"tcp://127.0.0.1:99999\": the port must be a number from 1 to 65535"},
      {nullptr, "rfc2217://bench?timeout=2", "RVX_COM1: \"rfc2217://bench?timeout=2\": no port number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option ? c.option : c.env);
    EnvVar com("RVX_COM1", c.env);
    SettingsOptions options;
    if (c.option != nullptr) options.port = c.option;
    RadioSettings s;
    std::string error;
    SettingFrom failed = SettingFrom::built_in;
    const bool ok =
        resolve_radio_settings(SettingsRule::progradio, program.path().string(), options, s, error, &failed);
    if (c.error == nullptr) {
      ASSERT_TRUE(ok) << error;
      EXPECT_EQ(s.device, c.option ? c.option : c.env);
      continue;
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    EXPECT_EQ(failed, c.option ? SettingFrom::option : SettingFrom::environment);
  }
}

TEST(RadioSettings, TheFirstTextFileOfTheSearchPathIsReadAndAWrongOneStopsTheProgram) {
  TempDir program, config;
  EnvVar settings_folder(SETTINGS_FOLDER_VARIABLE, config.path().string().c_str());
  EnvVar com("RVX_COM1", nullptr);
  std::filesystem::create_directory(config.file("rvx"));
  write_text(path_in_folder(config.file("rvx"), "rvx.conf"), "port = /dev/ttyUSB1\n");
  write_text(program.file("rvx.conf"), "# beside the program\nport = /dev/ttyUSB2\n");
  RadioSettings s;
  std::string error;
  ASSERT_TRUE(resolve_radio_settings(SettingsRule::maint, program.path().string(), {}, s, error));
  EXPECT_EQ(s.device, "/dev/ttyUSB2");
  EXPECT_EQ(s.device_by.where, program.file("rvx.conf") + " line 2");

  // A mistake stops every program, even when an option would have overridden the value.
  write_text(program.file("rvx.conf"), "port = /dev/ttyUSB2\nbaud = 9600\n");
  SettingFrom failed = SettingFrom::built_in;
  EXPECT_FALSE(resolve_radio_settings(SettingsRule::progradio, program.path().string(),
                                      {"/dev/ttyACM0", "", ""}, s, error, &failed));
  EXPECT_EQ(error, program.file("rvx.conf") +
                       " line 2: unknown setting 'baud' (the settings are port, wake and ready)");
  EXPECT_EQ(failed, SettingFrom::text_file);

  // A bad value from the environment or an option is named by where it came from.
  write_text(program.file("rvx.conf"), "");
  {
    EnvVar ready(RADIO_READY_ENV, "G");
    EXPECT_FALSE(resolve_radio_settings(SettingsRule::progradio, program.path().string(), {},
                                        s, error, &failed));
    EXPECT_EQ(error.rfind("RVX_READY: ", 0), 0u) << error;
    EXPECT_EQ(failed, SettingFrom::environment);
  }
  EXPECT_FALSE(resolve_radio_settings(SettingsRule::progradio, program.path().string(),
                                      {"", "zz", ""}, s, error, &failed));
  EXPECT_EQ(error, "--wake: not a hexadecimal byte: zz (for example 05, 0x05 or 05h)");
  EXPECT_EQ(failed, SettingFrom::option);
}

}  // namespace
