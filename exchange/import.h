// Personality records from what people edit: the JSON form that persprint writes, CHIRP's
// CSV files, and single fields named by their JSON path. Each reader starts from the record
// it is given (the base: every byte the input does not describe stays as it is) and
// returns every reason it refuses the input, one line each; on any reason the caller must
// not use the record.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/personality.h"
#include "exchange/json.h"

using Reasons = std::vector<std::string>;

// What the readers let through beyond what the radio is made for.
struct ImportRules {
  // A frequency outside the band's range (150 to 174 MHz for band H) that the input brings
  // in is refused unless this is set; one the record already holds is kept either way.
  bool allow_out_of_band = false;
};

// The JSON form. Its channel list replaces the channels the base lists: a channel the base
// lists and the document does not is cleared. A channel the radio is never given (beyond
// the mode's channels, or after the first unused channel of a Standard list) is refused.
Reasons import_json(std::string_view text, PersonalityRecord& record, const ImportRules& rules = {});
Reasons import_json(const JsonValue& document, PersonalityRecord& record, const ImportRules& rules = {});

// CHIRP's CSV (its older 18-column header or the 21 columns persprint writes, columns found
// by name). On a Scan or System radio a row whose Comment says where it lies, as
// persprint's does ("Mode 2 Ch 5 ..."), goes to that channel; the other rows take, in
// order, the channels of `mode` (default 1) that no row names, and a row for another mode
// than a given `mode` is refused. On a Standard radio row n becomes channel n. Every mode the rows fill is
// replaced whole: its channels that no row gives are cleared.
//
// Cct (the tone level) and the channel options other than power (Tne, Qx*, Scn, Lit, P47,
// Os, ST, Ste, Txl) come from the Comment when it gives a Cct ("... Cct 126 Tne Txl": the
// options named are on, the others off). Without one, the options come from the base's
// channel of the same receive frequency and name (else they are off) and the level from
// the base's channel in that place; a new channel with a transmit tone gets the level the
// base's tone channels use most (DEFAULT_TONE_CCT when it has none), and `notes` says so.
inline constexpr int DEFAULT_TONE_CCT = 110;
Reasons import_csv(std::string_view text, PersonalityRecord& record, std::optional<int> mode,
                   const ImportRules& rules = {}, std::vector<std::string>* notes = nullptr);

// PATH=VALUE assignments with paths into the JSON form, such as serial=803ZXP2290,
// radio_text[0]=Harlan County Transit, radio_options.beep=true or channel[2.1].name=YARD
// (channel 1 of mode 2; channel[5] on a Standard radio). VALUE is read as JSON when it is
// JSON, else as text. A channel set to null is cleared.
Reasons set_fields(PersonalityRecord& record, std::span<const std::string> assignments,
                   const ImportRules& rules = {});

// The frequency code of `mhz` on `band` with the given step (MHz), 0 when it is not on the
// step or outside codes 1 to 32767.
int frequency_code_on_step(double mhz, int band, double step_mhz);
