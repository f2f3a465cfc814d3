// The builder's image of each sample personality, for a fixed radio, identification and
// date, compared byte for byte with the image kept under image/testdata. After a
// deliberate change, regenerate them with
//   RVX_UPDATE_GOLDEN=1 build/image/image_builder_test --gtest_filter='Golden*'
// and review the difference before committing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/tables.h"
#include "image/check.h"
#include "image/builder.h"

namespace {

struct Golden {
  const char* personality;  // in examples/
  const char* identification;
  const char* image;  // in image/testdata/
};

constexpr Golden GOLDEN[] = {
    {"scan-vhf.per", "3", "scan-vhf.img"},
    {"system-uhf.per", "03", "system-uhf.img"},
    {"system-800.per", "41", "system-800.img"},
    {"standard-vhf.per", "7", "standard-vhf.img"},
    {"standard-vhf.per", "5", "standard-vhf-code5.img"},
};

// The radio before programming: its header bytes 0-9 (mark, band letter, type byte and
// its own bytes 5-7), the mode-1 flags byte and a calibrated tracking block.
RadioImage prepared_radio(const PersonalityRecord& rec) {
  RadioImage image;
  const BandParams band = band_params(rec.band, 0.0);
  const std::uint8_t head[10] = {0x47, 0x32, 0x20, static_cast<std::uint8_t>(band.letter),
                                 0x02, 0x4C, 0x91, 0x07, 0x00, 0x00};
  std::memcpy(image.bytes.data(), head, sizeof head);
  image[1571] = rec.radio_type == RADIO_SCAN ? 0x01 : 0x00;
  const std::uint8_t tracking[31] = {92,  0,  104, 0,  118, 180, 0,  196, 0,  210, 14,
                                     0,   16, 0,   18, 120, 132, 146, 118, 130, 144, 178,
                                     0,   194, 0,  208, 13, 0,   15,  0,   17};
  std::memcpy(&image[2016], tracking, sizeof tracking);
  image[2047] = 0x5A;  // stale checksum: the builder recomputes it
  return image;
}

std::vector<unsigned char> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(Golden, SampleWithMoreChannelsThanTheRadioHoldsIsRefused) {
  // 4 modes of 16 channels need 64 channel blocks; the Scan/System layout has 48.
  PersonalityRecord rec{};
  ASSERT_TRUE(load_personality(std::string(RVX_EXAMPLES_DIR) + "/system-uhf.per", rec,
                               OpenFor::read_only)
                  .complete());
  rec.channels_per_mode = 16;
  EXPECT_EQ(check_personality(rec, "4"),
            std::vector<std::string>{"4 modes of 16 channels: the radio holds at most 48 channels"});
}

TEST(Golden, SamplePersonalitiesBuildTheKeptImages) {
  const bool update = std::getenv("RVX_UPDATE_GOLDEN") != nullptr;
  std::tm when{};
  when.tm_year = 124;  // 7 March 2024
  when.tm_mon = 2;
  when.tm_mday = 7;
  for (const Golden& g : GOLDEN) {
    SCOPED_TRACE(g.image);
    PersonalityRecord rec{};
    const LoadResult loaded = load_personality(std::string(RVX_EXAMPLES_DIR) + "/" + g.personality,
                                               rec, OpenFor::read_only);
    ASSERT_TRUE(loaded.complete());
    const std::vector<std::string> reasons = check_personality(rec, g.identification);
    ASSERT_TRUE(reasons.empty()) << reasons.front();
    RadioImage image = prepared_radio(rec);
    int messages = 0;
    build_image(rec, image, g.identification, when, [&](const char*) { ++messages; });
    EXPECT_EQ(messages, 0);

    const Layout layout = programming_layout(rec.radio_type, radio_code(g.identification));
    std::size_t channel_blocks = 0;
    if (layout == Layout::standard) {
      channel_blocks = image[std_hdr::channel_count.offset];
      EXPECT_TRUE(block_checksum_ok(image.block(0)));
    } else if (rec.radio_type != RADIO_STANDARD || radio_code(g.identification) != 5) {
      channel_blocks = static_cast<std::size_t>(image[13]) * (image[14] & 0x0Fu);
    } else {
      channel_blocks = static_cast<std::size_t>(rec.channels_per_mode) * rec.mode_count;
    }
    ASSERT_GT(channel_blocks, 0u);
    for (std::size_t k = 1; k <= channel_blocks; ++k) {
      EXPECT_TRUE(block_checksum_ok(image.block(k))) << "block " << k;
    }
    EXPECT_TRUE(block_checksum_ok(image.block(63)));

    const std::string path = std::string(RVX_GOLDEN_DIR) + "/" + g.image;
    if (update) {
      std::ofstream(path, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(image.bytes.data()), IMAGE_SIZE);
      continue;
    }
    const std::vector<unsigned char> kept = read_file(path);
    ASSERT_EQ(kept.size(), IMAGE_SIZE) << path << " missing; set RVX_UPDATE_GOLDEN=1 to write it";
    for (std::size_t i = 0; i < IMAGE_SIZE; ++i) {
      EXPECT_EQ(image[i], kept[i]) << "byte " << i << " (block " << i / 32 << ")";
      if (image[i] != kept[i]) break;
    }
  }
}

// The kept images checked against values worked out by hand from the sample descriptions
// (tools/mkpersonality/samples.cpp), so that an image rewritten by a wrong builder cannot
// pass. Synthesizer words: r = 13.2 MHz / step; ntot = f / step, n = ntot / 128, a = ntot -
// 128 n (rounded); receive words count f minus the band's IF offset.
TEST(Golden, KeptImagesHoldHandDerivedValues) {
  struct Byte {
    const char* image;
    std::size_t offset;
    std::uint8_t value;
    std::uint8_t mask;
  };
  const Byte bytes[] = {
      // scan-vhf on code 3: band 1 letter 'H'; date 7 March 2024 as " 3", " 7", "24", each
      // pair low digit first: 0x30, 0x70, 0x42; 2 modes of 8 channels.
      {"scan-vhf.img", 3, 'H', 0xFF},
      {"scan-vhf.img", 8, 0x30, 0xFF},
      {"scan-vhf.img", 9, 0x70, 0xFF},
      {"scan-vhf.img", 10, 0x42, 0xFF},
      {"scan-vhf.img", 13, 8, 0xFF},
      {"scan-vhf.img", 14, 2, 0x0F},
      // Channel 1 "FIRE DSP" reversed: byte 0 'P' | 0x80, byte 7 'F' | 0x80.
      {"scan-vhf.img", 32 + 0, 0xD0, 0xFF},
      {"scan-vhf.img", 32 + 7, 0xC6, 0xFF},
      // 100.0 Hz transmit tone: trunc(3579545 / (100 x 8 x 32) - 0.5) = trunc(139.33) = 139;
      // 3579545 / (139.5 x 256) = 100.234 Hz, error 2 in the high nibble over prescale 3.
      {"scan-vhf.img", 32 + 19, 139, 0xFF},
      {"scan-vhf.img", 32 + 20, 0x23, 0xFF},
      // Code 3 sets the Scn flag on every channel, "MUTUAL" (channel 4) without it too.
      {"scan-vhf.img", 4 * 32 + 27, 0x04, 0x04},

      // system-uhf on "03" (code 3): band 6 'U', 4 modes of 12; mode 3 channel 1
      // "CITYHALL" is block 1 + 2 x 12 = 25 and carries the Scn flag of code 3.
      {"system-uhf.img", 3, 'U', 0xFF},
      {"system-uhf.img", 13, 12, 0xFF},
      {"system-uhf.img", 14, 4, 0x0F},
      {"system-uhf.img", 25 * 32 + 27, 0x04, 0x04},
      // 107.2 Hz: trunc(3579545 / (107.2 x 8 x 32) - 0.5) = trunc(129.93) = 129.
      {"system-uhf.img", 32 + 19, 129, 0xFF},

      // system-800 on code 41: band 10 'Z'; 131.8 Hz is above 110 Hz, so
      // trunc(3579545 / (131.8 x 4 x 32) - 0.5) = trunc(211.68) = 211. Code 41 leaves the
      // Scn flag of "TALKARND" (block 3, no Scn) clear.
      {"system-800.img", 3, 'Z', 0xFF},
      {"system-800.img", 32 + 19, 211, 0xFF},
      {"system-800.img", 3 * 32 + 27, 0x00, 0x04},

      // standard-vhf on code 7: Standard layout, band 0 'G', 9 channels, fixed 0xA3 0x92.
      // 110.9 Hz is above 106 Hz: (3579545 / (110.9 x 32) - 40) / 4 + 0.5 = 242.67 -> 242.
      {"standard-vhf.img", 3, 'G', 0xFF},
      {"standard-vhf.img", 13, 9, 0xFF},
      {"standard-vhf.img", 16, 0xA3, 0xFF},
      {"standard-vhf.img", 17, 0x92, 0xFF},
      {"standard-vhf.img", 32 + 19, 242, 0xFF},

      // The same personality on code 5: Scan/System layout carrying type 3 (Standard) in
      // byte 4, one mode, bytes 24 and 27-30 forced to 10, 0, 0, 1, 1. 110.9 Hz is above
      // 110 Hz here: trunc(3579545 / (110.9 x 4 x 32) - 0.5) = trunc(251.67) = 251.
      {"standard-vhf-code5.img", 4, 3, 0xFF},
      {"standard-vhf-code5.img", 14, 0x91, 0xFF},
      {"standard-vhf-code5.img", 24, 10, 0xFF},
      {"standard-vhf-code5.img", 27, 0, 0xFF},
      {"standard-vhf-code5.img", 28, 0, 0xFF},
      {"standard-vhf-code5.img", 29, 1, 0xFF},
      {"standard-vhf-code5.img", 30, 1, 0xFF},
      {"standard-vhf-code5.img", 32 + 19, 251, 0xFF},
  };
  struct Word {
    const char* image;
    std::size_t offset;
    unsigned a, n, r;
    bool flag;
  };
  const Word words[] = {
      // 154.43 MHz, 5 kHz: r = 2640, ntot = 30886 = 241 x 128 + 38.
      {"scan-vhf.img", 32 + 15, 38, 241, 2640, false},
      // Receive 154.43 + 45 (VHF IF offset -45) = 199.43: ntot = 39886 = 311 x 128 + 78.
      {"scan-vhf.img", 32 + 8, 78, 311, 2640, false},
      // Receive 453.25 - 45 = 408.25: ntot = 81650 = 637 x 128 + 114.
      {"system-uhf.img", 32 + 8, 114, 637, 2640, false},
      // Transmit 458.25: ntot = 91650 = 716 x 128 + 2.
      {"system-uhf.img", 32 + 15, 2, 716, 2640, false},
      // 806.0125 MHz, 12.5 kHz: r = 1056, ntot = 64481 = 503 x 128 + 97; not above 825 MHz.
      {"system-800.img", 32 + 15, 97, 503, 1056, false},
      // "TALKARND" transmits on 851.0125 MHz, above 825: talkaround; 68081 = 531 x 128 + 113.
      {"system-800.img", 3 * 32 + 15, 113, 531, 1056, true},
      // Receive 851.0125 - 45.0125 = 806.0: 64480 = 503 x 128 + 96.
      {"system-800.img", 32 + 8, 96, 503, 1056, false},
      // 151.19 MHz: 30238 = 236 x 128 + 30; code 7 below 8 in the Standard layout: talkaround.
      {"standard-vhf.img", 32 + 15, 30, 236, 2640, true},
      // Receive 151.19 + 45 = 196.19: 39238 = 306 x 128 + 70.
      {"standard-vhf.img", 32 + 8, 70, 306, 2640, false},
      // On code 5 the Scan/System layout has no talkaround below 800 MHz.
      {"standard-vhf-code5.img", 32 + 15, 30, 236, 2640, false},
  };
  for (const Byte& b : bytes) {
    const std::vector<unsigned char> kept = read_file(std::string(RVX_GOLDEN_DIR) + "/" + b.image);
    ASSERT_EQ(kept.size(), IMAGE_SIZE) << b.image;
    EXPECT_EQ(kept[b.offset] & b.mask, b.value) << b.image << " byte " << b.offset;
  }
  for (const Word& w : words) {
    const std::vector<unsigned char> kept = read_file(std::string(RVX_GOLDEN_DIR) + "/" + w.image);
    ASSERT_EQ(kept.size(), IMAGE_SIZE) << w.image;
    const SynthWord s = unpack_synth_word(std::span<const std::uint8_t, 4>(&kept[w.offset], 4));
    EXPECT_EQ(s.a, w.a) << w.image << " word at " << w.offset;
    EXPECT_EQ(s.n, w.n) << w.image << " word at " << w.offset;
    EXPECT_EQ(s.r, w.r) << w.image << " word at " << w.offset;
    EXPECT_EQ(s.flag, w.flag) << w.image << " word at " << w.offset;
  }
  // The Standard-on-code-5 image leaves every Scan/System table zero.
  const std::vector<unsigned char> code5 =
      read_file(std::string(RVX_GOLDEN_DIR) + "/standard-vhf-code5.img");
  ASSERT_EQ(code5.size(), IMAGE_SIZE);
  for (std::size_t i = 1568; i < 2016; ++i) ASSERT_EQ(code5[i], 0) << "byte " << i;
}
