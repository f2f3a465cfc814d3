#include "progradio/check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/personality_fixture/personality_fixture.h"

namespace {

using fixture::Channel;

PersonalityRecord good_system() {
  PersonalityRecord r = fixture::make_personality(RADIO_SYSTEM, 2, 2, 3);
  for (int m = 1; m <= 2; ++m) {
    fixture::set_mode_channels(
        r, m,
        {Channel{.tx_mhz = 410.0, .rx_mhz = 410.0, .tx_tone = fixture::tone_hz(67.0)},
         Channel{.tx_mhz = 411.0, .rx_mhz = 411.0, .rx_tone = fixture::tone_hz(254.1)},
         Channel{.tx_mhz = 0.0, .rx_mhz = 412.0, .rx_tone = fixture::digital(23)}});
  }
  return r;
}

PersonalityRecord good_standard(int channels) {
  PersonalityRecord r = fixture::make_personality(RADIO_STANDARD, 0, 1, channels);
  for (int i = 0; i < channels; ++i) {
    r.channels[i] = fixture::make_slot({.tx_mhz = 150.0 + i * 0.025, .rx_mhz = 150.0}, 0);
  }
  return r;
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& t : v) s += t + "\n";
  return s;
}

}  // namespace

TEST(CheckPersonality, GoodRecordsPass) {
  EXPECT_EQ(joined(check_personality(good_system(), "3")), "");
  EXPECT_EQ(joined(check_personality(good_standard(62), "7")), "");
  // A Standard personality with one mode of 62 channels cannot go into the Scan/System
  // layout of a radio of code 5, which holds 48 blocks.
  EXPECT_NE(joined(check_personality(good_standard(62), "5")), "");
  EXPECT_EQ(joined(check_personality(good_standard(48), "5")), "");
}

TEST(CheckPersonality, EveryReasonIsListed) {
  const struct {
    const char* id;
    std::function<void(PersonalityRecord&)> spoil;
    std::vector<std::string> reasons;
  } cases[] = {
      {"3", [](PersonalityRecord& r) { r.radio_type = 3; },
       {"Radio type 3 is not Scan, System or Standard"}},
      {"3", [](PersonalityRecord& r) { r.band = 11; }, {"Band code 11 is not a known band"}},
      {"3", [](PersonalityRecord& r) { r.mode_count = 0; }, {"No modes"}},
      {"3", [](PersonalityRecord& r) { r.mode_count = 9; },
       {"9 modes: the radio holds at most 8"}},
      {"3", [](PersonalityRecord& r) { r.channels_per_mode = 0; }, {"No channels per mode"}},
      {"3", [](PersonalityRecord& r) { r.channels_per_mode = 49; },
       {"49 channels per mode: the radio holds at most 48"}},
      {"3", [](PersonalityRecord& r) { r.mode_count = 5; r.channels_per_mode = 10; },
       {"5 modes of 10 channels: the radio holds at most 48 channels"}},
      {"3",
       [](PersonalityRecord& r) {
         mode_slot(r, 2, 3).slot_flags = 0x20;  // transmit tone type 2 with value 0
         mode_slot(r, 2, 3).tx_tone = 0;
       },
       {"Channel 3 of mode 2: transmit tone frequency 0.0 Hz"}},
      {"3",
       [](PersonalityRecord& r) {
         mode_slot(r, 1, 2).rx_tone = 500;  // 50.0 Hz: divider above 255
         mode_slot(r, 1, 1).tx_tone = 546;  // 54.6 Hz still fits, 54.5 would not
       },
       {"Channel 2 of mode 1: receive tone frequency 50.0 Hz is too low"}},
      {"3",
       [](PersonalityRecord& r) {
         mode_slot(r, 1, 1).rx_code = 40000;
         mode_slot(r, 2, 2).tx_code = 32768;
       },
       {"Channel 1 of mode 1: receive frequency code 40000 is above 32767",
        "Channel 2 of mode 2: transmit frequency code 32768 is above 32767"}},
      {"3",
       [](PersonalityRecord& r) {
         mode_slot(r, 1, 3).rx_code = 0;  // not in use: its tones are not encoded
         mode_slot(r, 1, 3).slot_flags = 0x20;
         mode_slot(r, 1, 3).tx_code = 50000;
       },
       {}},
      {"3", [](PersonalityRecord& r) { r.band = 12; r.mode_count = 0; },
       {"Band code 12 is not a known band", "No modes"}},
  };
  for (const auto& c : cases) {
    PersonalityRecord r = good_system();
    c.spoil(r);
    EXPECT_EQ(check_personality(r, c.id), c.reasons) << joined(c.reasons);
  }
}

TEST(CheckPersonality, StandardList) {
  // 63 channels in use: one more than the layout holds.
  EXPECT_EQ(check_personality(good_standard(63), "9"),
            std::vector<std::string>{"63 channels: the radio holds at most 62"});
  // A receive code of 32768 or more would end the list there and lose the channels after it.
  PersonalityRecord r = good_standard(20);
  r.channels[4].rx_code = 0x8001;
  EXPECT_EQ(check_personality(r, "9"),
            std::vector<std::string>{"Channel 5: receive frequency code 32769 is above 32767"});
  // The Standard divider boundary differs from the Scan/System one.
  r = good_standard(3);
  r.channels[1].slot_flags = 0x20;
  r.channels[1].tx_tone = 537;  // 53.7 Hz: 255.8 rounds to 256 in the Standard layout
  EXPECT_EQ(check_personality(r, "9"),
            std::vector<std::string>{"Channel 2: transmit tone frequency 53.7 Hz is too low"});
  r.channels[1].tx_tone = 538;
  EXPECT_TRUE(check_personality(r, "9").empty());
  // The mode counts do not matter in the Standard layout.
  r.mode_count = 0;
  r.channels_per_mode = 0;
  EXPECT_TRUE(check_personality(r, "9").empty());
}
