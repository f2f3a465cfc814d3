// The committed sample files are exactly what the generator writes, and every sample is a
// personality that can be programmed safely.
#include <gtest/gtest.h>

#include "image/tables.h"
#include "image/check.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "tools/personality_fixture/personality_fixture.h"
#include "tests/support/temp_dir.h"
#include "tools/mkpersonality/samples.h"

namespace {

// Checks the samples from two sides. The first two tests run the mkpersonality program through the
// shell and compare its files with the committed ones; the Samples test builds each record in this
// process and looks at its channels with slot_faults. The last test covers the frequency
// conversion of the fixture. per_files returns a sorted set, so the order in which a directory
// lists its files does not matter.
std::set<std::string> per_files(const std::filesystem::path& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().extension() == ".per") names.insert(e.path().filename().string());
  }
  return names;
}

TEST(Mkpersonality, ReproducesTheCommittedSamplesByteForByte) {
  TempDir dir;
  // The single quotes keep a path with spaces together as one shell argument.
  const std::string cmd = std::string("'") + RVX_MKPERSONALITY + "' '" + dir.path().string() + "'";
  const int status = std::system(cmd.c_str());
  // std::system returns a wait status, not the exit code, so it has to be taken apart first. The
  // check is fatal because the comparisons below need the files.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;

  const std::set<std::string> made = per_files(dir.path());
  // Comparing whole sets catches both a committed file that no sample makes and a sample whose
  // file was not committed.
  EXPECT_EQ(made, per_files(RVX_EXAMPLES_DIR)) << "examples/ and the generator disagree";
  for (const std::string& name : made) {
    const auto generated = read_bytes(dir.file(name));
    EXPECT_EQ(generated.size(), PERSONALITY_SIZE) << name;
    // EXPECT_TRUE on the comparison keeps a failure from printing thousands of byte values.
    EXPECT_TRUE(generated == read_bytes(std::string(RVX_EXAMPLES_DIR) + "/" + name))
        << name << " differs from what mkpersonality writes; run it again and commit";
  }
}

TEST(Mkpersonality, WritesOneNamedSampleAndRejectsAnUnknownName) {
  TempDir dir;
  const std::string exe = std::string("'") + RVX_MKPERSONALITY + "'";
  ASSERT_EQ(std::system((exe + " system-800 '" + dir.file("x.per") + "'").c_str()), 0);
  EXPECT_TRUE(read_bytes(dir.file("x.per")) ==
              read_bytes(std::string(RVX_EXAMPLES_DIR) + "/system-800.per"));
  // The error message is expected here and thrown away; only exit status 2 and the absence of the
  // file count.
  const int status = std::system((exe + " no-such '" + dir.file("y.per") + "' 2>/dev/null").c_str());
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2);
  EXPECT_FALSE(std::filesystem::exists(dir.file("y.per")));
}

// A digital code a channel may carry: one with a row in the radio's code table.
bool known_code(int code) {
  const auto codes = digital_codes();
  return std::any_of(codes.begin(), codes.end(), [&](const DigitalCode& d) { return d.code == code; });
}

template <std::size_t N>
bool terminated(const char (&field)[N]) {
  // Without a NUL, find returns the end of the array. Such a field would make a reader of C
  // strings run on into the next member.
  return std::find(field, field + N, '\0') != field + N;
}

// Everything wrong with one channel that is programmed into the radio, as text.
std::string slot_faults(const ChannelSlot& s, int band) {
  std::string faults;
  // Used without a null check: the Samples test asserts that the band exists before it calls this
  // function.
  const BandInfo* info = band_info(band);
  double low = 0, high = 0;
  // The limits are parsed out of text of the form "150 - 174", in MHz.
  std::sscanf(info->range, "%lf - %lf", &low, &high);
  // Side 0 is transmit and side 1 receive, so both halves of the slot pass the same checks.
  for (int side = 0; side < 2; ++side) {
    const std::uint16_t code = side == 0 ? s.tx_code : s.rx_code;
    const bool fine = (s.slot_flags & (side == 0 ? SLOT_TX_6K25 : SLOT_RX_6K25)) != 0;
    if (code > 32767) faults += " code above 32767;";
    const double mhz = frequency_mhz(code, band, fine);
    // Code 0 means no frequency, as on the transmit side of a receive-only channel, and is exempt
    // from the band limits.
    if (code != 0 && (mhz < low || mhz > high)) faults += " frequency outside the band;";
    const ToneType type = side == 0 ? tx_tone_type(s) : rx_tone_type(s);
    const int value = (side == 0 ? s.tx_tone : s.rx_tone) & TONE_VALUE_MASK;
    // Tone values are tenths of a hertz, so the range is 67.0 to 254.1 Hz.
    if (type == ToneType::frequency && (value < 670 || value > 2541)) faults += " tone frequency;";
    if ((type == ToneType::digital || type == ToneType::inverted) && !known_code(value))
      faults += " unknown digital code;";
    if (type == ToneType::none && value != 0) faults += " value without a tone type;";
  }
  // The factor is the transmit tone in hertz, or a fixed 67.0 without a tone and 135.0 for a
  // digital code.
  const ToneType tx = tx_tone_type(s);
  const double factor = tx == ToneType::none ? 67.0
                        : tx == ToneType::frequency ? (s.tx_tone & TONE_VALUE_MASK) / 10.0
                                                    : 135.0;
  // With a digital code, a cct of 242 gives 242 * 135 / 128 = 255.2 and passes, while 243 gives
  // 256.3 and fails.
  if (s.cct * factor / 128.0 >= 256.0) faults += " tone level does not fit a byte;";
  // The terminator is tested first, so field_text is not called on a name without one.
  if (!terminated(s.name) || field_text(s.name).size() > 8) faults += " name;";
  return faults;
}

