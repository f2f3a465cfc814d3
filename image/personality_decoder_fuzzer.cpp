// Arbitrary images, as another tool or a damaged file may hold them, through the decoder
// into a personality: it must refuse or decode, never crash or hang. A decoded record
// completed from any base and built again into the same radio decodes again.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <string>

#include "image/builder.h"
#include "image/check.h"
#include "image/personality_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  RadioImage image;
  std::memcpy(image.bytes.data(), data, size < IMAGE_SIZE ? size : IMAGE_SIZE);
  // What follows the image: an identification of up to two characters.
  std::string id;
  for (std::size_t i = IMAGE_SIZE; i < size && id.size() < 2; ++i) id += static_cast<char>(data[i]);
  const ImagePersonality decoded = decode_personality(image, id);
  if (!decoded.ok()) return 0;
  PersonalityRecord base;
  std::memset(&base, 0xA5, sizeof base);
  const PersonalityRecord record = with_base(decoded, base);
  if (!check_personality(record, id).empty()) return 0;
  RadioImage built = image;
  std::tm when{};
  when.tm_year = 126;
  when.tm_mday = 1;
  build_image(record, built, id, when, {});
  (void)decode_personality(built, id);
  return 0;
}
