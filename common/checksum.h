// Checksum of a block of the radio's memory: the 8-bit two's complement of the 8-bit sum of
// its bytes, so that block and checksum together sum to 0 modulo 256. Both the image builder
// and the link's block writes use it.
#pragma once

#include <cstdint>
#include <span>

constexpr std::uint8_t block_checksum(std::span<const std::uint8_t> bytes) {
  unsigned sum = 0;
  for (const std::uint8_t b : bytes) sum += b;
  return static_cast<std::uint8_t>((0x100u - (sum & 0xFFu)) & 0xFFu);
}
