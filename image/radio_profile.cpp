/*
 * Turns the radio's identification text into a number and that number into decisions about memory
 * layout, radio kind and accepted personalities. The text is parsed to a code, the code selects
 * one row of a constant table, and the small functions below read their answer from that row. Only
 * the radio kind also needs bytes of the memory image. The table is checked at compile time, and
 * the lookup relies on that check.
 */
#include "image/radio_profile.h"

#include <array>
#include <climits>

namespace {

constexpr Layout SCAN_SYSTEM = Layout::scan_system;

// Rows in order of their codes; a field a row does not name has the default of the struct.
constexpr std::array<RadioProfile, 13> PROFILES = {{
    {.first_code = INT_MIN, .last_code = 0, .readout_layout = SCAN_SYSTEM,
     .standard_talkaround = true},
    {.first_code = 1, .last_code = 1, .readout_layout = SCAN_SYSTEM,
     .standard_talkaround = true, .group1_scan_restricted = true},
    {.first_code = 2, .last_code = 2, .readout_layout = SCAN_SYSTEM,
     .standard_talkaround = true},
    {.first_code = 3, .last_code = 3, .readout_layout = SCAN_SYSTEM,
     .standard_talkaround = true, .scan_flag_always = true},
    {.first_code = 4, .last_code = 4, .readout_layout = SCAN_SYSTEM,
     .standard_talkaround = true},
    {.first_code = 5, .last_code = 5, .standard_layout = SCAN_SYSTEM,
     .readout_layout = SCAN_SYSTEM, .standard_talkaround = true, .carries_radio_type = true},
    {.first_code = 6, .last_code = 6, .standard_talkaround = true},
    {.first_code = 7, .last_code = 7, .standard_talkaround = true, .takes_standard = true},
    {.first_code = 8, .last_code = 8},
    {.first_code = 9, .last_code = 10, .takes_standard = true},
    {.first_code = 11, .last_code = 40},
    {.first_code = 41, .last_code = 41, .readout_layout = SCAN_SYSTEM},
    {.first_code = 42, .last_code = INT_MAX},
}};

// Adjacent rows must meet without gap or overlap, since the lookup compares only last_code.
// Splitting 11 to 40 at 20, for example, needs rows 11 to 20 and 21 to 40.
constexpr bool rows_cover_every_code() {
  if (PROFILES.front().first_code != INT_MIN || PROFILES.back().last_code != INT_MAX) return false;
  for (std::size_t i = 0; i < PROFILES.size(); ++i) {
    if (PROFILES[i].first_code > PROFILES[i].last_code) return false;
    if (i > 0 && PROFILES[i].first_code != PROFILES[i - 1].last_code + 1) return false;
  }
  return true;
}
static_assert(rows_cover_every_code(), "the rows must cover every code once, in order");

}  // namespace

const RadioProfile& radio_profile(int code) {
  // Rows ascend, so the first one whose last_code reaches the code is its row: 10 passes the row
  // of 8 and stops at 9 to 10.
  for (const RadioProfile& p : PROFILES)
    if (code <= p.last_code) return p;
  return PROFILES.back();
}

const RadioProfile& radio_profile(std::string_view identification) {
  return radio_profile(radio_code(identification));
}

int radio_code(std::string_view identification) {
  constexpr int LIMIT = 1'000'000;
  int value = 0;
  for (const char c : identification) {
    if (c < '0' || c > '9') break;
    value = value * 10 + (c - '0');
    // Stopping here keeps a long digit string from overflowing int; the capped code falls in the
    // last, open-ended row.
    if (value >= LIMIT) return LIMIT;
  }
  return value;
}

Layout programming_layout(int radio_type, int code) {
  return radio_type == RADIO_STANDARD ? radio_profile(code).standard_layout : Layout::scan_system;
}

Layout readout_layout(int code) { return radio_profile(code).readout_layout; }

RadioKind memory_kind(const RadioImage& image, Layout layout) {
  // The layout is tested first, so the type byte is read only in the Scan/System layout.
  if (layout == Layout::standard || image[hdr::radio_type.offset] == radio_type_code(RADIO_STANDARD))
    return RadioKind::standard;
  return (image[MODE_FLAGS_BYTE_MODE1] & 1u) != 0 ? RadioKind::scan : RadioKind::system;
}

RadioKind radio_kind(int code, const RadioImage& prepared) {
  // The readout layout is used because it can differ from the programming one: code 3 programs
  // Standard personalities in the Standard layout but reads out as Scan/System.
  return memory_kind(prepared, readout_layout(code));
}

bool takes_standard_personality(int code) {
  const RadioProfile& p = radio_profile(code);
  // True for codes 5, 7, 9 and 10 with the present rows.
  return p.takes_standard || p.carries_radio_type;
}
