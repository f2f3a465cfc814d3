// Cloning a radio: the personality decoded from the image a personality P built for radio R
// must program any radio of the same kind as P does. For P, radios R and R' (the same
// identification, each with its own tracking data and header bytes), I = clone_build(P, R) and
// Q = decode(I): build(Q, R') == clone_build(P, R') and build(Q, R) == I.
#include "image/personality_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "common/text.h"
#include "image/builder.h"
#include "image/check.h"
#include "image/radio_profile.h"
#include "image/tables.h"
#include "tools/personality_fixture/personality_fixture.h"

namespace {

std::tm clone_date() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 10;
  t.tm_mday = 4;
  return t;
}

// A radio before programming: the bytes a programming session reads from it (header bytes
// 0-9, the mode-1 flags byte and the tracking block), its own values random.
RadioImage clone_radio(std::mt19937& rng, const PersonalityRecord& p, std::string_view id) {
  RadioImage image;
  const std::uint8_t letter = static_cast<std::uint8_t>(band_params(p.band, 0.0).letter);
  const std::uint8_t head[5] = {0x47, 0x32, 0x20, letter, 0};
  std::memcpy(image.bytes.data(), head, sizeof head);
  // A radio that does not carry the personality's type keeps a value of its own in byte
  // 4; the radios of this family do not use 1 to 3 there.
  image[4] = radio_profile(id).carries_radio_type ? 0 : static_cast<std::uint8_t>(4 + rng() % 200);
  for (std::size_t i = 5; i < 8; ++i) image[i] = static_cast<std::uint8_t>(rng());
  image[MODE_FLAGS_BYTE_MODE1] =
      static_cast<std::uint8_t>((rng() & 0xC0u) | (p.radio_type == RADIO_SCAN ? 1u : 0u));
  for (std::size_t i = 0; i < 31; ++i) image[image_map::tracking.offset + i] = static_cast<std::uint8_t>(rng());
  return image;
}

RadioImage clone_build(const PersonalityRecord& p, RadioImage radio, std::string_view id) {
  build_image(p, radio, id, clone_date(), {});
  return radio;
}

std::string clone_differences(const RadioImage& a, const RadioImage& b) {
  std::string out;
  int shown = 0;
  for (std::size_t i = 0; i < IMAGE_SIZE && shown < 8; ++i)
    if (a[i] != b[i]) {
      out += text_printf(" byte %zu: %02X/%02X", i, a[i], b[i]);
      ++shown;
    }
  return out;
}

// The clone property for one personality on one kind of radio; the failure says where.
void expect_clone(const PersonalityRecord& p, std::string_view id, std::mt19937& rng,
                  const std::string& what, bool with_identification) {
  const RadioImage r = clone_radio(rng, p, id);
  const RadioImage r2 = clone_radio(rng, p, id);
  const RadioImage image = clone_build(p, r, id);
  const ImagePersonality q = decode_personality(image, with_identification ? id : std::string_view{});
  ASSERT_TRUE(q.ok()) << what << ": " << (q.refused.empty() ? "" : q.refused.front());
  EXPECT_TRUE(q.notes.empty()) << what << ": " << q.notes.front();
  const std::vector<std::string> reasons = check_personality(q.record, id);
  EXPECT_TRUE(reasons.empty()) << what << ": the clone is refused: " << reasons.front();
  const RadioImage again = clone_build(q.record, r, id);
  EXPECT_EQ(again.bytes, image.bytes) << what << ": rebuilt into the same radio:" << clone_differences(image, again);
  const RadioImage theirs = clone_build(p, r2, id);
  const RadioImage ours = clone_build(q.record, r2, id);
  EXPECT_EQ(ours.bytes, theirs.bytes) << what << ": into another radio:" << clone_differences(theirs, ours);
}

constexpr const char* SCAN_SYSTEM_IDS[] = {"0", "1", "3", "04", "5", "41"};
constexpr const char* STANDARD_IDS[] = {"5", "7", "9", "10"};

