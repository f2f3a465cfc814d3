/*
 * Checks the signalling builders against literal bytes at absolute image offsets, so a shifted
 * region fails as surely as a wrong value. Each test fills a zeroed record with the few fields it
 * needs, builds one region and reads the image back. Where untouched bytes matter, the image is
 * first filled with 0xEE, which then has to survive around the region.
 */
#include "image/signalling.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/personality_fixture/personality_fixture.h"

TEST(Page47, EntriesAndErrors) {
  const struct {
    std::uint16_t value;
    std::uint8_t entry[6];
    std::uint8_t error;
  } cases[] = {
      {10000, {0x20, 0x91, 0x01, 0xC2, 0x20, 0x96}, 0x00},  // 1000.0 Hz: n 145, Y 450, Z 150
      {3497, {0x21, 211, 0x01, 0x3B, 0x20, 105}, 0x83},     // 349.7 Hz: generated 350 above
  };
  for (const auto& c : cases) {
    PersonalityRecord rec{};
    rec.p47_group2_tones[2] = c.value;  // entry 6
    RadioImage image;
    build_p47_table(rec, image);
    // Entry 6 starts 6 * 6 = 36 bytes into the table, and its error byte is the seventh of the
    // error bytes.
    EXPECT_EQ(0, std::memcmp(&image[1600 + 36], c.entry, 6)) << c.value;
    EXPECT_EQ(image[1696 + 6], c.error) << c.value;
  }
}

// Only entry 1 has a tone, so the seven others must show the zero-tone path and keep five of their
// six bytes.
TEST(Page47, NoToneWritesOnlyTheDividerAndTheErrorByte) {
  PersonalityRecord rec{};
  rec.p47_group1_tones[1] = 10000;
  RadioImage image;
  image.bytes.fill(0xEE);
  build_p47_table(rec, image);
  for (std::size_t k = 0; k < 8; ++k) {
    const std::size_t at = 1600 + 6 * k;
    if (k == 1) continue;
    EXPECT_EQ(image[at + 1], 0) << k;
    EXPECT_EQ(image[1696 + k], 0) << k;
    for (const std::size_t i : {0u, 2u, 3u, 4u, 5u}) EXPECT_EQ(image[at + i], 0xEE) << k;
  }
  EXPECT_EQ(image[1600 + 6 + 1], 145);
  // Nothing outside the table and its error bytes.
  EXPECT_EQ(image[1599], 0xEE);
  // The table ends at 1600 + 8 * 6 = 1648, and the eight error bytes fill 1696 to 1703.
  EXPECT_EQ(image[1648], 0xEE);
  EXPECT_EQ(image[1695], 0xEE);
  EXPECT_EQ(image[1704], 0xEE);
}

TEST(Dtmf, ToneValuesAndTiming) {
  PersonalityRecord rec{};
  rec.dtmf_digit_ms = 80;
  rec.dtmf_star_hash_ms = 27 * 300;  // 300 keeps its low 8 bits: 44
  rec.dtmf_pause_ms = 1500;
  RadioImage image;
  build_dtmf_region(rec, image);
  const std::uint8_t tones[16] = {0x12, 0xF1, 0x14, 0xED, 0x17, 0x28, 0x19, 0x93,
                                  0x20, 0xDB, 0x24, 0x4F, 0x28, 0x24, 0x2C, 0x61};
  EXPECT_EQ(0, std::memcmp(&image[1648], tones, 16));
  // 80 / 27 is 2 with the remainder dropped, and 1500 / 100 below is 15.
  EXPECT_EQ(image[1664], 2);
  EXPECT_EQ(image[1665], 44);
  EXPECT_EQ(image[1666], 15);
}

TEST(QxStar, WordsAndCheckCopies) {
  using W = std::array<std::uint8_t, 4>;
  EXPECT_EQ(star_word(1000, 0), (W{0x73, 0xE8, 0x00, 0x70}));
  EXPECT_EQ(star_word(1000, 1), (W{0x73, 0xE8, 0x01, 0xCC}));

  PersonalityRecord rec{};
  rec.star_id = 1000;
  rec.emergency_start_delay_ms = 360;
  RadioImage image;
  image.bytes.fill(0xEE);
  build_star_region(rec, image);
  // First word, its check copy, second word, its check copy, then the delay of 360 / 36 = 10. In
  // the copies 0x73 turns into 0x6C and 0xE8 into 0x17.
  const std::uint8_t expected[17] = {0x73, 0xE8, 0x00, 0x70, 0x6C, 0x17, 0x00, 0x70, 0x73,
                                     0xE8, 0x01, 0xCC, 0x6C, 0x17, 0x01, 0xCC, 10};
  EXPECT_EQ(0, std::memcmp(&image[1667], expected, 17));
  EXPECT_EQ(image[1666], 0xEE);
  EXPECT_EQ(image[1684], 0xEE);
  // The identity's bits 11-13 go to bits 5-7 of the third byte.
  EXPECT_EQ(star_word(0x3800, 0)[2], 0xE0);
}

TEST(DialStrings, RightJustifiedWithoutBlanks) {
  const struct {
    const char* text;
    std::size_t length;  // of the field contents, NUL not counted
    std::string slot;
  } cases[] = {
      {"555 12#4", 8, "         55512=4"},
      {"", 0, "                "},
      {"0123456789*#0123", 16, "0123456789*=0123"},
      {" 9 ", 3, "               9"},
      // A field of 17 characters without a NUL: the slot keeps the last sixteen.
      {"ABCDEFGHIJKLMNOPQ", 17, "BCDEFGHIJKLMNOPQ"},
  };
  for (const auto& c : cases) {
    PersonalityRecord rec{};
    // The length is given because the copy leaves out the NUL: shorter texts end at the record's
    // zeros, while the 17-character one has no NUL among its characters.
    std::memcpy(rec.phone_numbers[3], c.text, c.length);
    RadioImage image;
    image.bytes.fill(0xEE);
    build_dial_strings(rec, image);
    // Slot 3 starts at 3 * 16 = 48. Slot 2, checked next, must stay blank even when the text is
    // too long for its own slot.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[1792 + 48]), 16), c.slot)
        << c.text;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[1792 + 32]), 16),
              std::string(16, ' '));
    EXPECT_EQ(image[1791], 0xEE);
    // Ten slots of 16 bytes end just before 1952.
    EXPECT_EQ(image[1952], 0xEE);
  }
}
