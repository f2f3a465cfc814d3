/*
 * Checks the conversions of the radio image against bytes and numbers written out by hand, mostly
 * by running a value one way and reading it back. Each test builds its own data, so they can run
 * in any order. Channel names go through encode_channel_name, and their bytes are compared
 * directly in the image.
 */
#include "image/layout.h"

#include <gtest/gtest.h>

#include <cstring>

#include "image/channel_encoder.h"

TEST(RadioChar, TableOfTheRadioCharacterCode) {
  const struct {
    char ascii;
    std::uint8_t radio;
  } cases[] = {{'A', 0xC1}, {'Z', 0xDA}, {'0', 0xB0}, {'9', 0xB9}, {'+', 0xAB}, {'-', 0xAD},
               {'<', 0xBC}, {'=', 0xBD}, {'>', 0xBE}, {'*', 0xAA}, {'/', 0xAF}, {'(', 0xA8},
               {')', 0xA9}, {'@', 0xC0}, {' ', 0xA0}};
  for (const auto& c : cases) {
    EXPECT_EQ(to_radio_char(c.ascii), c.radio) << c.ascii;
    EXPECT_EQ(from_radio_char(c.radio), c.ascii) << c.ascii;
  }
  EXPECT_EQ(to_radio_char('\0'), 0xA0);
  EXPECT_EQ(to_radio_char('\n'), 0xA0);
  // A byte that already looks like a radio code is not passed through: it lies above 0x7E and
  // becomes a blank.
  EXPECT_EQ(to_radio_char('\xC1'), 0xA0);
  EXPECT_EQ(from_radio_char(0x00), '?');
  // 0x41 is 'A' without bit 7, so it is not a radio code.
  EXPECT_EQ(from_radio_char(0x41), '?');
  EXPECT_EQ(from_radio_char(0xFF), '?');
}

TEST(ChannelName, StoredInReverseAndPaddedWithBlanks) {
  RadioImage image;
  ChannelSlot slot{};
  std::strcpy(slot.name, "AB");
  encode_channel_name(image.block(1), slot);
  const std::uint8_t ab[8] = {0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xC2, 0xC1};
  EXPECT_EQ(0, std::memcmp(image.bytes.data() + 32, ab, 8));

  // Nine bytes are eight characters and the NUL, which replaces what "AB" left in the field.
  std::memcpy(slot.name, "FIRE-123\0", 9);
  encode_channel_name(image.block(1), slot);
  const std::uint8_t fire[8] = {0xB3, 0xB2, 0xB1, 0xAD, 0xC5, 0xD2, 0xC9, 0xC6};
  EXPECT_EQ(0, std::memcmp(image.bytes.data() + 32, fire, 8));

  // A name field without a NUL stops at eight characters.
  std::memset(slot.name, 'X', sizeof slot.name);
  encode_channel_name(image.block(1), slot);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(image[32 + static_cast<std::size_t>(i)], 0xD8);
  // The name fills bytes 32 to 39. Byte 40 starts the receive synthesizer word and is still zero
  // from the image's initialisation, so a ninth character would show here.
  EXPECT_EQ(image[40], 0);
}

TEST(SynthWord, PacksFieldsAndKeepsTheFlagUnlessGiven) {
  // Bit 0 starts set, so the first pack, called without a flag, has something to preserve.
  std::uint8_t bytes[4] = {0x01, 0, 0, 0};
  const std::span<std::uint8_t, 4> word(bytes);
  pack_synth_word(word, 64, 212, 2640);
  SynthWord w = unpack_synth_word(word);
  EXPECT_TRUE(w.flag);
  EXPECT_EQ(w.a, 64);
  EXPECT_EQ(w.n, 212);
  EXPECT_EQ(w.r, 2640);
  // 1 | 64<<1 | 212<<8 | 2640<<18, little-endian.
  const std::uint32_t v = 1u | (64u << 1) | (212u << 8) | (2640u << 18);
  // Byte 0 is 1 + 128 = 0x81; byte 3 holds the top eight bits of R, 2640 >> 6 = 41.
  EXPECT_EQ(bytes[0], v & 0xFF);
  EXPECT_EQ(bytes[3], v >> 24);

  const bool off = false;
  // All three counts at their maximum with the flag off give 0xFFFFFFFE, which shows that the
  // fields meet without gaps or overlap.
  pack_synth_word(word, 127, 1023, 16383, &off);
  w = unpack_synth_word(word);
  EXPECT_FALSE(w.flag);
  EXPECT_EQ(w.a, 127);
  EXPECT_EQ(w.n, 1023);
  EXPECT_EQ(w.r, 16383);
  // Oversized fields keep their low bits and do not spill into their neighbours.
  pack_synth_word(word, 128 + 5, 1024 + 7, 16384 + 9, &off);
  w = unpack_synth_word(word);
  EXPECT_EQ(w.a, 5);
  EXPECT_EQ(w.n, 7);
  EXPECT_EQ(w.r, 9);
}

