// Image files and the file modes of POSIX: a save into a folder the user may not write.
#include "radioimage/image_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_dir.h"

namespace {

TEST(ImageFile, SaveIntoAReadOnlyDirectoryFailsCleanly) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only directories";
  TempDir dir;
  RadioImage image;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
  const ImageFileResult r = save_image_file(dir.file("radio.img"), image, false);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.error.empty());
}

}  // namespace
