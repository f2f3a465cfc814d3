// The memory a factory radio holds after progradio programmed it from a personality: the
// simulator's factory memory of the personality's type and band, the prepared bytes kept,
// the image built over them. For tests, end-to-end runs and benchmarks of maint.
#pragma once

#include <ctime>
#include <string>

#include "common/personality.h"
#include "image/layout.h"
#include "image/builder.h"
#include "sim/radio_core.h"

inline RadioKind radio_kind_of(const PersonalityRecord& r) {
  return r.radio_type == RADIO_SCAN     ? RadioKind::scan
         : r.radio_type == RADIO_SYSTEM ? RadioKind::system
                                        : RadioKind::standard;
}

// `id` is the identification the radio answers; empty takes the simulator's default.
inline RadioMemory programmed_memory(const PersonalityRecord& record, std::string id = {}) {
  FactoryRadio factory;
  factory.band_letter = band_info(record.band)->letter;
  factory.kind = radio_kind_of(record);
  if (id.empty()) id = default_identification(factory.kind);
  RadioImage radio;
  radio.bytes = factory_memory(factory);
  RadioImage image;
  copy_prepared_bytes(radio, image);
  std::tm when{};
  when.tm_year = 126;
  when.tm_mday = 1;
  build_image(record, image, id, when, [](const char*) {});
  return image.bytes;
}
