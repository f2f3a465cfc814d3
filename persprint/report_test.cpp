// Whole reports compared with golden files in testdata/: the sample personalities and small
// records that reach the corners of each section. RVX_UPDATE_GOLDEN=1 rewrites the golden
// files from the current output; review the diff before committing it.
#include "persprint/report.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "persprint/formats.h"
#include "tools/personality_fixture/personality_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using fixture::Channel;
using fixture::digital;
using fixture::inverted;
using fixture::no_tone;
using fixture::set_text;
using fixture::tone_hz;

std::tm date(int month, int day, int years_since_1900) {
  std::tm t{};
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_year = years_since_1900;
  return t;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void expect_golden(const std::string& name, const std::string& report) {
  const std::string path = std::string(RVX_TESTDATA_DIR) + "/" + name + ".txt";
  if (const char* update = std::getenv("RVX_UPDATE_GOLDEN"); update && *update == '1') {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << report;
    return;
  }
  std::ifstream probe(path);
  ASSERT_TRUE(probe.good()) << path << " is missing; RVX_UPDATE_GOLDEN=1 writes it";
  EXPECT_EQ(report, read_text(path))
      << "report differs from testdata/" << name << ".txt (RVX_UPDATE_GOLDEN=1 rewrites it)";
}

// A channel on the 5 kHz raster with a tone frequency on both sides.
Channel simple(double mhz, const char* name) {
  return {.tx_mhz = mhz, .rx_mhz = mhz, .tx_tone = tone_hz(100.0), .rx_tone = tone_hz(100.0),
          .cct = 100, .name = name};
}

// System radio, three modes of which the third has no channels: home grid with values for
// modes 1 to 3, Page 47 tones 1500 and 0 (right-aligned in five places), the DTMF grid and
// priority lists that stop at mode 3, and a channel listing of modes 1 and 2 only.
PersonalityRecord system_three_modes() {
  PersonalityRecord r = fixture::make_personality(RADIO_SYSTEM, 6, 3, 16);
  fixture::set_mode_channels(r, 1, {simple(453.25, "ONE"), simple(453.5, "TWO")});
  fixture::set_mode_channels(r, 2, {simple(460.025, "THREE")});
  set_text(r.serial, "SN3");
  r.home_channels[0] = 1;
  r.home_channels[1] = 12;
  r.home_channels[2] = 3;
  r.home_channels[3] = 99;  // beyond mode_count: not printed
  r.p47_group1_tones[0] = 1500;
  r.p47_group1_tones[1] = 0;
  r.p47_group1_tones[2] = 12345;
  r.p47_group1_tones[3] = 5;
  r.p47_group2_tones[0] = 0;
  r.p47_group2_tones[1] = 1500;
  r.p47_decode_group_mask = 0xFE;  // modes 2 to 8 decode group 2
  r.qx_format = 0x05;              // modes 1 and 3
  r.p47_flags = P47_AND_SQUELCH;
  r.dtmf_flags = DTMF_ENABLED;
  r.dtmf_mode_mask = 0x05;  // modes 1 and 3
  r.dtmf_pause_ms = 1000;
  r.dtmf_digit_ms = 54;
  r.dtmf_star_hash_ms = 108;
  set_text(r.phone_numbers[0], "NOT PRINTED");
  set_text(r.phone_numbers[1], "5551234");
  set_text(r.phone_numbers[8], "1234567890123456");
  set_text(r.phone_numbers[9], "911");
  r.scan_flags = SCAN_ENABLED;
  r.scan_resume_delay = 5;
  r.p1_channels[0] = 1;
  r.p1_channels[1] = 2;
  r.p1_channels[2] = 3;
  r.p1_channels[3] = 44;  // beyond mode_count: not printed
  r.p2_channels[0] = 2;
  r.p2_channels[1] = 1;
  r.p2_channels[2] = 10;
  set_text(r.radio_text[0], "Three modes");
  set_text(r.radio_text[4], "Line five after three empty ones");
  return r;
}

// System radio with one mode of 48 channels, home key disabled: no home channel lines, the
// DTMF and Page 47 grids show mode 1 only, P1 is the selected channel, emergency on a
// programmed mode and channel, names of eight characters.
PersonalityRecord system_one_full_mode() {
  PersonalityRecord r = fixture::make_personality(RADIO_SYSTEM, 1, 1, 48);
  for (int c = 1; c <= MAX_CHANNELS_PER_MODE; ++c) {
    char name[9];
    std::snprintf(name, sizeof name, "CHAN%04d", c);
    ChannelSlot s = fixture::make_slot(simple(150.0 + 0.0125 * (c - 1) * 2, ""), 1);
    set_text(s.name, name);
    mode_slot(r, 1, c) = s;
  }
  // The slot after the 48th (first of mode 2) is in use but beyond mode_count: not listed.
  mode_slot(r, 2, 1) = fixture::make_slot(simple(160.0, "MODE2"), 1);
  r.radio_flags = RADIO_HOME_KEY_DISABLED | RADIO_ONE_HOME | RADIO_RAMP_AROUND;
  r.home_channels[0] = 7;
  r.home_mode = 1;
  r.p47_decode_group_mask = 0xFF;
  r.qx_format = 0xFF;
  r.dtmf_flags = DTMF_ENABLED | DTMF_AUDIBLE;
  r.dtmf_mode_mask = 0x00;
  r.star_flags = STAR_EMERGENCY_ENABLED | STAR_EMERGENCY_PROGRAMMED | STAR_EMERGENCY_HOME_KEY;
  r.star_id = 65535;
  r.emergency_start_delay_ms = 1080;
  r.emergency_mode = 1;
  r.emergency_channel = 48;
  r.scan_flags = SCAN_ENABLED | SCAN_FIXED_LIST | SCAN_P1_SELECTED;
  r.scan_resume_delay = 123;
  r.p2_channels[0] = 48;
  r.p2_channels[1] = 5;  // beyond mode_count: not printed
  set_text(r.programmed_date, "12-31-124");
  set_text(r.software_revision, "A2");
  return r;
}

// System radio on 800 scanning across modes with 16 channels per mode: P1 21 is mode 2
// channel 5 and P2 16 is mode 1 channel 16. Frequencies step by 12.5 kHz whatever the step
// bits say; one radio-wide home channel.
PersonalityRecord system_across_800() {
  PersonalityRecord r = fixture::make_personality(RADIO_SYSTEM, BAND_800, 2, 16);
  ChannelSlot a{};
  a.tx_code = 1;
  a.rx_code = 2;
  a.slot_flags = SLOT_TX_6K25 | SLOT_RX_6K25;
  set_text(a.name, "STEPS");
  mode_slot(r, 1, 1) = a;
  ChannelSlot b{};
  b.tx_code = 3601;
  b.rx_code = 3601;
  b.tx_tone = static_cast<std::uint16_t>(23 | TX_TONE_TNE | TX_TONE_HI | TX_TONE_QXSTAR | TX_TONE_SCN);
  b.rx_tone = static_cast<std::uint16_t>(23 | RX_TONE_LIT | RX_TONE_OS | RX_TONE_P47 | RX_TONE_STE);
  b.slot_flags = SLOT_ST | SLOT_TXL | (1u << SLOT_TX_TONE_TYPE_SHIFT) | (3u << SLOT_RX_TONE_TYPE_SHIFT);
  b.cct = 255;
  set_text(b.name, "ALLFLAGS");
  mode_slot(r, 2, 1) = b;
  r.radio_flags = RADIO_ONE_HOME | RADIO_POWER_UP_PROGRAMMED;
  r.power_up_mode = 2;
  r.power_up_channel = 1;
  r.home_channels[0] = 3;
  r.home_mode = 2;
  r.star_flags = STAR_ENABLED | STAR_EMERGENCY_ENABLED | STAR_EMERGENCY_LOCK;
  r.star_id = 42;
  r.scan_flags = SCAN_ENABLED | SCAN_ACROSS_MODES | SCAN_WITH_TONES;
  r.scan_resume_delay = 0;
  r.p1_channels[0] = 21;
  r.p2_channels[0] = 16;
  set_text(r.radio_text[7], "Last line is text");
  return r;
}

// Scan radio whose table is empty: channel 1 of mode 1 is listed with 0.00000 MHz all the
// same. No programmed date, no radio text, Page 47 in the three-tone form with a zero tone,
// home key disabled yet the home channel printed, P1 the selected channel.
PersonalityRecord scan_empty() {
  PersonalityRecord r = fixture::make_personality(RADIO_SCAN, 2, 1, 8);
  r.radio_flags = RADIO_HOME_KEY_DISABLED;
  r.home_channels[0] = 2;
  r.p47_group1_tones[0] = 0;
  r.p47_group1_tones[1] = 1500;
  r.p47_group1_tones[2] = 67;
  r.p47_group1_tones[3] = 9999;  // fourth tone only with the QX format
  r.p47_flags = P47_DISABLED_AFTER_PTT;
  r.star_flags = STAR_EMERGENCY_ENABLED | STAR_EMERGENCY_PROGRAMMED;
  r.emergency_channel = 4;
  r.scan_flags = SCAN_P1_SELECTED;
  r.p2_channels[0] = 3;
  return r;
}

// Scan radio, programmed P1 from the keypad, two modes where mode 2 starts with a slot in use
// and mode 1 has an unused slot in the middle that ends its list.
PersonalityRecord scan_two_modes() {
  PersonalityRecord r = fixture::make_personality(RADIO_SCAN, 9, 2, 8);
  fixture::set_mode_channels(r, 1, {simple(500.0, "A"), simple(500.0125, "B"), {},
                                    simple(501.0, "HIDDEN")});
  fixture::set_mode_channels(r, 2, {
      {.tx_mhz = 510.0, .rx_mhz = 511.0, .tx_tone = inverted(23), .rx_tone = digital(23),
       .cct = 7, .name = "TONES"},
  });
  r.radio_flags = RADIO_POWER_UP_PROGRAMMED | RADIO_BEEP;
  r.power_up_channel = 3;
  r.qx_format = 0;
  r.scan_flags = SCAN_ENABLED | SCAN_WITH_TONES;
  r.scan_resume_delay = 50;
  r.p1_channels[0] = 1;
  r.p2_channels[0] = 2;
  return r;
}

// Radio type 3 on band 11: no type line, empty band texts, frequencies from a base of 0.0,
// the scan section reduced to its title, emergency channel given as mode and channel.
PersonalityRecord unknown_type_band_11() {
  PersonalityRecord r = fixture::make_personality(RADIO_STANDARD, 0, 1, 8);
  r.radio_type = 3;
  r.band = 11;
  ChannelSlot s{};
  s.tx_code = 1;
  s.rx_code = 201;
  set_text(s.name, "NOBAND");
  r.channels[0] = s;
  r.star_flags = STAR_EMERGENCY_ENABLED | STAR_EMERGENCY_PROGRAMMED;
  r.emergency_mode = 2;
  r.emergency_channel = 9;
  r.scan_flags = 0xFF;
  return r;
}

// Standard radio with 70 channels in use: one list numbered 1 to 64, no channel twice. The
// three-character revision is followed directly by the first radio-text line.
PersonalityRecord standard_seventy() {
  PersonalityRecord r = fixture::make_personality(RADIO_STANDARD, 3, 1, 48);
  for (int i = 0; i < 70; ++i) {
    ChannelSlot s{};
    s.tx_code = static_cast<std::uint16_t>(2001 + i);
    s.rx_code = static_cast<std::uint16_t>(2001 + i);
    const int kind = i % 4;
    s.slot_flags = static_cast<std::uint8_t>((kind << SLOT_TX_TONE_TYPE_SHIFT) |
                                             (kind << SLOT_RX_TONE_TYPE_SHIFT));
    const std::uint16_t value = kind == 2 ? 1000 : 23;
    s.tx_tone = kind == 0 ? 0 : value;
    s.rx_tone = kind == 0 ? 0 : value;
    if (i == 5) {
      s.tx_tone |= TX_TONE_TNE | TX_TONE_HI;
      s.rx_tone |= RX_TONE_LIT | RX_TONE_OS | RX_TONE_STE;
      s.slot_flags |= SLOT_TXL | SLOT_TX_6K25;
    }
    s.cct = static_cast<std::uint8_t>(i);
    char name[10];
    std::snprintf(name, sizeof name, "S%d", i + 1);
    set_text(s.name, name);
    r.channels[i] = s;
  }
  r.radio_flags = RADIO_POWER_UP_PROGRAMMED | RADIO_HOME_KEY_DISABLED;
  r.power_up_channel = 12;
  r.home_channels[0] = 4;
  set_text(r.programmed_date, "3-7-91");
  set_text(r.software_revision, "R07");
  set_text(r.radio_text[0], "Text right after a full revision");
  return r;
}

struct GoldenCase {
  const char* name;
  std::function<PersonalityRecord()> build;
};

class ReportGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(ReportGolden, MatchesGoldenFile) {
  const GoldenCase& c = GetParam();
  expect_golden(c.name, report_text(c.build(), std::string(c.name) + ".per", date(3, 7, 91)));
}

INSTANTIATE_TEST_SUITE_P(
    EdgeRecords, ReportGolden,
    testing::Values(GoldenCase{"system-three-modes", system_three_modes},
                    GoldenCase{"system-one-full-mode", system_one_full_mode},
                    GoldenCase{"system-across-800", system_across_800},
                    GoldenCase{"scan-empty", scan_empty},
                    GoldenCase{"scan-two-modes", scan_two_modes},
                    GoldenCase{"unknown-type-band-11", unknown_type_band_11},
                    GoldenCase{"standard-seventy", standard_seventy}),
    [](const testing::TestParamInfo<GoldenCase>& p) {
      std::string n = p.param.name;
      for (char& ch : n) {
        if (ch == '-') ch = '_';
      }
      return n;
    });

// The committed sample files, loaded as persprint loads them.
class SampleGolden : public testing::TestWithParam<const char*> {};

TEST_P(SampleGolden, MatchesGoldenFile) {
  const std::string name = GetParam();
  const std::string path = std::string(RVX_EXAMPLES_DIR) + "/" + name + ".per";
  PersonalityRecord r{};
  const LoadResult loaded = load_personality(path, r, OpenFor::read_only);
  ASSERT_TRUE(loaded.complete()) << path;
  expect_golden("sample-" + name, report_text(r, "examples/" + name + ".per", date(12, 31, 124)));
}

INSTANTIATE_TEST_SUITE_P(Examples, SampleGolden,
                         testing::Values("scan-vhf", "system-uhf", "system-800", "standard-vhf"),
                         [](const testing::TestParamInfo<const char*>& p) {
                           std::string n = p.param;
                           for (char& ch : n) {
                             if (ch == '-') ch = '_';
                           }
                           return n;
                         });

TEST(SplitChannelNumber, InvertsTheModeAndChannelRule) {
  struct Case {
    unsigned number, stride, mode, channel;
  } const cases[] = {
      {21, 16, 2, 5}, {16, 16, 1, 16}, {17, 16, 2, 1}, {1, 16, 1, 1},
      {0, 16, 1, 0},  {48, 48, 1, 48}, {255, 48, 6, 15}, {7, 0, 0, 7},
  };
  for (const Case& c : cases) {
    const ModeChannel mc = split_channel_number(c.number, c.stride);
    EXPECT_EQ(mc.mode, c.mode) << c.number << "/" << c.stride;
    EXPECT_EQ(mc.channel, c.channel) << c.number << "/" << c.stride;
    if (c.number != 0 && c.stride != 0) {
      EXPECT_EQ((mc.mode - 1) * c.stride + mc.channel, c.number);
    }
  }
}

// Text fields that fill their whole field without a NUL are printed up to the field's end
// and never run into the next field.
TEST(Report, UnterminatedFieldsStopAtTheirEnd) {
  PersonalityRecord r = fixture::make_personality(RADIO_SYSTEM, 0, 1, 1);
  std::memset(r.serial, 'S', sizeof r.serial);
  r.min_volume = 'V';  // the byte after the serial field
  std::memset(r.phone_numbers, '7', sizeof r.phone_numbers);
  std::memset(r.radio_text, 'T', sizeof r.radio_text);
  std::memset(r.channels[0].name, 'N', sizeof r.channels[0].name);
  r.channels[0].cct = 0;
  std::memset(r.programmed_date, '9', sizeof r.programmed_date);
  std::memset(r.software_revision, 'R', sizeof r.software_revision);
  r.dtmf_flags = DTMF_ENABLED;
  const std::string text = report_text(r, "X", date(1, 1, 100));
  EXPECT_NE(text.find("Serial          : " + std::string(13, 'S') + "\n"), std::string::npos);
  EXPECT_NE(text.find("Last programmed date:  " + std::string(11, '9') + "          Software "
                      "Revision: RRR\n"),
            std::string::npos);
  EXPECT_NE(text.find("\n   " + std::string(35, 'T') + "\n"), std::string::npos);
  EXPECT_NE(text.find("   1 " + std::string(17, '7') + "    2 "), std::string::npos);
  EXPECT_NE(text.find("  " + std::string(10, 'N') + "\n"), std::string::npos);
}

TEST(Report, PrintsALongPersonalityPathWhole) {
  const std::string path = "/" + std::string(3000, 'p') + "/radio.per";
  const std::string text = report_text(PersonalityRecord{}, path, date(1, 1, 100));
  EXPECT_NE(text.find("\n\nPersonality: " + path + "\n"), std::string::npos);
}

}  // namespace