TEST(ChannelBlockOffset, PlacementInBothLayouts) {
  EXPECT_EQ(channel_block_offset(Layout::scan_system, 1, 1, 12), 32u);
  EXPECT_EQ(channel_block_offset(Layout::scan_system, 2, 1, 12), 13u * 32);
  // 1 + 3 * 12 + 11 = 48, the last channel block before the mode table.
  EXPECT_EQ(channel_block_offset(Layout::scan_system, 4, 12, 12), 48u * 32);
  EXPECT_EQ(channel_block_offset(Layout::standard, 1, 62, 0), 62u * 32);
}

// Digits are read up to the first other character, so "7A" is 7 and "06" is 6, while a leading
// space or letter gives 0.
TEST(RadioCode, LeadingDigitsChooseTheLayout) {
  const struct {
    const char* id;
    int code;
    Layout readout;
  } cases[] = {{"5", 5, Layout::scan_system}, {"41", 41, Layout::scan_system},
               {"06", 6, Layout::standard},   {"42", 42, Layout::standard},
               {"X1", 0, Layout::scan_system}, {"", 0, Layout::scan_system},
               {"7A", 7, Layout::standard},   {" 7", 0, Layout::scan_system}};
  for (const auto& c : cases) {
    EXPECT_EQ(radio_code(c.id), c.code) << c.id;
    EXPECT_EQ(readout_layout(radio_code(c.id)), c.readout) << c.id;
  }
  EXPECT_EQ(radio_code("99999999999999999999"), 1'000'000);
  EXPECT_EQ(programming_layout(RADIO_STANDARD, 7), Layout::standard);
  EXPECT_EQ(programming_layout(RADIO_STANDARD, 5), Layout::scan_system);
  // Code 0 separates the two functions: a readout assumes Scan/System, but programming a Standard
  // personality picks Standard.
  EXPECT_EQ(programming_layout(RADIO_STANDARD, 0), Layout::standard);
  EXPECT_EQ(programming_layout(RADIO_SYSTEM, 7), Layout::scan_system);
}

TEST(BlockChecksum, WrittenChecksumMakesTheBlockSumToZero) {
  RadioImage image;
  // The pattern also fills byte 31 with 128, a stale checksum that set_block_checksum has to
  // replace. The other 31 bytes sum to 208 modulo 256, so it becomes 48.
  for (std::size_t i = 0; i < BLOCK_SIZE; ++i) image[64 + i] = static_cast<std::uint8_t>(i * 37 + 5);
  set_block_checksum(image.block(2));
  unsigned sum = 0;
  for (std::size_t i = 0; i < BLOCK_SIZE; ++i) sum += image[64 + i];
  EXPECT_EQ(sum % 256, 0u);
  EXPECT_TRUE(block_checksum_ok(image.block(2)));
  // Flipping one bit of a data byte shifts the sum by one, so the stored checksum no longer
  // matches.
  image[70] ^= 1;
  EXPECT_FALSE(block_checksum_ok(image.block(2)));
}

TEST(TruncToInt, DefinedForEveryDouble) {
  EXPECT_EQ(trunc_to_int(2.9), 2);
  EXPECT_EQ(trunc_to_int(-2.9), -2);
  // 0.0 / 0.0 is NaN and stays NaN when multiplied.
  EXPECT_EQ(trunc_to_int(0.0 / 0.0 * 0.0), 0);
  EXPECT_GT(trunc_to_int(1e300), 0);
  EXPECT_LT(trunc_to_int(-1e300), 0);
}
