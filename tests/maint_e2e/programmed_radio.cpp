// programmed_radio SAMPLE OUT: writes the 2048-byte memory of a factory radio of the
// sample's type and band after progradio programmed it from SAMPLE, for radiosim --memory.
#include <cstdio>
#include <fstream>

#include "tests/support/programmed_radio.h"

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
  const RadioMemory memory = programmed_memory(record);
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(memory.data()), static_cast<std::streamsize>(memory.size()));
  return out ? 0 : 1;
}
