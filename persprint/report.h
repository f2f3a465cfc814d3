// The personality report: a saved personality written as a plain-text listing of its
// header, radio text, radio-wide options and channels.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "common/personality.h"

// The whole report of `record`. `personality_path` is printed in the header as given;
// `today` supplies the date line (month, day of the month, years since 1900).
std::string report_text(const PersonalityRecord& record, std::string_view personality_path,
                        const std::tm& today);

// A combined mode-and-channel number split back into its mode and channel, the inverse of
// (mode - 1) x stride + channel. 0 (no channel) gives mode 1, channel 0; a stride of 0 keeps
// no mode, so the number is shown as the channel of mode 0.
struct ModeChannel {
  unsigned mode = 0;
  unsigned channel = 0;
};
ModeChannel split_channel_number(unsigned number, unsigned stride);

// Control characters (00h-1Fh, 7Fh-9Fh) of the record's text fields never reach the report:
// each is shown as this placeholder, so a name cannot drive the reader's terminal.
inline constexpr char REPORT_CONTROL_PLACEHOLDER = '?';
bool report_control_char(unsigned char c);
std::string report_visible_text(std::string_view text);

// What looks wrong about a file taken for a personality, as short texts for a warning: a
// length other than 10246 (`file_size`, -1 when unknown), a radio type above 2, a band code
// above 10, control characters in the text fields. Empty for a plausible personality.
std::vector<std::string> personality_warnings(const PersonalityRecord& record, long long file_size);

// Channels a Standard radio's report lists at most.
inline constexpr int STANDARD_REPORT_CHANNELS = 64;
