// Machine-readable forms of a personality, beside the text report: the whole record as JSON
// for scripts, and the channels as rows of a CHIRP-style CSV file for a spreadsheet or CHIRP.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/personality.h"

// One channel of the listing: its place in the radio and its slot.
struct ListedChannel {
  int mode = 0;     // 1..8; 0 on a Standard radio, which has no modes
  int channel = 0;  // 1..48, or 1..64 on a Standard radio
  const ChannelSlot* slot = nullptr;
};

// The channels in use, in the report's order: on a Scan or System radio each mode up to its
// first slot not in use, the next mode only while it is within mode_count and its first slot
// is in use; on a Standard radio the one list up to its first slot not in use (at most 64).
std::vector<ListedChannel> listed_channels(const PersonalityRecord& record);

// The whole record as one JSON object (UTF-8, ending in a line end). Text fields are given
// up to their first NUL; a byte above 127 becomes the character of the same number
// (U+0080..U+00FF), so that every byte can be recovered; control characters, 80h to 9Fh
// included, are written as \u escapes.
std::string json_text(const PersonalityRecord& record, std::string_view personality_path);

// The CSV column names, in order.
const std::vector<std::string_view>& csv_columns();

// A heading row and one row per listed channel, CRLF line ends, fields quoted where needed,
// text in UTF-8 as in the JSON with each control character shown as '?'.
std::string csv_text(const PersonalityRecord& record);