TEST(Clone, RandomPersonalitiesProgramEveryRadioAsTheOriginalDoes) {
  std::mt19937 rng(34034);
  int tried = 0;
  bool bands[BAND_COUNT] = {};
  bool layouts[2] = {};
  for (int i = 0; i < 3000 && !HasFailure(); ++i) {
    const PersonalityRecord p = fixture::random_personality(rng);
    const bool standard = p.radio_type == RADIO_STANDARD;
    const char* id = standard ? STANDARD_IDS[rng() % std::size(STANDARD_IDS)]
                              : SCAN_SYSTEM_IDS[rng() % std::size(SCAN_SYSTEM_IDS)];
    if (!check_personality(p, id).empty()) continue;
    ++tried;
    bands[p.band] = true;
    layouts[static_cast<int>(programming_layout(p.radio_type, radio_code(id)))] = true;
    expect_clone(p, id, rng,
                 text_printf("record %d (type %u, band %u, radio %s)", i, unsigned{p.radio_type},
                             unsigned{p.band}, id),
                 rng() % 2 == 0);
  }
  EXPECT_GT(tried, 500);
  for (int b = 0; b < BAND_COUNT; ++b) EXPECT_TRUE(bands[b]) << "band " << b;
  EXPECT_TRUE(layouts[0] && layouts[1]);
}

std::vector<unsigned char> read_sample(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Clone, SamplePersonalitiesProgramEveryRadioAsTheOriginalDoes) {
  std::mt19937 rng(7);
  const struct {
    const char* file;
    std::vector<const char*> ids;
  } samples[] = {{"scan-vhf.per", {"3", "1", "5"}},
                 {"system-uhf.per", {"03", "5"}},
                 {"system-800.per", {"41", "0"}},
                 {"standard-vhf.per", {"5", "7", "9", "10"}}};
  for (const auto& s : samples) {
    const std::vector<unsigned char> bytes = read_sample(std::string(RVX_EXAMPLES_DIR) + "/" + s.file);
    ASSERT_EQ(bytes.size(), sizeof(PersonalityRecord)) << s.file;
    PersonalityRecord p;
    std::memcpy(&p, bytes.data(), sizeof p);
    for (const char* id : s.ids)
      for (const bool with_id : {false, true})
        expect_clone(p, id, rng, std::string(s.file) + " on radio " + id, with_id);
  }
}

