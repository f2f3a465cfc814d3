// A fleet run: one personality programmed into the radio on each of several ports at the
// same time, each in its own session on its own thread, one line per port on the screen
// (or lines prefixed with the port on standard error), a summary table on standard output.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "link/port.h"
#include "link/transfer_time.h"
#include "progradio/run.h"

struct FleetPort {
  std::string name;     // the device as given, as the screen, the summary and the log say it
  DeviceSource device;  // empty: device_source(name)
  // This radio's own personality (a sheet's row applied to FILE); none: FILE as it is.
  std::optional<PersonalityRecord> record = {};
  // Where this radio's own personality is saved, stamped, once it verified; FILE is then
  // not stamped. A new file: one that exists is refused before any port opens.
  std::string out_path = {};
};

// The checks that need no radio run once, before any port opens; then every radio is
// programmed at once. The personality file is stamped once, after every session has
// ended, when at least one radio verified: with the date taken before building and the
// software revision of the first verified radio in port order. A question cannot wait for
// one of many radios: with neither --yes nor --no, a radio that would ask is refused.
// `run.backup_path`, when set, is a directory: one new file per port and radio.
// EXIT_PROGRAMMED only when every radio verified and the file (or, with each port's
// `out_path`, every radio's own file) was stamped.
int progradio_fleet(const ProgramRun& run, const std::vector<FleetPort>& ports);

// The backup file of one radio of a fleet in `directory`: the port's device name without
// "/dev/" (other slashes as '-'), the radio's identification and the local time, and a
// number after them when that name is taken already ("ttyUSB0-10-20261225-153000.img").
std::string fleet_backup_path(const std::string& directory, const std::string& port,
                              const char* identification, const std::tm& when);
// A running row's result: the blocks and the time gone and left, as much of it as `width`
// columns hold ("37 of 64 blocks, 0:29 gone, 0:22 left", "37/64 0:29 gone, 0:22 left",
// "37/64, 0:22 left").
std::string fleet_progress_text(int done, int total, const TransferTimes& times, int width);

// The trace file of one port of a fleet: the port's device name, as in its backup's name,
// added to the name given, before its extension ("wire.txt" on /dev/ttyUSB0:
// "wire-ttyUSB0.txt").
std::string fleet_trace_path(const std::string& trace, const std::string& port);
