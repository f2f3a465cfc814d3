#include "radioimage/image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/file_util.h"
#include "common/text.h"

namespace {

std::string error_text(int error) { return std::strerror(error); }

}  // namespace

ImageFileResult load_image_file(const std::string& path, RadioImage& image) {
  ImageFileResult result;
  // A FIFO, a device or a directory is refused without waiting on it.
  FileError opened;
  UniqueFd fd = open_regular(path, FileAccess::read, opened);
  if (!fd) {
    if (opened.is_os(EISDIR)) result.error = "is a directory, not an image file";
    else if (opened.kind == FileError::Kind::not_regular)
      result.error = "is not a regular file (a FIFO or a device); give an image file";
    else result.error = file_error_text(opened);
    return result;
  }
  const FileStatus st = file_status(fd);
  if (!st.exists()) {
    result.error = error_text(st.error);
    return result;
  }
  if (st.size != static_cast<long long>(IMAGE_SIZE)) {
    result.error = text_printf("is %lld bytes; a radio image is exactly %zu bytes", st.size,
                               IMAGE_SIZE);
    return result;
  }
  // The size is checked again on the bytes themselves: the file may change under us.
  unsigned char extra = 0;
  const ReadAllResult r = read_all(fd, image.bytes.data(), IMAGE_SIZE);
  if (r.error != 0) {
    result.error = error_text(r.error);
    return result;
  }
  if (r.bytes != IMAGE_SIZE || read_all(fd, &extra, 1).bytes != 0) {
    result.error = text_printf("changed size while it was read; a radio image is exactly %zu bytes",
                               IMAGE_SIZE);
    return result;
  }
  result.ok = true;
  return result;
}

bool image_file_exists(const std::string& path) {
  return link_status(path).exists();
}

ImageFileResult save_image_file(const std::string& path, const RadioImage& image, bool overwrite) {
  ImageFileResult result;
  if (overwrite) {
    if (const FileStatus st = file_status(path); st.exists() && !st.regular()) {
      result.error = "is not a regular file; not replaced";
      return result;
    }
    const int error = replace_file_atomically(path, image.bytes.data(), IMAGE_SIZE);
    if (error != 0) {
      result.error = error_text(error);
      return result;
    }
    result.ok = true;
    return result;
  }
  // Without overwrite: a complete file under a temporary name, then linked to the name,
  // which fails when the name is taken, whoever took it in the meantime.
  const int error = create_file_atomically(path, image.bytes.data(), IMAGE_SIZE, 0666);
  if (error == EEXIST) {
    result.error = "exists already; give --force to replace it";
    return result;
  }
  if (error != 0) {
    result.error = error_text(error);
    return result;
  }
  result.ok = true;
  return result;
}
