// What travels between the PC and the radio, shared by the link and the radio simulator:
// the one-byte wake call and ready answer, the memory size, and the link's fixed times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "common/radio_memory.h"
#include "common/wire_byte.h"

struct WireBytes {
  std::uint8_t wake = RADIO_WAKE_CHAR;
  std::uint8_t ready = RADIO_READY_CHAR;
  bool operator==(const WireBytes&) const = default;
};

// The wake and ready bytes in force: an option given on the command line (null or empty
// when not given) wins over RVX_WAKE / RVX_READY, which win over the defaults. False, with
// a message naming the bad value, when one is not a usable byte.
inline bool wire_bytes_setting(const char* wake_option, const char* ready_option,
                               WireBytes& out, std::string& error) {
  WireBytes bytes;
  struct Source {
    const char* option;
    const char* option_name;
    const char* env;
    std::uint8_t& target;
  } sources[] = {{wake_option, "--wake", RADIO_WAKE_ENV, bytes.wake},
                 {ready_option, "--ready", RADIO_READY_ENV, bytes.ready}};
  for (Source& s : sources) {
    const char* from = s.option_name;
    const char* text = s.option;
    if (text == nullptr || text[0] == '\0') {
      from = s.env;
      text = std::getenv(s.env);
    }
    if (text == nullptr || text[0] == '\0') continue;
    std::string why;
    const auto value = wire_byte_from_text(text, why);
    if (!value) {
      error = std::string(from) + ": " + why;
      return false;
    }
    s.target = *value;
  }
  out = bytes;
  return true;
}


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

// The answer to "G3": two digits a byte, a line end (CR LF) after every 32 bytes, the last
// one closing the answer.
inline constexpr std::size_t RADIO_READ_LINE_BYTES = 32;
constexpr std::size_t radio_read_text_length(std::size_t count) {
  return 2 * count + 2 * (count / RADIO_READ_LINE_BYTES);
}
