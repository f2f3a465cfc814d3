// `show` and `diff`: a decoded image as text for people or JSON for scripts, and the
// differences of two images by region and by channel.
#pragma once

#include <cstdio>
#include <string>

#include "image/layout.h"
#include "image/decoded_image.h"
#include "exchange/json.h"

// The report as a JSON value; `file` is the image file's name as given.
JsonValue report_json(const DecodedImage& report, const std::string& file);

// The report as text: header lines, one line per channel block, the tracking table.
std::string report_text(const DecodedImage& report, const std::string& file);

struct ImageDiff {
  std::string text;   // what differs, one line per field or run of bytes
  int differing_bytes = 0;
};

// Differences of image `b` against image `a` (each decoded in its own layout): the
// header's fields, each channel's fields, the tracking points, and for each region of the
// memory map the differing bytes that no decoded field shows.
ImageDiff diff_images(const RadioImage& a, const std::string& name_a, const RadioImage& b,
                      const std::string& name_b);
