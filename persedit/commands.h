// What the commands of persedit do, apart from their command line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/personality.h"
#include "persedit/import.h"

// A personality that programs as it is: `modes` modes of `channels` channels (a Standard
// radio: one list of `channels`), every channel empty, never programmed, the options at
// their plain defaults (beep on, home and power-up on channel 1 of mode 1, scan, DTMF, QX
// Star and emergency off).
PersonalityRecord new_personality(RadioKind kind, int band, int modes, int channels);
// Why a new personality of this shape cannot be made; empty when it can.
std::string new_shape_problem(RadioKind kind, int modes, int channels);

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
