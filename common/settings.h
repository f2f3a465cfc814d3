// The 7-byte settings file "RVXCNV.OVR" beside the programs: serial port (byte 4) and the
// initial band of the maintenance program (byte 6). Neither program writes it.
#pragma once

#include <string>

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

// The maintenance program's rule: a file of exactly 7 bytes gives port and band; a file of
// any other length, or none, gives the defaults.
MaintSettings load_settings_maint(const std::string& program_dir);

// The programming program's rule: a file that opens for reading and update gives up to 7
// bytes; a port other than 1 or 2 (or a file shorter than 5 bytes) means COM1.
ProgSettings load_settings_progradio(const std::string& program_dir);
