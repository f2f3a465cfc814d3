// show and diff over arbitrary bytes: the first 2048 bytes are one image, the next 2048 the
// other (short input is padded with zeros). The JSON must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "exchange/json.h"
#include "radioimage/show.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RadioImage a, b;
  std::memcpy(a.bytes.data(), data, size < IMAGE_SIZE ? size : IMAGE_SIZE);
  if (size > IMAGE_SIZE) {
    const std::size_t rest = size - IMAGE_SIZE;
    std::memcpy(b.bytes.data(), data + IMAGE_SIZE, rest < IMAGE_SIZE ? rest : IMAGE_SIZE);
  }
  // The layout found in the image, or one forced on it: the input's length picks which, so
  // each run decodes once and every layout still gets every kind of image.
  const std::optional<Layout> layouts[] = {std::nullopt, Layout::standard, Layout::scan_system};
  const DecodedImage report = decode_image(a, layouts[size % 3]);
  const std::string text = report_text(report, "a");
  const std::string json = json_text(report_json(report, "a"));
  if (text.empty() || !parse_json(json).ok) std::abort();
  const ImageDiff d = diff_images(a, "a", b, "b");
  if ((d.differing_bytes == 0) != d.text.empty()) std::abort();
  return 0;
}