TEST(Samples, AreSafeToProgram) {
  for (const Sample& sample : samples()) {
    SCOPED_TRACE(std::string(sample.name));
    const PersonalityRecord r = sample.build();
    // These are fatal checks because the type, band and counts steer the lookups and loops below.
    ASSERT_LE(r.radio_type, RADIO_STANDARD);
    ASSERT_NE(band_info(r.band), nullptr);
    ASSERT_GE(r.mode_count, 1);
    ASSERT_LE(r.mode_count, MAX_MODES);
    ASSERT_GE(r.channels_per_mode, 1);
    ASSERT_LE(r.channels_per_mode, MAX_CHANNELS_PER_MODE);
    // The programming program's own check, on the radio the sample is meant for.
    EXPECT_EQ(check_personality(r, r.radio_type == RADIO_STANDARD ? "09" : "03"),
              std::vector<std::string>{});
    EXPECT_TRUE(terminated(r.serial) && terminated(r.programmed_date));
    for (const auto& line : r.radio_text) EXPECT_TRUE(terminated(line));
    for (const auto& number : r.phone_numbers) EXPECT_TRUE(terminated(number));

    if (r.radio_type == RADIO_STANDARD) {
      // A standard radio has one flat list that ends at the first slot without a receive
      // frequency; slots after such a gap are not looked at.
      int used = 0;
      while (used < SLOT_COUNT && r.channels[used].rx_code != 0) ++used;
      EXPECT_GE(used, 1);
      EXPECT_LE(used, 62);
      for (int c = 0; c < used; ++c)
        EXPECT_EQ(slot_faults(r.channels[c], r.band), "") << "channel " << c + 1;
      continue;
    }
    for (int m = 1; m <= r.mode_count; ++m) {
      EXPECT_NE(mode_slot(r, m, 1).rx_code, 0) << "mode " << m << " has no channels";
      for (int c = 1; c <= r.channels_per_mode; ++c)
        EXPECT_EQ(slot_faults(mode_slot(r, m, c), r.band), "") << "mode " << m << " ch " << c;
      // Slots above the sample's own limit must be empty: with 8 channels per mode, this covers
      // channel 9 up to MAX_CHANNELS_PER_MODE.
      for (int c = r.channels_per_mode + 1; c <= MAX_CHANNELS_PER_MODE; ++c)
        EXPECT_EQ(mode_slot(r, m, c).rx_code, 0) << "mode " << m << " ch " << c;
    }
    // Scanning across modes reads no mode from the last radio-text line: it stays clear.
    if (r.scan_flags & SCAN_ACROSS_MODES) {
      EXPECT_EQ(r.radio_text[7][0], 0);
      EXPECT_EQ(r.radio_text[7][1], 0);
    }
  }
}

// The expected codes count steps from 1 at the bottom of the raster. In band 1, 174.0 is 34 MHz
// above 140.0, or 6800 steps of 5 kHz, hence 6801. 158.9625 does not fall on a 5 kHz step, but is
// 3034 steps of 6.25 kHz up, hence 3035 with the fine bit. Frequency 0.0 gives code 0.
TEST(Fixture, FrequenciesFindTheirRasterAndStepBit) {
  struct Case {
    double mhz;
    int band;
    std::uint16_t code;
    bool fine;
  } const cases[] = {
      {140.0, 1, 1, false},      {174.0, 1, 6801, false},   {158.9625, 1, 3035, true},
      {806.0, BAND_800, 1, false}, {806.0125, BAND_800, 2, false}, {0.0, 3, 0, false},
  };
  for (const Case& c : cases) {
    const fixture::FrequencyCode f = fixture::frequency_code(c.mhz, c.band);
    EXPECT_EQ(f.code, c.code) << c.mhz;
    EXPECT_EQ(f.step_6k25, c.fine) << c.mhz;
    // Converting back must return the same frequency; the small tolerance allows for
    // floating-point rounding.
    EXPECT_NEAR(frequency_mhz(f.code, c.band, f.step_6k25), c.mhz, 1e-9);
  }
}

}  // namespace
