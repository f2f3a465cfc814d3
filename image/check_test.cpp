#include "image/check.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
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
      // What the image cannot hold. A digital code with no row would go out as no code.
      {"3",
       [](PersonalityRecord& r) {
         fixture::set_tone(mode_slot(r, 1, 1), true, fixture::digital(777));
         fixture::set_tone(mode_slot(r, 2, 3), false, fixture::inverted(553));
       },
       {"Channel 1 of mode 1: unknown transmit code 777",
        "Channel 3 of mode 2: unknown receive code I553"}},
      {"3",
       [](PersonalityRecord& r) {
         fixture::set_tone(mode_slot(r, 1, 1), true, fixture::inverted(8));
         fixture::set_tone(mode_slot(r, 1, 3), false, fixture::digital(0));  // no receive tone
         fixture::set_tone(mode_slot(r, 2, 1), true, fixture::digital(0));   // transmit 000
       },
       {"Channel 1 of mode 1: unknown transmit code I8",
        "Channel 1 of mode 2: unknown transmit code 000"}},
      {"3",  // equivalents of listed codes, plain and inverted, on both sides
       [](PersonalityRecord& r) {
         fixture::set_tone(mode_slot(r, 1, 1), true, fixture::digital(340));
         fixture::set_tone(mode_slot(r, 1, 2), false, fixture::inverted(766));
         fixture::set_tone(mode_slot(r, 2, 1), true, fixture::inverted(416));
         fixture::set_tone(mode_slot(r, 2, 2), false, fixture::digital(754));
       },
       {}},
      {"3",  // the tone error of a high tone is kept in four bits
       [](PersonalityRecord& r) {
         fixture::set_tone(mode_slot(r, 1, 2), false, fixture::tone_hz(214.3));
       },
       {"Channel 2 of mode 1: receive tone frequency 214.3 Hz is 1.6 Hz off (at most 1.5)"}},
      {"3",
       [](PersonalityRecord& r) {
         fixture::set_tone(mode_slot(r, 1, 1), true, fixture::digital(23));
         mode_slot(r, 1, 1).cct = 243;  // 243 x 135 / 128 = 256.3
         fixture::set_tone(mode_slot(r, 2, 2), true, fixture::tone_hz(254.1));
         mode_slot(r, 2, 2).cct = 129;  // 256.08
         fixture::set_tone(mode_slot(r, 1, 2), true, fixture::tone_hz(254.1));
         mode_slot(r, 1, 2).cct = 128;  // 254.1 fits
         mode_slot(r, 2, 3).cct = 255;  // no transmit tone: 133
       },
       {"Channel 1 of mode 1: tone level 256 > 255 (Cct 243)",
        "Channel 2 of mode 2: tone level 256 > 255 (Cct 129)"}},
      {"3",
       [](PersonalityRecord& r) {
         std::memcpy(mode_slot(r, 1, 1).name, "Yard", 5);
         std::memcpy(mode_slot(r, 1, 2).name, "A\x01", 3);
         std::memcpy(mode_slot(r, 2, 1).name, "ABCDEFGHI", 10);
         std::memcpy(mode_slot(r, 2, 2).name, "+-<=>*/(", 9);
         std::memcpy(mode_slot(r, 2, 3).name, ")@ AZ09", 8);
       },
       {"Channel 1 of mode 1: 'a' in the name cannot be shown",
        "Channel 2 of mode 1: 01h in the name cannot be shown",
        "Channel 1 of mode 2: name is longer than 8 characters"}},
      {"3",
       [](PersonalityRecord& r) {
         r.power_up_volume = 32;
         r.min_volume = 200;
         r.power_up_mode = 3;
       },
       {"Power-up volume 32 is above 31", "Minimum volume 200 is above 31",
        "Power-up mode 3 is above the 2 modes"}},
      {"3", [](PersonalityRecord& r) {
        r.power_up_volume = 31; r.min_volume = 31; r.power_up_mode = 2;
      },
       {}},
      {"3",
       [](PersonalityRecord& r) {
         r.p47_group1_tones[1] = 1453;   // divider 256
         r.p47_group1_tones[2] = 1454;   // divider 255
         r.p47_group2_tones[3] = 18998;  // 12.8 Hz from the tone the radio makes
       },
       {"Page 47 group 1 tone B 145.3 Hz is too low",
        "Page 47 group 2 tone D 1899.8 Hz is 12.8 Hz off (at most 12.7)"}},
      {"3",  // one byte each, counted in their own units
       [](PersonalityRecord& r) {
         r.scan_resume_delay = 256;
         r.dtmf_digit_ms = 6912;
         r.dtmf_star_hash_ms = 6911;
         r.dtmf_pause_ms = 25600;
         r.emergency_start_delay_ms = 9216;
       },
       {"Scan resume delay 25.6 s is above 25.5 s", "DTMF 0-9 tone length 6912 ms is above 6911 ms",
        "DTMF pause delay 25600 ms is above 25599 ms",
        "Emergency start delay 9216 ms is above 9215 ms"}},
      {"3",
       [](PersonalityRecord& r) {
         r.scan_resume_delay = 255;
         r.dtmf_pause_ms = 25599;
         r.emergency_start_delay_ms = 9215;
         r.star_id = 65535;  // QX Star is off: the identity is never sent
       },
       {}},
      {"3",
       [](PersonalityRecord& r) {
         r.star_flags = STAR_ENABLED;
         r.star_id = 16384;
         std::memcpy(r.phone_numbers[2], "12345678901234567", 17);   // no room for a NUL
         std::memcpy(r.phone_numbers[3], "1 802 555 0100 9", 17);    // blanks are left out
       },
       {"QX Star unit identity 16384 is above 16383",
        "Phone number 2 has 17 characters, the radio holds 16"}},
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
  // On band 0 a receive code goes out as the word of its inverse code; an equivalent code
  // finds its row first.
  fixture::set_tone(r.channels[0], false, fixture::digital(340));
  fixture::set_tone(r.channels[2], false, fixture::inverted(703));
  EXPECT_TRUE(check_personality(r, "9").empty());
  fixture::set_tone(r.channels[2], false, fixture::inverted(553));
  EXPECT_EQ(check_personality(r, "9"),
            std::vector<std::string>{"Channel 3: unknown receive code I553"});
  fixture::set_tone(r.channels[2], false, fixture::no_tone());
  // The tone error has its own boundary in the Standard layout too.
  r.channels[1].tx_tone = 2991;
  EXPECT_EQ(check_personality(r, "9"),
            std::vector<std::string>{
                "Channel 2: transmit tone frequency 299.1 Hz is 1.6 Hz off (at most 1.5)"});
}

