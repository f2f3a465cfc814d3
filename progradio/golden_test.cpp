// The builder's image of each sample personality, for a fixed radio, identification and
// date, compared byte for byte with the image kept under progradio/testdata. After a
// deliberate change, regenerate them with
//   RVX_UPDATE_GOLDEN=1 build/progradio/progradio_image_test --gtest_filter='Golden*'
// and review the difference before committing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/tables.h"
#include "progradio/check.h"
#include "progradio/image_builder.h"

namespace {

struct Golden {
  const char* personality;  // in examples/
  const char* identification;
  const char* image;  // in progradio/testdata/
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
      channel_blocks = image[HDR_STANDARD_COUNT];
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
