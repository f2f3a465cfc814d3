/*
 * Recognises a radio image by its leading mark and turns one of exactly the right size into a
 * personality record. The record and notes are touched only after both the size and the decoding
 * have passed, so a refusal leaves them as they were.
 */
#include "persedit/image_import.h"

#include <cstring>

#include "image/layout.h"
#include "image/memory_map.h"
#include "image/personality_decoder.h"


bool looks_like_image(std::string_view bytes) {
  if (bytes.size() < sizeof IMAGE_MARK || std::memcmp(bytes.data(), IMAGE_MARK, sizeof IMAGE_MARK) != 0)
    return false;
  // An image of the wrong size is still one (and refused as one) when it is not text.
  return bytes.size() == IMAGE_SIZE || bytes.find('\0') != std::string_view::npos;
}

Reasons import_image(std::string_view bytes, PersonalityRecord& record, bool has_base,
                     std::vector<std::string>& notes) {
  if (bytes.size() != IMAGE_SIZE)
    return {"an image holds exactly 2048 bytes, this input " + std::to_string(bytes.size())};
  RadioImage image;
  std::memcpy(image.bytes.data(), bytes.data(), IMAGE_SIZE);
  const ImagePersonality decoded = decode_personality(image);
  if (!decoded.ok()) return decoded.refused;
  // The base is read out of `record` before the result replaces it.
  record = with_base(decoded, has_base ? record : PersonalityRecord{});
  for (std::string& n : decode_notes(decoded, has_base)) notes.push_back(std::move(n));
  return {};
}
