// What travels between the PC and the radio, shared by the link and the radio simulator:
// the one-byte wake call and ready answer, the memory size, and the link's fixed times.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/radio_memory.h"

// The PC sends the wake character; a radio that enters programming mode answers with the
// ready character. Neither is a hexadecimal digit, a line end or a letter of a command.
inline constexpr std::uint8_t RADIO_WAKE_CHAR = 0x05;
inline constexpr std::uint8_t RADIO_READY_CHAR = 0x06;


// Times in hundredths of a second.
inline constexpr int RADIO_CHAR_TIMEOUT = 200;  // wait for each character of an answer
inline constexpr int RADIO_BLOCK_PAUSE = 20;    // pause after each written block
inline constexpr int RADIO_END_PAUSE = 30;      // pause before the end command

// Line: 1200 bit/s as a divisor of 115200, 8 data bits, 1 stop bit, no parity.
inline constexpr int RADIO_LINE_DIVISOR = 96;
inline constexpr int RADIO_BIT_RATE = 115200 / RADIO_LINE_DIVISOR;
inline constexpr int RADIO_BITS_PER_CHAR = 10;  // start bit, 8 data bits, stop bit

// Length of a "G1" command text for `count` bytes: "G1", count, address, 2 digits a byte.
constexpr std::size_t radio_write_text_length(std::size_t count) { return 2 * count + 8; }
