// programmed_radio SAMPLE OUT: writes the 2048-byte memory of a factory radio of the
// sample's type and band after progradio programmed it from SAMPLE, for radiosim --memory.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "common/personality.h"
#include "image/layout.h"
#include "progradio/image_builder.h"
#include "sim/radio_core.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: programmed_radio SAMPLE OUT\n", stderr);
    return 2;
  }
  PersonalityRecord record{};
  std::ifstream in(argv[1], std::ios::binary);
  in.read(reinterpret_cast<char*>(&record), sizeof record);
  if (in.gcount() != static_cast<std::streamsize>(sizeof record) || band_info(record.band) == nullptr) {
    std::fprintf(stderr, "programmed_radio: %s is not a personality file\n", argv[1]);
    return 1;
  }
  FactoryRadio factory;
  factory.band_letter = band_info(record.band)->letter;
  factory.kind = record.radio_type == RADIO_SCAN     ? RadioKind::scan
                 : record.radio_type == RADIO_SYSTEM ? RadioKind::system
                                                     : RadioKind::standard;
  RadioImage radio;
  radio.bytes = factory_memory(factory);
  RadioImage image;
  copy_prepared_bytes(radio, image);
  std::tm when{};
  when.tm_year = 126;
  when.tm_mday = 1;
  build_image(record, image, default_identification(factory.kind), when, [](const char*) {});
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.bytes.data()), static_cast<std::streamsize>(image.bytes.size()));
  return out ? 0 : 1;
}
