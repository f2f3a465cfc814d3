// Arbitrary records, identifications, radio bytes and dates through the check and, when it
// passes, the builder; arbitrary blocks through the decoder. Every checksummed block of a
// built image must sum to zero and the regions the layout leaves to the radio must be as read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "maint/channel_decoder.h"
#include "progradio/check.h"
#include "progradio/image_builder.h"

namespace {

// Aborting works in every build, where assert would vanish under NDEBUG, and the crash makes the
// fuzzer keep the input that broke the rule.
void require(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Layout of the input: identification length and text, date, prepared radio bytes, then
  // the record (missing bytes zero) and finally blocks for the decoder.
  std::size_t at = 0;
  auto take = [&](std::size_t n) {
    const std::uint8_t* p = data + at;
    const std::size_t got = at + n <= size ? n : size - at;
    at += got;
    return std::pair{p, got};
  };
  const auto [id_len_p, id_len_n] = take(1);
  const std::size_t id_len = id_len_n ? id_len_p[0] % 8 : 0;
  const auto [id_p, id_n] = take(id_len);
  const std::string identification(reinterpret_cast<const char*>(id_p), id_n);

  std::tm when{};
  const auto [date_p, date_n] = take(3);
  if (date_n == 3) {
    when.tm_mon = date_p[0] % 12;
    when.tm_mday = 1 + date_p[1] % 31;
    when.tm_year = 80 + date_p[2];
  }

  RadioImage image;
  const auto [head_p, head_n] = take(10);
  std::memcpy(image.bytes.data(), head_p, head_n);
  const auto [mode1_p, mode1_n] = take(1);
  if (mode1_n) image[1571] = mode1_p[0];
  const auto [track_p, track_n] = take(31);
  std::memcpy(&image[2016], track_p, track_n);

  // Either a raw record, mostly refused by the check, or radio-wide options followed by
  // channel slots with the counts forced into range, so that short inputs get built too.
  PersonalityRecord record{};
  auto* rec = reinterpret_cast<std::uint8_t*>(&record);
  const auto [mode_p, mode_n] = take(1);
  const bool raw = mode_n == 0 || (mode_p[0] & 1u) == 0;
  if (raw) {
    const auto [rec_p, rec_n] = take(sizeof record);
    std::memcpy(rec, rec_p, rec_n);
  } else {
    constexpr std::size_t OPTIONS = offsetof(PersonalityRecord, dtmf_flags);
    constexpr std::size_t OPTIONS_SIZE = offsetof(PersonalityRecord, radio_text) - OPTIONS;
    const auto [opt_p, opt_n] = take(OPTIONS_SIZE);
    std::memcpy(rec + OPTIONS, opt_p, opt_n);
    record.radio_type = static_cast<std::uint8_t>(record.radio_type % 3);
    record.band = static_cast<std::uint8_t>(record.band % BAND_COUNT);
    record.mode_count = static_cast<std::uint8_t>(1 + record.mode_count % MAX_MODES);
    record.channels_per_mode =
        static_cast<std::uint8_t>(1 + record.channels_per_mode % (48 / record.mode_count));
    const auto [ch_p, ch_n] = take(sizeof record.channels);
    std::memcpy(rec, ch_p, ch_n);
    at -= ch_n;  // the same bytes feed the decoder below
  }

  const RadioImage before = image;
  if (check_personality(record, identification).empty()) {
    build_image(record, image, identification, when, [](const char* text) { require(text != nullptr); });
    const int code = radio_code(identification);
    require(block_checksum_ok(image.block(63)));
    require(std::memcmp(&image[2016], &before[2016], 31) == 0);
    if (programming_layout(record.radio_type, code) == Layout::standard) {
      const std::size_t count = image[HDR_STANDARD_COUNT];
      require(count <= MAX_STANDARD_BLOCKS);
      for (std::size_t k = 0; k <= count; ++k) require(block_checksum_ok(image.block(k)));
      for (std::size_t i = (count + 1) * BLOCK_SIZE; i < 2016; ++i) require(image[i] == before[i]);
    } else if (record.radio_type != RADIO_STANDARD) {  // not adapted from Standard
      const std::size_t blocks = std::size_t{record.mode_count} * record.channels_per_mode;
      require(blocks <= MAX_SCAN_SYSTEM_BLOCKS);
      for (std::size_t k = 1; k <= blocks; ++k) require(block_checksum_ok(image.block(k)));
      for (std::size_t i = (blocks + 1) * BLOCK_SIZE; i < 1568; ++i) require(image[i] == before[i]);
      for (const MapEntry& e : memory_map(Layout::scan_system)) {
        if (e.use != RegionUse::left_alone) continue;
        for (std::size_t i = e.region.offset; i < e.region.end(); ++i) require(image[i] == before[i]);
      }
    }
  }

  // The rest, 32 bytes at a time, as channel blocks of both layouts.
  PersonalityRecord decoded{};
  decoded.band = static_cast<std::uint8_t>(size % 12);
  int channel = 1;
  while (at + BLOCK_SIZE <= size) {
    const ConstBlock block(data + at, BLOCK_SIZE);
    at += BLOCK_SIZE;
    decode_channel_block(block, Layout::standard, decoded, 1, channel);
    decode_channel_block(block, Layout::scan_system, decoded, 1 + channel % 9, channel % 50);
    decode_channel_name(block, decoded.channels[0].name);
    require(decoded.channels[0].name[9] == '\0');
    ++channel;
  }
  return 0;
}
