#include "image/radio_profile.h"

#include <array>
#include <climits>

namespace {

constexpr Layout STD = Layout::standard;
constexpr Layout SCS = Layout::scan_system;

// first, last, Standard personality layout, readout layout, Standard talkaround, group-1
// scan restriction, Scn always, type in header, takes Standard, refuses Scan/System.
constexpr std::array<RadioProfile, 13> PROFILES = {{
    {INT_MIN, 0, STD, SCS, true, false, false, false, false, false},
    {1, 1, STD, SCS, true, true, false, false, false, false},
    {2, 2, STD, SCS, true, false, false, false, false, false},
    {3, 3, STD, SCS, true, false, true, false, false, false},
    {4, 4, STD, SCS, true, false, false, false, false, false},
    {5, 5, SCS, SCS, true, false, false, true, true, false},
    {6, 6, STD, STD, true, false, false, false, false, false},
    {7, 7, STD, STD, true, false, false, false, true, true},
    {8, 8, STD, STD, false, false, false, false, false, false},
    {9, 10, STD, STD, false, false, false, false, true, true},
    {11, 40, STD, STD, false, false, false, false, false, false},
    {41, 41, STD, SCS, false, false, false, false, false, false},
    {42, INT_MAX, STD, STD, false, false, false, false, false, false},
}};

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
    if (value >= LIMIT) return LIMIT;
  }
  return value;
}

Layout programming_layout(int radio_type, int code) {
  return radio_type == RADIO_STANDARD ? radio_profile(code).standard_layout : Layout::scan_system;
}

Layout readout_layout(int code) { return radio_profile(code).readout_layout; }
