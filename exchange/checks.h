// What a personality must pass before it is programmed, and the reading of a whole file,
// shared by the programs that make, change and program personalities.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/personality.h"
#include "exchange/import.h"

// Everything the programmer checks before it opens the port: the record as the image
// holds it (for the radio of `identification`; empty: the layout of the record's own type),
// and with a radio's identification or band letter given, whether radio and personality
// belong together (where the programmer would ask before overwriting).
Reasons program_check(const PersonalityRecord& record, std::string_view identification,
                      std::optional<int> radio_band);

// What the programmer takes but a technician should look at again, one line each: a
// channel the radio is given with a frequency outside the band's range.
Reasons program_warnings(const PersonalityRecord& record);

// Loads a whole personality file: a FIFO, a directory or a device is refused unread, a file
// shorter than a record is refused. Empty when `record` holds the file.
Reasons load_whole(const std::string& path, PersonalityRecord& record);
