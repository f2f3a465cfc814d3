// Image files: only a regular file of 2048 bytes loads; a save never leaves a partial file
// and never replaces one unless asked.
#include "radioimage/image_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/fifo.h"
#include "tests/support/temp_dir.h"

namespace {

// Since 13 is odd, the bytes run through all 256 values before repeating: 1, 14, 27, and at index
// 20 the sum 261 wraps to 5. Neighbouring bytes differ, so shifted or swapped data shows up in a
// comparison.
RadioImage sample() {
  RadioImage image;
  for (std::size_t i = 0; i < IMAGE_SIZE; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return image;
}

TEST(ImageFile, LoadsOnlyARegularFileOfTheRightSize) {
  TempDir dir;
  RadioImage image;
  struct Case {
    const char* name;
    std::size_t size;
    const char* error;
  } cases[] = {
      {"empty", 0, "is 0 bytes"},
      {"short", 2047, "is 2047 bytes"},
      {"long", 2049, "is 2049 bytes"},
      {"personality", 10246, "is 10246 bytes"},
  };
  // Sizes one byte either side of 2048 pin the exact limit, and the message must name the size
  // found.
  for (const Case& c : cases) {
    write_bytes(dir.file(c.name), std::vector<unsigned char>(c.size, 1));
    const ImageFileResult r = load_image_file(dir.file(c.name), image);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
  }
  EXPECT_NE(load_image_file(dir.path().string(), image).error.find("is a directory"), std::string::npos);
  EXPECT_FALSE(load_image_file(dir.file("missing"), image).ok);

  const RadioImage s = sample();
  write_bytes(dir.file("good"), {s.bytes.begin(), s.bytes.end()});
  ASSERT_TRUE(load_image_file(dir.file("good"), image).ok);
  EXPECT_EQ(image.bytes, s.bytes);
}

// Nothing ever opens the FIFO for writing, so a plain blocking open for reading would hang this
// test instead of failing it.
TEST(ImageFile, AFifoIsRefusedWithoutBlocking) {
  TempDir dir;
  RadioImage image;
  ASSERT_TRUE(make_fifo(dir.file("fifo")));
  EXPECT_NE(load_image_file(dir.file("fifo"), image).error.find("not a regular file"), std::string::npos);
}

// Three saves to one path: the first creates the file, the second is refused, the third replaces
// it.
TEST(ImageFile, SaveRefusesAnExistingNameUnlessOverwriting) {
  TempDir dir;
  const RadioImage s = sample();
  const std::string path = dir.file("radio.img");
  ASSERT_TRUE(save_image_file(path, s, false).ok);
  EXPECT_EQ(read_bytes(path), std::vector<unsigned char>(s.bytes.begin(), s.bytes.end()));
  // A default image is all zeros, as the last comparison relies on, so the file's contents tell
  // which save wrote them.
  RadioImage other;
  const ImageFileResult again = save_image_file(path, other, false);
  EXPECT_FALSE(again.ok);
  EXPECT_NE(again.error.find("exists already"), std::string::npos);
  // The refused save must leave the first image's bytes untouched, beyond reporting the error.
  EXPECT_EQ(read_bytes(path), std::vector<unsigned char>(s.bytes.begin(), s.bytes.end()));
  ASSERT_TRUE(save_image_file(path, other, true).ok);
  EXPECT_EQ(read_bytes(path), std::vector<unsigned char>(IMAGE_SIZE, 0));
  // No temporary file stays behind.
  int files = 0;
  // Counts every directory entry, so a leftover from any of the three saves would raise the total
  // above the one image.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

}  // namespace
