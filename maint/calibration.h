// Calibration: the first channels of mode 1 replaced by calibration channels at the band's
// tracking points and written to the radio, adjusted on the channel level screen (each
// accept also writes the tracking block), and on leaving put back, every channel then
// taking its levels from the new tracking data.
//
// Before anything is written the whole memory as read is saved as a backup file in the
// per-user state directory; until a verified restore the backup counts as unrestored
// (common/state_files.h), and the next calibration of the same radio says so.
#pragma once

#include <string>
#include <vector>

#include "image/layout.h"

struct MaintContext;

// The name part that ties backups to a radio: its identification, band letter and the
// header bytes 4 to 7 that only the radio itself writes (the memory carries no serial
// number).
std::string calibration_radio_key(const RadioImage& image, const char* identification);


// The command that writes a backup file back to a radio by hand.
inline constexpr const char* RESTORE_COMMAND = "radioimage write FILE";
