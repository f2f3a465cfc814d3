// Image files: a radio's whole memory, exactly 2048 bytes and nothing else, the same format
// that maint's calibration backup and progradio's backup write. Reading refuses anything
// that is not a regular file of that size; saving never leaves a half-written file.
#pragma once

#include <string>

#include "image/layout.h"

struct ImageFileResult {
  bool ok = false;
  std::string error;  // why not, for a message "FILE: error"
};

// Reads an image file. A FIFO, a device or a directory is refused without blocking; so is
// a file of any size but 2048 bytes (the message gives its size).
ImageFileResult load_image_file(const std::string& path, RadioImage& image);

// The file exists already (or is a dangling symbolic link), so a save without overwrite
// would be refused.
bool image_file_exists(const std::string& path);

// Writes the image to `path`: the bytes go to a temporary file beside it, are flushed and
// then take the name. Without `overwrite` an existing file is refused, also one that
// appeared while the radio was read; with it the old file is replaced atomically.
ImageFileResult save_image_file(const std::string& path, const RadioImage& image, bool overwrite);
