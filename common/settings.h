// The 7-byte settings file "RVXCNV.OVR": serial port (byte 4) and the initial band of the
// maintenance program (byte 6). It is looked for beside the programs, then in the user's
// and the system's configuration directory (common/search_path.h). Neither program writes it.
#pragma once

#include <optional>
#include <string>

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
