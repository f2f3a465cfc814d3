// --show-config of the programs that talk to a radio: which settings files they use, the
// port and device, the wake and ready bytes and what chose each, and where the help texts
// are found, so that an installed program can be checked without a radio.
#pragma once

#include <cstdio>
#include <string>

#include "common/settings.h"

// Writes the report of `settings` (resolve_radio_settings) to `out` for a program started
// from `program_dir` that reads the settings by `rule`. Returns 0.
int show_config(std::FILE* out, SettingsRule rule, const RadioSettings& settings,
                const std::string& program_dir);
