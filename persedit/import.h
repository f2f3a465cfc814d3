// Personality records from what people edit: the JSON form that persprint writes, CHIRP's
// CSV files, and single fields named by their JSON path. Each reader starts from the record
// it is given (the base: every byte the input does not describe stays as it is) and
// returns every reason it refuses the input, one line each; on any reason the caller must
// not use the record.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/personality.h"
#include "exchange/json.h"

using Reasons = std::vector<std::string>;

// The JSON form. Its channel list replaces the channels the base lists: a channel the base
// lists and the document does not is cleared.
Reasons import_json(std::string_view text, PersonalityRecord& record);
Reasons import_json(const JsonValue& document, PersonalityRecord& record);

// CHIRP's CSV (its older 18-column header or the 21 columns persprint writes, columns found
// by name) into the channels of `mode` (1..8; ignored on a Standard radio, whose one list
// it fills). Row n becomes channel n; the channels after the last row are cleared.
Reasons import_csv(std::string_view text, PersonalityRecord& record, int mode);

// PATH=VALUE assignments with paths into the JSON form, such as serial=803ZXP2290,
// radio_text[0]=Harlan County Transit, radio_options.beep=true or channel[2.1].name=YARD
// (channel 1 of mode 2; channel[5] on a Standard radio). VALUE is read as JSON when it is
// JSON, else as text. A channel set to null is cleared.
Reasons set_fields(PersonalityRecord& record, std::span<const std::string> assignments);

// The frequency code of `mhz` on `band` with the given step (MHz), 0 when it is not on the
// step or outside codes 1 to 32767.
int frequency_code_on_step(double mhz, int band, double step_mhz);
