#include "image/radio_profile.h"

#include <gtest/gtest.h>

#include <climits>

// What each kind of radio gets, by the identification it sends: one row per rule that
// differs, the rest of the radios as the default.
TEST(RadioProfile, IdentificationsGiveTheirRules) {
  const struct {
    const char* id;
    Layout standard_layout, readout;
    bool talkaround, group1, scan_flag, carries_type, takes_standard;
  } cases[] = {
      {"", Layout::standard, Layout::scan_system, true, false, false, false, false},
      {"1", Layout::standard, Layout::scan_system, true, true, false, false, false},
      {"03", Layout::standard, Layout::scan_system, true, false, true, false, false},
      {"05", Layout::scan_system, Layout::scan_system, true, false, false, true, true},
      {"5Z", Layout::scan_system, Layout::scan_system, true, false, false, true, true},
      {"06", Layout::standard, Layout::standard, true, false, false, false, false},
      {"07", Layout::standard, Layout::standard, true, false, false, false, true},
      {"08", Layout::standard, Layout::standard, false, false, false, false, false},
      {"09", Layout::standard, Layout::standard, false, false, false, false, true},
      {"10", Layout::standard, Layout::standard, false, false, false, false, true},
      {"11", Layout::standard, Layout::standard, false, false, false, false, false},
      {"41", Layout::standard, Layout::scan_system, false, false, false, false, false},
      {"42", Layout::standard, Layout::standard, false, false, false, false, false},
      {"99", Layout::standard, Layout::standard, false, false, false, false, false},
  };
  for (const auto& c : cases) {
    const RadioProfile& p = radio_profile(std::string_view(c.id));
    EXPECT_EQ(p.standard_layout, c.standard_layout) << c.id;
    EXPECT_EQ(p.readout_layout, c.readout) << c.id;
    EXPECT_EQ(p.standard_talkaround, c.talkaround) << c.id;
    EXPECT_EQ(p.group1_scan_restricted, c.group1) << c.id;
    EXPECT_EQ(p.scan_flag_always, c.scan_flag) << c.id;
    EXPECT_EQ(p.carries_radio_type, c.carries_type) << c.id;
    EXPECT_EQ(takes_standard_personality(radio_code(c.id)), c.takes_standard) << c.id;
  }
}

TEST(RadioProfile, EveryCodeHasARow) {
  for (const int code : {INT_MIN, -1, 0, 5, 40, 41, 42, 1'000'000, INT_MAX}) {
    const RadioProfile& p = radio_profile(code);
    EXPECT_LE(p.first_code, code);
    EXPECT_GE(p.last_code, code);
  }
}

// The one rule every program asks: the layout the radio's code keeps its memory in, then
// header byte 4, then the mode-1 flags. A radio of code 6 is read in the Standard layout,
// so it is a Standard radio whatever its other bytes say.
TEST(RadioKind, FromIdentificationAndHeader) {
  const struct {
    int code;
    std::uint8_t type_byte, mode1_flags;
    RadioKind kind;
  } cases[] = {
      {3, 0, 1, RadioKind::scan},      {3, 0, 0, RadioKind::system},
      {3, 3, 1, RadioKind::standard},  {5, 1, 1, RadioKind::scan},
      {5, 3, 0, RadioKind::standard},  {41, 2, 0, RadioKind::system},
      {6, 0, 1, RadioKind::standard},  {6, 2, 0, RadioKind::standard},
      {7, 0, 0, RadioKind::standard},  {9, 1, 1, RadioKind::standard},
      {0, 0, 0, RadioKind::system},
  };
  for (const auto& c : cases) {
    RadioImage image;
    image[hdr::radio_type.offset] = c.type_byte;
    image[MODE_FLAGS_BYTE_MODE1] = c.mode1_flags;
    EXPECT_EQ(radio_kind(c.code, image), c.kind) << "code " << c.code;
  }
  RadioImage standard_file;
  EXPECT_EQ(memory_kind(standard_file, Layout::standard), RadioKind::standard);
}
