// Per-radio values in a fleet: a CSV sheet with a column `port` and one row per port, the
// other columns field paths as `persedit set` takes them (serial, radio_text[0], ...), and
// star_id for the QX Star unit identity (qx_star.id). Each radio is programmed with the personality changed by its row.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/personality.h"

struct SheetRadio {
  std::string port;
  PersonalityRecord record{};  // the personality with the row's changes
};

struct Sheet {
  std::vector<SheetRadio> radios;  // in the order of `ports`
  // Every reason the sheet is refused, one line each: a row that does not fit (refused as
  // `persedit set` refuses it, or failing the programmer's check), a port without a row, a
  // row without a port, a port given two rows, a duplicated unit identity.
  std::vector<std::string> refused;
};

// Applies the sheet `csv` to `base` for the `ports` of a fleet run, before any port opens.
Sheet apply_sheet(std::string_view csv, const PersonalityRecord& base,
                  const std::vector<std::string>& ports);

// Where a radio's own stamped personality goes with --out DIR: DIR/PORT-NAME.per, PORT the
// port's device name as in its backup's name and NAME the personality file's name
// without its extension ("out/ttyUSB0-fleet.per").
std::string sheet_out_path(const std::string& directory, const std::string& port,
                           const std::string& personality_path);

struct ProgramRun;
struct FleetPort;
// Reads the sheet file and the personality FILE of `run`, applies the sheet and gives each
// port its record (and with `out_dir` its own file). -1 to go on; otherwise the exit status
// after the refusals, one table on the run's error stream, before any port opens.
int apply_sheet_file(const ProgramRun& run, const std::string& sheet_path, const std::string& out_dir,
                     std::vector<FleetPort>& ports);
