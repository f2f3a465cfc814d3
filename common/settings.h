// The settings of the programs that talk to a radio: the 7-byte settings file "RVXCNV.OVR"
// (serial port in byte 4, the initial band of the maintenance program in byte 6) and the
// text file "rvx.conf" (port device, wake and ready bytes). Both are looked for beside the
// programs, then in the user's and the system's configuration directory
// (common/search_path.h); no program writes either. An option or the environment wins over
// the text file, which wins over the 7-byte file, which wins over the built-in values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system_names.h"

// A settings file found on the search path.
struct SettingsFile {
  std::string path;             // the file as found (any letter case of its name)
  bool in_program_dir = false;  // the file beside the program, where the old rules apply
};

inline constexpr const char* SETTINGS_FILE_NAME = "RVXCNV.OVR";
inline constexpr std::size_t SETTINGS_SIZE = 7;

struct MaintSettings {
  int port = 1;       // passed on as read: 1 = COM1, 2 = COM2
  int band_code = 0;  // initial band of the maintenance screens
};

struct ProgSettings {
  int port = 1;       // always 1 or 2
  bool read = false;  // the file was found and opened
};

// The settings file the programs started from `program_dir` use: the first one found in
// settings_directories(program_dir); nullopt when there is none.
std::optional<SettingsFile> settings_file_in_use(const std::string& program_dir);

// The maintenance program's rule: a file of exactly 7 bytes gives port and band; a file of
// any other length, or none, gives the defaults.
MaintSettings load_settings_maint(const std::string& program_dir);
MaintSettings load_settings_maint(const std::optional<SettingsFile>& file);

// The programming program's rule: a file gives up to 7 bytes; a port other than 1 or 2 (or a
// file shorter than 5 bytes) means COM1. The file beside the program must also open for
// update, as it always had to; one in a configuration directory (/etc/rvx is not the user's
// to write) only needs to be readable.
ProgSettings load_settings_progradio(const std::string& program_dir);
ProgSettings load_settings_progradio(const std::optional<SettingsFile>& file);

// How a program reads the 7-byte file: radioimage reads it as progradio does.
enum class SettingsRule { progradio, maint };

// The device of each port number: COM2 is RVX_COM2, else the system's second serial port
// (/dev/ttyS1, on Windows COM2); COM1, and any other number, RVX_COM1, else the first one
// (/dev/ttyS0, COM1).
inline const char* port_device_variable(int port) { return port == 2 ? "RVX_COM2" : "RVX_COM1"; }
inline std::string port_device_default(int port) { return serial_port_device(port == 2 ? 2 : 1); }

// --- rvx.conf ---------------------------------------------------------------------------
// Lines of "key = value"; a "#" starts a comment that runs to the end of the line; blank
// lines are allowed. The keys: port (a device path, or a port on a serial server:
// tcp://HOST:PORT or rfc2217://HOST:PORT, see common/device_text.h), wake and ready (hexadecimal bytes, as
// --wake and --ready take them). An unknown key, a bad value, a line without "=" and a key
// given twice are errors that name the file and the line.

inline constexpr const char* TEXT_SETTINGS_FILE_NAME = "rvx.conf";

// The order the settings are taken in, as every program that talks to a radio gives it in
// its --help, with this system's folders and serial devices.
std::string settings_help();

struct TextSetting {
  std::string value;  // as written, without the blanks around it
  int line = 0;       // counted from 1
};

struct TextSettings {
  std::string path;
  std::optional<TextSetting> port, wake, ready;
};

// Parses the contents of the file at `path` (the path only names it in messages). False,
// with "PATH line N: ..." in `error`, at the first line that is wrong.
bool parse_text_settings(std::string_view text, const std::string& path, TextSettings& out,
                         std::string& error);

// Reads and parses the file at `path`: a regular file, not larger than a text file of
// settings can sensibly be. False, with the message, when it cannot be read or is wrong.
bool read_text_settings(const std::string& path, TextSettings& out, std::string& error);

// --- the settings in force --------------------------------------------------------------

// What the command line gave; empty when not given.
struct SettingsOptions {
  std::string port, wake, ready;
};

enum class SettingFrom { option, environment, text_file, settings_file, built_in };

// Which one chose a value: `from`, and in words for --show-config ("--port", "RVX_COM1",
// "/etc/rvx/rvx.conf line 2", the 7-byte file's path, "default").
struct ChosenBy {
  SettingFrom from = SettingFrom::built_in;
  std::string where = "default";
};

struct RadioSettings {
  std::optional<SettingsFile> settings_file;  // the 7-byte file found on the search path
  bool settings_file_read = false;  // false when found but not usable (progradio's rule)
  std::optional<TextSettings> text_file;      // rvx.conf, when one was found
  int port = 1;                     // COM number: 7-byte file byte 4, else 1
  int band_code = 0;                // the maintenance program's initial band (byte 6)
  std::string device;               // the serial device the port opens
  ChosenBy device_by;
  std::uint8_t wake = 0, ready = 0;
  ChosenBy wake_by, ready_by;
};

// The settings of a program started from `program_dir`, which reads the 7-byte file by
// `rule` and was given `options`. False, with the message, for a bad option value, a
// wrong rvx.conf or a bad value in the environment; `failed_from` then says which (an
// option's mistake is one the program's --help explains, a file's is named alone).
bool resolve_radio_settings(SettingsRule rule, const std::string& program_dir,
                            const SettingsOptions& options, RadioSettings& out,
                            std::string& error, SettingFrom* failed_from = nullptr);
