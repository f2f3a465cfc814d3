/*
 * Checks the digital code rows and the band frequencies against values worked out or listed apart
 * from the tables. For the codes, rule_w builds a word from the octal digits, reverse23 turns it
 * into the stored bit order, and is_rotation tells whether two words are the same bit cycle
 * started at another place. The rotation tests compare rule words with each other and not stored
 * words, because three rows store a word that departs from the rule. The tests share no state and
 * can run in any order.
 */
#include "image/tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace {

// The code-word rule written out independently of the table: 12 data bits 100 + the
// code's nine bits, 11 check bits of the Golay (23,12) generator, then bit-reversed.
std::uint32_t rule_w(int octal_as_decimal) {
  const int d2 = octal_as_decimal / 100, d1 = octal_as_decimal / 10 % 10,
            d0 = octal_as_decimal % 10;
  // The decimal digits are weighted as octal: 23 gives 8 x 2 + 3 = 19, and the leading 100 adds
  // 2048, so data is 2067 or 0x813.
  const std::uint32_t data = 2048u + static_cast<std::uint32_t>(64 * d2 + 8 * d1 + d0);
  const std::uint32_t generator = 0xC75;  // x^11 + x^10 + x^6 + x^5 + x^4 + x^2 + 1
  std::uint32_t r = data << 11;
  // Long division modulo 2: each step clears the highest bit still set, from bit 22 down to bit
  // 11, so what remains in r is the remainder, at most 11 bits wide.
  for (int bit = 22; bit >= 11; --bit) {
    if ((r >> bit) & 1u) r ^= generator << (bit - 11);
  }
  // Check bits go above the data: for 23 the remainder 0x763 over 0x813 gives 0x763813.
  return (r << 12) | data;
}

// Bit 0 changes places with bit 22, bit 1 with bit 21 and so on, so applying it twice gives the
// word back. Bits above 22 are dropped.
std::uint32_t reverse23(std::uint32_t w) {
  std::uint32_t s = 0;
  for (int i = 0; i < 23; ++i) {
    if ((w >> i) & 1u) s |= 1u << (22 - i);
  }
  return s;
}

// Both arguments must fit in 23 bits. Shift 0 is tried too, so a word counts as a rotation of
// itself and callers looking for other codes have to leave out their own.
bool is_rotation(std::uint32_t a, std::uint32_t b) {
  for (int k = 0; k < 23; ++k) {
    // Bits pushed past bit 22 return at the bottom through the right shift; the mask removes their
    // copies at the top.
    const std::uint32_t r = ((a << k) | (a >> (23 - k))) & 0x7FFFFF;
    if (r == b) return true;
  }
  return false;
}

// Gives the 512 codes 000 to 777 in ascending order. The order matters, since the lists of
// rotations built from it are compared element by element.
std::vector<int> all_octal_codes() {
  std::vector<int> v;
  for (int d2 = 0; d2 < 8; ++d2)
    for (int d1 = 0; d1 < 8; ++d1)
      for (int d0 = 0; d0 < 8; ++d0) v.push_back(100 * d2 + 10 * d1 + d0);
  return v;
}

}  // namespace

TEST(DigitalCodeTable, WordsFollowTheRuleExceptThreeRows) {
  EXPECT_EQ(rule_w(23), 0x763813u);
  EXPECT_EQ(reverse23(rule_w(23)), 0x640E37u);
  // These rows are pinned to their literal words: 076 holds 0x3E0BDE where the rule gives
  // 0x3E08DE.
  const std::map<int, std::uint32_t> exceptions = {
      {76, 0x3E0BDE}, {332, 0x2D8959}, {462, 0x264A4E}};
  int exceptional = 0;
  for (const DigitalCode& row : digital_codes()) {
    const auto e = exceptions.find(row.code);
    if (e != exceptions.end()) {
      EXPECT_EQ(row.word, e->second) << row.code;
      // An exception must really differ from the rule, so a row altered to follow it fails here
      // instead of passing unnoticed.
      EXPECT_NE(row.word, reverse23(rule_w(row.code))) << row.code;
      ++exceptional;
    } else {
      EXPECT_EQ(row.word, reverse23(rule_w(row.code))) << row.code;
    }
  }
  // Catches an exception whose row is missing from the table, which the loop alone would pass
  // over.
  EXPECT_EQ(exceptional, 3);
}

