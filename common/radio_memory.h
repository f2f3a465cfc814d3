// Size of the radio's non-volatile memory as the link moves it and the image lays it out:
// 2048 bytes, 64 blocks of 32. And the reads that prepare a programming session, which the
// link performs and the image's memory map names (image/memory_map.h), so that both take
// them from here.
#pragma once

#include <array>
#include <cstddef>

inline constexpr std::size_t RADIO_MEMORY_SIZE = 2048;
inline constexpr std::size_t RADIO_BLOCK_SIZE = 32;
inline constexpr std::size_t RADIO_BLOCK_COUNT = RADIO_MEMORY_SIZE / RADIO_BLOCK_SIZE;

// A run of radio memory: its first address and its length in bytes.
struct MemoryRange {
  std::size_t address;
  std::size_t count;
  constexpr std::size_t end() const { return address + count; }
};

// What a programming session reads before it builds, in this order: header bytes 0 to 9,
// the tracking block without its checksum, and the mode-1 flags byte. The image carries
// these bytes over from the radio.
inline constexpr std::array<MemoryRange, 3> PREPARED_READS = {{
    {0x0000, 10},
    {0x07E0, 31},
    {0x0623, 1},
}};
