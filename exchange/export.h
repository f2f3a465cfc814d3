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

// The channels in use that a programming run gives the radio, in the order it programs
// them: on a Scan or System radio modes 1 to mode_count, each with its channels 1 to
// channels_per_mode, a slot not in use left out wherever it lies; on a Standard radio the
// one list up to its first slot not in use. A record the programmer refuses for holding
// more than the radio's memory (over 48 channels in modes, over 62 in a Standard list) is
// listed whole all the same, a Standard list up to 64 as the report has it, so that a
// reader of the listing meets the same refusal. The text report has its own, older rule
// (it shows an empty first channel and stops a mode at its first gap), so a channel it
// does not show may still be listed here.
inline constexpr int STANDARD_LISTED_CHANNELS = 64;
std::vector<ListedChannel> listed_channels(const PersonalityRecord& record);

// The whole record as one JSON object (UTF-8, ending in a line end). Text fields are given
// up to their first NUL; a byte above 127 becomes the character of the same number
// (U+0080..U+00FF), so that every byte can be recovered; control characters, 80h to 9Fh
// included, are written as \u escapes.
std::string json_text(const PersonalityRecord& record, std::string_view personality_path);

// Bytes of a text field as the CSV form shows them: a byte above 127 as the UTF-8 of the
// character of the same number, each control character (80h to 9Fh included) as '?'. What
// a message shows of a text read from the JSON form, so that no byte acts on a terminal.
std::string visible_text(std::string_view bytes);

// The CSV column names, in order.
const std::vector<std::string_view>& csv_columns();

// The Comment of a channel's CSV row: where it lies, its Cct value and the options it has
// set other than high power (which the Power column gives), by their report columns:
// "Mode 2 Ch 1 Cct 126 Tne Txl", "Ch 4 Cct 0" on a Standard radio.
std::string csv_comment(const ListedChannel& channel);

// A heading row and one row per listed channel, CRLF line ends, fields quoted where needed,
// text in UTF-8 as in the JSON with each control character shown as '?'.
std::string csv_text(const PersonalityRecord& record);