TEST(DigitalCodeTable, CodesAreTheListedOnesInOrder) {
  const int expected[] = {
      23,  25,  26,  31,  32,  36,  37,  43,  47,  51,  53,  54,  56,  57,  60,  65,  66,  67,
      71,  72,  73,  74,  75,  76,  104, 107, 114, 115, 117, 122, 123, 125, 127, 130, 131, 132,
      133, 134, 135, 136, 142, 143, 144, 145, 147, 150, 152, 153, 155, 156, 157, 161, 162, 163,
      164, 165, 171, 176, 212, 213, 217, 222, 223, 224, 225, 227, 231, 234, 235, 236, 237, 243,
      245, 246, 252, 254, 255, 262, 266, 271, 274, 276, 307, 311, 312, 315, 317, 324, 325, 331,
      332, 344, 346, 351, 356, 363, 446, 447, 452, 454, 455, 462, 523, 526};
  // The sizes must agree before the loop, which indexes both lists with the same i.
  ASSERT_EQ(std::size(expected), digital_codes().size());
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(digital_codes()[i].code, expected[i]);
  }
}

TEST(DigitalCodeTable, EquivalentsAreExactlyTheCyclicRotations) {
  for (const DigitalCode& row : digital_codes()) {
    std::vector<int> rotations;
    for (const int e : all_octal_codes()) {
      // Rotating the unreversed words is enough: reversing both words keeps them rotations of each
      // other, only in the opposite direction.
      if (e != row.code && is_rotation(rule_w(row.code), rule_w(e))) rotations.push_back(e);
    }
    // The full result of the rule is checked before it is cut down to what the row lists. The
    // lookup test relies on the same gap when it expects 0 for 553.
    if (row.code == 162) {
      EXPECT_EQ(rotations, (std::vector<int>{416, 553}));
      rotations = {416};  // the row lists only 416
    }
    std::vector<int> listed;
    // Zeros only fill unused places. The other entries must stand in ascending order to match
    // rotations.
    for (const std::uint16_t e : row.equivalents)
      if (e != 0) listed.push_back(e);
    EXPECT_EQ(listed, rotations) << row.code;
  }
  // No two rows are equivalent to each other.
  for (const DigitalCode& a : digital_codes()) {
    for (const DigitalCode& b : digital_codes()) {
      if (a.code != b.code) {
        EXPECT_FALSE(is_rotation(rule_w(a.code), rule_w(b.code)));
      }
    }
  }
}

TEST(DigitalCodeTable, InversePairsAreTheComplementRotations) {
  const int pairs[][2] = {
      {23, 47},   {25, 176},  {26, 237},  {31, 37},   {32, 51},   {36, 57},   {43, 222},
      {53, 452},  {54, 133},  {56, 331},  {60, 76},   {65, 271},  {66, 217},  {67, 276},
      {71, 147},  {72, 245},  {73, 224},  {74, 142},  {75, 123},  {104, 117}, {107, 125},
      {114, 136}, {115, 152}, {122, 225}, {127, 143}, {130, 131}, {132, 317}, {134, 223},
      {135, 213}, {144, 363}, {145, 274}, {150, 307}, {153, 231}, {155, 447}, {156, 171},
      {157, 162}, {161, 324}, {163, 312}, {164, 227}, {165, 236}, {212, 356}, {234, 315},
      {235, 262}, {243, 351}, {246, 523}, {252, 462}, {254, 346}, {255, 446}, {266, 454},
      {311, 344}, {325, 526}, {332, 455}};
  // Each pair is entered both ways, so 23 leads to 47 and 47 to 23.
  std::map<int, int> listed;
  for (const auto& p : pairs) {
    listed[p[0]] = p[1];
    listed[p[1]] = p[0];
  }
  // The 52 pairs give 104 keys only if no code occurs twice, so this also proves that each code
  // has a single partner.
  ASSERT_EQ(listed.size(), 104u);
  for (const DigitalCode& row : digital_codes()) {
    EXPECT_EQ(row.inverse, listed[row.code]) << row.code;
    std::vector<int> by_rule;
    for (const DigitalCode& other : digital_codes()) {
      // XOR with 0x7FFFFF flips all 23 bits. A receiver that sees the inverted word of 23 sees a
      // rotation of the word of 47, and exactly one row may match in this way.
      if (is_rotation(rule_w(row.code) ^ 0x7FFFFF, rule_w(other.code))) by_rule.push_back(other.code);
    }
    EXPECT_EQ(by_rule, std::vector<int>{row.inverse}) << row.code;
  }
}