TEST(CheckPersonality, RadioWideRegionsCountOnlyWhereTheImageHasThem) {
  // The Standard layout has no power-up mode and no Page 47 table; a Standard personality
  // carried in the Scan/System layout of a radio of code 5 has its power-up mode forced to
  // 1 and those tables zeroed. The volumes are in both headers.
  PersonalityRecord r = good_standard(3);
  r.power_up_mode = 9;
  r.p47_group1_tones[0] = 100;
  for (const char* id : {"9", "5"}) EXPECT_TRUE(check_personality(r, id).empty()) << id;
  r.power_up_volume = 40;
  for (const char* id : {"9", "5"}) {
    EXPECT_EQ(check_personality(r, id),
              std::vector<std::string>{"Power-up volume 40 is above 31"}) << id;
  }
}

TEST(CheckPersonality, TrackingLevelsThatDoNotFitTheirFields) {
  // Band 0, 5 kHz: the low tracking point is 135.9875 MHz. Interpolation takes the whole
  // megahertz of the frequency, so just above the point it runs below the first point: with
  // steep points a level there falls under 0 and would be stored as 241.
  // Levels of 100 and modulation points of 20, with some points changed.
  auto tracking_with = [](std::initializer_list<std::pair<std::size_t, int>> points) {
    std::array<std::uint8_t, BLOCK_SIZE> t{};
    for (std::size_t i = 0; i < 31; ++i) t[i] = (i >= 10 && i <= 14) || i >= 26 ? 20 : 100;
    for (const auto& [at, value] : points) t[at] = static_cast<std::uint8_t>(value);
    return t;
  };
  PersonalityRecord r = good_standard(1);
  r.channels[0] = fixture::make_slot({.tx_mhz = 135.990, .rx_mhz = 135.990}, 0);
  r.channels[1] = fixture::make_slot({.tx_mhz = 150.0, .rx_mhz = 150.0}, 0);
  const struct {
    std::array<std::uint8_t, BLOCK_SIZE> tracking;
    std::vector<std::string> reasons;
  } cases[] = {
      {tracking_with({}), {}},
      {tracking_with({{0, 0}, {2, 200}}),
       {"Channel 1: squelch opening -15 from the tracking data, outside 0 to 255"}},
      {tracking_with({{0, 252}, {2, 252}, {4, 252}}),
       {"Channel 1: squelch closing 257 from the tracking data, outside 0 to 255",
        "Channel 2: squelch closing 257 from the tracking data, outside 0 to 255"}},
      // The Standard layout stores only the power the channel transmits with: low here.
      {tracking_with({{15, 0}, {16, 200}, {5, 0}, {7, 200}}),
       {"Channel 1: low power -15 from the tracking data, outside 0 to 255"}},
      {tracking_with({{10, 40}, {12, 40}, {14, 40}}),
       {"Channel 1: modulation 40 from the tracking data, outside 0 to 31",
        "Channel 2: modulation 40 from the tracking data, outside 0 to 31"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check_personality(r, "9", ConstBlock(c.tracking)), c.reasons) << joined(c.reasons);
    // Without the tracking block, before the port opens, the levels are not known.
    EXPECT_TRUE(check_personality(r, "9").empty());
  }
}