namespace {

// Lines the kept reports must hold, worked out by hand from the records above and the
// samples (tools/mkpersonality/samples.cpp), so that a golden file rewritten by a wrong
// report cannot pass. A frequency is origin + (code - 1) x step; tones and delays are
// tenths; a channel number across modes is (mode - 1) x stride + channel.
TEST(ReportGoldenFiles, HoldHandDerivedLines) {
  const struct {
    const char* file;
    const char* line;  // the start of a line of the report
  } cases[] = {
      // P1 21 with 16 channels per mode: mode 2, channel 21 - 16 = 5; P2 16: mode 1, 16.
      {"system-across-800", "   P1 Mode :   2   P1 Channel :   5"},
      {"system-across-800", "   P2 Mode :   1   P2 Channel :  16"},
      // 800 MHz steps by 12.5 kHz whatever the step bits: codes 1 and 2 are 806.0, 806.0125.
      {"system-across-800", " 1 806.00000    None    0"},
      {"system-across-800", "   806.01250    None"},
      // Channel 64 is slot 63: code 2064 on band 3 (origin 400.0, 5 kHz): 400 + 2063 x 0.005
      // = 410.315; tone kind 63 % 4 = 3, inverted: I23; cct 63.
      {"standard-seventy", "64 410.31500 410.31500    I23    I23   63"},
      // Slot 5 transmits with the 6.25 kHz bit: 400 + 2005 x 0.00625 = 412.53125; receive
      // 400 + 2005 x 0.005 = 410.025.
      {"standard-seventy", " 6 412.53125 410.02500    023    023    5"},
      // Band 11 has no origin: codes 1 and 201 are 0.0 and 200 x 0.005 = 1.0.
      {"unknown-type-band-11", " 1   0.00000    None    0"},
      {"unknown-type-band-11", "     1.00000    None"},
      // Page 47 tones 0, 1500 and 67 tenths.
      {"scan-empty", "   Tones - A:  0.0   B: 150.0   C:  6.7"},
      // Resume delay 50 tenths; mode 2 channel 1 sends inverted 023 and receives 023.
      {"scan-two-modes", "      Resume Delay:  5.0 Secs"},
      {"scan-two-modes", " 1 510.00000     I23    7"},
      {"scan-two-modes", "   511.00000     023"},
      // Tones 1500, 0, 12345 and 5 tenths; resume delay 5 tenths.
      {"system-three-modes", "   Group 1 :   Tones - A: 150.0  B:   0.0  C: 1234.5  D:   0.5"},
      {"system-three-modes", "       Resume Delay :  0.5 Secs"},
      // Channel c at 150.0 + 0.025 x (c - 1): 2 is 150.025, 48 is 151.175; delay 123 tenths.
      {"system-one-full-mode", " 2 150.02500   100.0  100"},
      {"system-one-full-mode", "48 151.17500   100.0  100"},
      {"system-one-full-mode", "       Resume Delay : 12.3 Secs"},
      // The samples: delay 35 tenths; INTEROP sends digital 023 with Tne set.
      {"sample-scan-vhf", "      Resume Delay:  3.5 Secs"},
      {"sample-scan-vhf", " 5 155.47500     023  120  Y"},
      // TRAFFIC is works channel 8: receive 453.25 + 7 x 0.025 = 453.425, transmit 5 MHz up;
      // odd channels take 103.5 Hz.
      {"sample-system-uhf", " 8 458.42500   103.5  110"},
      {"sample-system-uhf", "   453.42500   103.5"},
      // P2 across modes is 12 + 3 with 12 channels per mode: mode 2, channel 3; tones 7880
      // and 9532 tenths.
      {"sample-system-800", "   P2 Mode :   2   P2 Channel :   3"},
      {"sample-system-800", "   Group 1 :   Tones - A: 788.0  B: 953.2"},
      // FOREST R: a repeater pair, 88.5 Hz out, nothing in, cct 108.
      {"sample-standard-vhf", " 3 159.24000 151.34000   88.5   None  108"},
  };
  for (const auto& c : cases) {
    std::ifstream in(std::string(RVX_TESTDATA_DIR) + "/" + c.file + ".txt");
    ASSERT_TRUE(in) << c.file;
    bool found = false;
    for (std::string line; !found && std::getline(in, line);) found = line.rfind(c.line, 0) == 0;
    EXPECT_TRUE(found) << c.file << ".txt has no line starting \"" << c.line << '"';
  }
}

TEST(PersprintFormat, NamesAndTheTextReportUnchanged) {
  EXPECT_EQ(export_format("json"), ExportFormat::json);
  EXPECT_EQ(export_format("csv"), ExportFormat::csv);
  EXPECT_EQ(export_format("text"), ExportFormat::text);
  EXPECT_FALSE(export_format("JSON"));
  EXPECT_FALSE(export_format(""));
  PersonalityRecord r{};
  ASSERT_TRUE(load_personality(std::string(RVX_EXAMPLES_DIR) + "/system-uhf.per", r,
                               OpenFor::read_only)
                  .complete());
  std::tm today{};
  today.tm_mon = 2;
  today.tm_mday = 7;
  today.tm_year = 91;
  EXPECT_EQ(export_text(ExportFormat::text, r, "a.per", today), report_text(r, "a.per", today));
}

}  // namespace