TEST(DigitalCodeTable, LookupsByCodeAndWord) {
  const auto word_of = [](int code) { return word_for_code(code, false); };
  const struct {
    int code;
    bool inverted;
    std::uint32_t word;
  } cases[] = {
      {23, false, 0x640E37}, {23, true, word_of(47)},    {340, false, word_of(23)},
      {553, false, 0},       {416, false, word_of(162)}, {76, false, 0x3E0BDE},
      {340, true, word_of(47)}, {0, false, 0},           {999, false, 0},
      {-5, false, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(word_for_code(c.code, c.inverted), c.word) << c.code;
  // Without this, a lookup that wrongly gave 0 for 47 would satisfy the cases above that compare
  // with word_of(47).
  EXPECT_NE(word_of(47), 0u);
  EXPECT_EQ(code_for_word(0x640E37, false), 23);
  EXPECT_EQ(code_for_word(0x640E37, true), 47);
  EXPECT_EQ(code_for_word(0x3E08DE, false), 0);  // the rule's word of 076 is not stored
  EXPECT_EQ(code_for_word(0, false), 0);
  for (const DigitalCode& row : digital_codes()) {
    // A round trip through the inverse: 23 inverted gives the word of 47, and that word read as
    // inverted gives 23 again.
    EXPECT_EQ(code_for_word(word_for_code(row.code, true), true), row.code);
  }
}

TEST(BandTable, PointsOffsetsAndLetters) {
  const BandParams g = band_params(0, 0.0);
  EXPECT_EQ(g.b, 135.9875);
  EXPECT_EQ(g.rx_medium, 148.0);
  EXPECT_EQ(g.tx_high, 160.0);
  EXPECT_EQ(g.if_offset, -45.0);
  EXPECT_EQ(g.letter, 'G');
  EXPECT_EQ(band_params(7, 0.0).rx_medium, 479.0);
  EXPECT_EQ(band_params(9, 0.0).if_offset, 45.0);

  const BandParams ta = band_params(10, 851.0);
  EXPECT_EQ(ta.tx_low, 849.9875);
  EXPECT_EQ(ta.tx_medium, 860.0);
  EXPECT_EQ(ta.tx_high, 870.0);
  // The last frequency step below 826.0 still takes the mobile band's points. Only the transmit
  // points move with the frequency; the receive points stay.
  const BandParams normal = band_params(10, 825.9875);
  EXPECT_EQ(normal.tx_low, 805.9875);
  EXPECT_EQ(normal.tx_medium, 815.5);
  EXPECT_EQ(normal.tx_high, 825.0);
  EXPECT_EQ(normal.rx_low, 849.9875);
  EXPECT_EQ(normal.if_offset, 45.0125);

  // 11 is the first code past the last band.
  const BandParams none = band_params(11, 0.0);
  EXPECT_EQ(none.b, 0.0);
  EXPECT_EQ(none.letter, '\0');

  EXPECT_EQ(band_for_letter('G'), 0);
  EXPECT_EQ(band_for_letter('Z'), 10);
  EXPECT_EQ(band_for_letter('X'), 9);
  EXPECT_EQ(band_for_letter('Q'), std::nullopt);
  // Letters are matched by case, and '\0', which marks a band code without a row, must not be
  // found as a band.
  EXPECT_EQ(band_for_letter('g'), std::nullopt);
  EXPECT_EQ(band_for_letter('\0'), std::nullopt);
}
