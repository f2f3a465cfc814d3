#include "image/memory_map.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "image/layout.h"

namespace {

// The bytes one field takes in a zeroed region when it holds its largest value.
std::array<std::uint8_t, 32> filled(const MapField& f) {
  std::array<std::uint8_t, 32> bytes{};
  f.put(bytes, ~0ull);
  return bytes;
}

}  // namespace

TEST(MemoryMap, EachLayoutCoversTheImageRegionAfterRegion) {
  for (const Layout layout : {Layout::standard, Layout::scan_system}) {
    std::size_t next = 0;
    for (const MapEntry& e : memory_map(layout)) {
      EXPECT_EQ(e.region.offset, next) << e.name;
      if (e.checksummed) {
        EXPECT_EQ(e.region.offset % BLOCK_SIZE, 0u) << e.name;
        EXPECT_EQ(e.region.size % BLOCK_SIZE, 0u) << e.name;
      }
      EXPECT_EQ(e.region.size % e.entry_size, 0u) << e.name;
      next = e.region.end();
    }
    EXPECT_EQ(next, IMAGE_SIZE);
  }
  EXPECT_EQ(MAX_SCAN_SYSTEM_BLOCKS, 48u);
  EXPECT_EQ(MAX_STANDARD_BLOCKS, 62u);
  EXPECT_EQ(MODE_FLAGS_BYTE_MODE1, 1571u);
}

// Every field lies inside one entry of its region, has a name of its own there, and a field
// radioimage reports is a number with a key of its own.
TEST(MemoryMap, FieldsLieInsideTheirEntriesAndAreNamedOnce) {
  for (const Layout layout : {Layout::standard, Layout::scan_system}) {
    for (const MapEntry& e : memory_map(layout)) {
      std::set<std::string> names, keys;
      for (const MapField& f : e.fields) {
        EXPECT_LE(f.offset + f.size(), e.entry_size) << e.name << " " << f.name;
        EXPECT_TRUE(names.insert(std::string(f.name)).second) << e.name << " " << f.name;
        if (f.report.empty()) continue;
        EXPECT_TRUE(f.is_value()) << f.name;
        EXPECT_TRUE(keys.insert(std::string(f.report)).second) << f.report;
      }
    }
  }
}

// The map against the radio's documented layout: which byte each field takes and which of
// its bits. A field moved by mistake changes a row here.
TEST(MemoryMap, FieldsTakeTheirBytesAndBits) {
  const struct {
    const MapField& field;
    std::size_t byte;
    std::uint8_t mask;
  } cases[] = {
      {hdr::band_letter, 3, 0xFF},          {hdr::radio_type, 4, 0xFF},
      {std_hdr::channel_count, 13, 0xFF},   {std_hdr::power_up_volume, 14, 0x1F},
      {std_hdr::programmed_power_up, 18, 0x01}, {std_hdr::checksum, 31, 0xFF},
      {ss_hdr::power_up_channel, 11, 0xFF}, {ss_hdr::power_up_mode, 12, 0x0F},
      {ss_hdr::channels_per_mode, 13, 0xFF}, {ss_hdr::mode_count, 14, 0x0F},
      {ss_hdr::p47_or_tones, 14, 0x80},     {ss_hdr::minimum_volume, 16, 0x1F},
      {ss_hdr::several_modes, 19, 0x04},    {ss_hdr::home_mode, 30, 0xFF},
      {ch::talkaround, 15, 0x01},           {ch::squelch_open, 22, 0xFF},
      {ch::power, 24, 0xFF},                {ch::modulation, 25, 0x1F},
      {ch::p47_decode, 25, 0x20},           {ch::modulation_mark_standard, 25, 0x20},
      {ch::high_power_mark, 25, 0x40},      {ch::modulation_mark_scan_system, 25, 0x80},
      {ch::tone_level, 26, 0xFF},           {ch::scn, 27, 0x04},
      {ch::ste, 27, 0x80},                  {ch::hi, 28, 0x08},
      {ch::os_off, 28, 0x10},               {ch::qx_star, 28, 0x40},
      {ch::high_power_flag, 29, 0x80},      {ch::tx_tone_error, 30, 0x0F},
      {ch::rx_tone_error, 30, 0xF0},        {ch::high_power_level, 30, 0xFF},
      {mode_entry::scan_radio, 3, 0x01},    {mode_entry::dtmf_off, 3, 0x10},
      {p47_entry::second_high, 4, 0x0F},    {star::emergency_delay, 16, 0xFF},
  };
  for (const auto& c : cases) {
    const auto bytes = filled(c.field);
    for (std::size_t i = 0; i < bytes.size(); ++i)
      EXPECT_EQ(bytes[i], i == c.byte ? c.mask : 0) << c.field.name << " byte " << i;
  }
  // Wider fields run over their bytes least significant first, and keep their neighbours.
  std::array<std::uint8_t, 32> block{};
  block[14] = 0xFF;
  block[19] = 0xFF;
  ch::tx_synth.put(block, 0x04030201);
  EXPECT_EQ(block[15], 0x01);
  EXPECT_EQ(block[18], 0x04);
  EXPECT_EQ(block[14], 0xFF);
  EXPECT_EQ(block[19], 0xFF);
  EXPECT_EQ(ch::tx_synth.get(block), 0x04030201u);
  EXPECT_TRUE(ch::talkaround.on(block));
  ss_hdr::mode_count.put(block, 0x93);
  EXPECT_EQ(block[14], 0xF3);
}

TEST(MemoryMap, TrackingQuantitiesTakeDistinctBytes) {
  std::set<std::size_t> used;
  for (const TrackingQuantity& q : TRACKING_QUANTITIES) {
    for (const std::size_t p : q.points) EXPECT_TRUE(used.insert(p).second) << q.name << " " << p;
    if (q.between) {
      EXPECT_TRUE(used.insert(q.points[0] + 1).second) << q.name;
      EXPECT_TRUE(used.insert(q.points[1] + 1).second) << q.name;
    }
  }
  // Every byte but the checksum belongs to a quantity.
  EXPECT_EQ(used.size(), BLOCK_SIZE - 1);
  EXPECT_EQ(*used.rbegin(), CHECKSUM_BYTE - 1);
  EXPECT_EQ(tracking_bytes(false), 18u);
  EXPECT_EQ(tracking_bytes(true), 31u);
}
