// Bit helpers for the bytes of the radio image.
#pragma once

#include <cstdint>

// The low eight bits of a count the image stores in one byte.
inline std::uint8_t low8(std::int64_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
