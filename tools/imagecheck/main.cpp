// imagecheck PERSONALITY MEMORY [BEFORE]: does a radio's memory hold exactly the image that
// programming builds from this (stamped) personality? The date and identification come
// from the personality's stamp; the bytes the radio keeps come from BEFORE, the memory as
// it was before programming, or from MEMORY itself when BEFORE is not given.

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_util.h"
#include "common/personality.h"
#include "image/layout.h"
#include "image/check.h"
#include "image/builder.h"

namespace {

// Rebuilds an image in memory and compares it byte by byte with a dump. read_memory loads the
// dumps; main takes the stamp from the record, copies the kept bytes into a new image, has
// build_image write over them and stops at the first difference. The exit status is 0 when equal,
// 1 for a difference or a personality that gives no image, and 2 for wrong usage or unreadable
// input.
bool read_memory(const char* path, RadioImage& image) {
  FileError opened;
  const UniqueFd fd = open_file(path, FileAccess::read, opened);
  if (!fd) return false;
  return read_all(fd, image.bytes.data(), IMAGE_SIZE).bytes == IMAGE_SIZE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("imagecheck %s\n", RVX_VERSION);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
    std::puts("usage: imagecheck PERSONALITY MEMORY [BEFORE]\n"
              "Exit 0 when the radio memory MEMORY holds exactly the image built from the\n"
              "stamped PERSONALITY over the bytes the radio keeps (from BEFORE, else MEMORY).");
    return 0;
  }
  if (argc < 3) {
    std::fputs("usage: imagecheck PERSONALITY MEMORY [BEFORE]\n", stderr);
    return 2;
  }
  auto record = std::make_unique<PersonalityRecord>();
  std::memset(record.get(), 0, sizeof *record);
  if (!load_personality(argv[1], *record, OpenFor::read_only).complete()) {
    std::fprintf(stderr, "imagecheck: %s is not a whole personality file\n", argv[1]);
    return 2;
  }
  RadioImage after;
  RadioImage before;
  // Without BEFORE the same file fills both images, so a kept byte that build_image leaves alone
  // is compared with itself and cannot differ.
  if (!read_memory(argv[2], after) || !read_memory(argc > 3 ? argv[3] : argv[2], before)) {
    std::fputs("imagecheck: a radio memory file is not 2048 bytes\n", stderr);
    return 2;
  }
  int month = 0, day = 0, year = 0;
  // An empty date field yields no numbers, so it ends here as never stamped.
  if (std::sscanf(record->programmed_date, "%d-%d-%d", &month, &day, &year) != 3) {
    std::puts("The personality was never stamped: the radio was not programmed from it.");
    return 1;
  }
  std::tm when{};
  // tm counts months from 0 and years from 1900, and the stamp's year already does the latter:
  // "12-31-124" gives month 11, day 31, year 124, which is 2024.
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_year = year;
  const std::string id(field_text(record->software_revision));
  if (!check_personality(*record, id).empty()) {
    std::puts("The personality cannot be programmed, so no image is built from it.");
    return 1;
  }

  RadioImage built;
  // The kept bytes go in first, because build_image works over them.
  copy_prepared_bytes(before, built);
  build_image(*record, built, id, when, [](const char*) {});

  for (std::size_t i = 0; i < IMAGE_SIZE; ++i) {
    if (built[i] != after[i]) {
      std::printf("Radio memory differs from the built image at %04zXh: radio %02Xh, image %02Xh.\n",
                  i, static_cast<unsigned>(after[i]), static_cast<unsigned>(built[i]));
      return 1;
    }
  }
  std::puts("Radio memory equals the built image, all 2048 bytes.");
  return 0;
}
