// Size of the radio's non-volatile memory as the link moves it and the image lays it out:
// 2048 bytes, 64 blocks of 32.
#pragma once

#include <cstddef>

inline constexpr std::size_t RADIO_MEMORY_SIZE = 2048;
inline constexpr std::size_t RADIO_BLOCK_SIZE = 32;
inline constexpr std::size_t RADIO_BLOCK_COUNT = RADIO_MEMORY_SIZE / RADIO_BLOCK_SIZE;
