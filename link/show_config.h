// --show-config of the programs that talk to a radio: which settings file they use, the port
// and device that gives, and where the help texts are found, so that an installed program
// can be checked without a radio.
#pragma once

#include <cstdio>
#include <string>

enum class SettingsRule { progradio, maint };

// Writes the report to `out` for a program started from `program_dir` that reads the
// settings by `rule`. A device chosen with --port must be set before the call. Returns 0.
int show_config(std::FILE* out, SettingsRule rule, const std::string& program_dir);