// The shapes a random record may miss, each on its own: a gap where the first channel of a
// mode is unused, a mode with no channel at all, a receive tone of value 0 with a type, a
// 6.25 kHz channel on a 5 kHz multiple, a Cct maint would show rounded.
TEST(Clone, GapsEmptyModesAndToneValuesOfZeroProgramAsTheOriginalDoes) {
  using fixture::Channel;
  std::mt19937 rng(5);
  PersonalityRecord gaps = fixture::make_personality(RADIO_SYSTEM, 1, 3, 4);
  fixture::set_mode_channels(gaps, 1, {Channel{}, {.tx_mhz = 155.0, .rx_mhz = 155.0, .cct = 77}});
  fixture::set_mode_channels(gaps, 3, {{.tx_mhz = 160.0, .rx_mhz = 160.0,
                                        .tx_tone = fixture::tone_hz(131.8), .cct = 101}});
  ChannelSlot& zero_rx = mode_slot(gaps, 1, 2);
  fixture::set_tone(zero_rx, false, {ToneType::frequency, 0});
  // 155.0 MHz on the 6.25 kHz raster: the same frequency as a 5 kHz code.
  PersonalityRecord fine = fixture::make_personality(RADIO_STANDARD, 1, 1, 2);
  fixture::set_standard_channels(fine, {{.tx_mhz = 155.0, .rx_mhz = 155.0}, {.rx_mhz = 156.0}});
  fine.channels[0].tx_code = static_cast<std::uint16_t>((fine.channels[0].tx_code - 1) / 5 * 4 + 1);
  fine.channels[0].slot_flags |= SLOT_TX_6K25;
  fixture::set_tone(fine.channels[1], false, {ToneType::digital, 0});
  const struct {
    const char* what;
    const PersonalityRecord& p;
    const char* id;
  } cases[] = {{"gaps and an empty mode", gaps, "03"}, {"6.25 kHz on a 5 kHz multiple", fine, "9"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(check_personality(c.p, c.id).empty()) << c.what;
    for (const bool with_id : {false, true}) expect_clone(c.p, c.id, rng, c.what, with_id);
  }
}

// What the image does not keep is said, and the Cct is a level that builds the byte.
TEST(Clone, SaysWhatTheRadioDoesNotKeepAndWhatWasChosen) {
  PersonalityRecord p = fixture::make_personality(RADIO_STANDARD, 5, 1, 1);
  fixture::set_standard_channels(p, {{.tx_mhz = 450.0, .rx_mhz = 455.0,
                                      .tx_tone = fixture::tone_hz(100.0), .cct = 100, .name = "YARD"}});
  std::mt19937 rng(1);
  const RadioImage image = clone_build(p, clone_radio(rng, p, "7"), "7");
  const ImagePersonality q = decode_personality(image);
  ASSERT_TRUE(q.ok());
  EXPECT_EQ(q.not_in_radio.at(0), "serial");
  EXPECT_EQ(q.not_in_radio.at(1), "radio text lines 1-8");
  EXPECT_EQ(q.not_in_radio.at(2), "software revision");
  EXPECT_STREQ(q.record.channels[0].name, "YARD");
  EXPECT_STREQ(q.record.programmed_date, "11-4-126");
  // maint shows 120 for this level (rounded up to 30s); 120 builds another byte.
  EXPECT_EQ(q.record.channels[0].cct, 100);
  EXPECT_EQ(q.chosen.size(), 1u);
  const ImagePersonality with_id = decode_personality(image, "7");
  EXPECT_EQ(std::string(with_id.record.software_revision, 1), "7");
  for (const std::string& field : with_id.not_in_radio) EXPECT_NE(field, "software revision");
}

TEST(Clone, DamagedImagesAreRefusedWithAReason) {
  PersonalityRecord sys = fixture::make_personality(RADIO_SYSTEM, 1, 2, 4);
  fixture::set_mode_channels(sys, 1, {{.tx_mhz = 155.0, .rx_mhz = 155.0}});
  PersonalityRecord std_p = fixture::make_personality(RADIO_STANDARD, 1, 1, 2);
  fixture::set_standard_channels(std_p, {{.tx_mhz = 155.0, .rx_mhz = 155.0}, {.rx_mhz = 156.0}});
  std::mt19937 rng(2);
  const RadioImage scan_system = clone_build(sys, clone_radio(rng, sys, "03"), "03");
  const RadioImage standard = clone_build(std_p, clone_radio(rng, std_p, "7"), "7");
  const struct {
    const char* what;
    bool standard;
    std::size_t offset;
    std::uint8_t value;
    const char* reason;
  } cases[] = {
      {"header checksum", true, 11, 9, "the header checksum is wrong"},
      {"channel checksum", true, 32 + 3, 0x11, "channel 1 (block 1): wrong checksum"},
      {"channel checksum", false, 64 + 9, 0x11, "channel 2 of mode 1 (block 2): wrong checksum"},
      {"band letter", false, 3, 'Q', "header byte 3 (51h) is not a band letter"},
      {"image mark", false, 1, 0, "bytes 0-2 are not the image mark 47h 32h 20h"},
      {"no modes", false, 14, 0x10, "the header counts 0 modes; a radio has 1 to 8"},
      {"too many modes", false, 14, 0x09, "the header counts 9 modes; a radio has 1 to 8"},
      {"channels per mode", false, 13, 49, "the header counts 49 channels per mode; a radio has 1 to 48"},
      {"blocks", false, 13, 30, "the header counts 2 modes of 30 channels; a radio holds at most 48"},
      {"power-up mode", false, 12, 0x03, "the power-up mode 3 is beyond the 2 modes"},
      {"channel count", true, 13, 63, "the header counts 63 channels; a radio holds at most 62"},
  };
  // Counts no radio has refuse the header alone, not each block they would count.
  {
    RadioImage image = scan_system;
    image[13] = 200;
    EXPECT_EQ(decode_personality(image, "03").refused.size(), 1u);
  }
  for (const auto& c : cases) {
    RadioImage image = c.standard ? standard : scan_system;
    image[c.offset] = c.value;
    if (c.standard && c.offset == 13) set_block_checksum(image.block(image_map::HEADER_BLOCK));
    const ImagePersonality q = decode_personality(image, c.standard ? "7" : "03");
    ASSERT_FALSE(q.ok()) << c.what;
    EXPECT_EQ(q.refused.front(), c.reason) << c.what;
  }
}

}  // namespace
