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

// The PC sends the wake character; a radio that enters programming mode answers with the
// ready character. The radio's firmware fixes both; these are the values of the radios the
// suite was made for, and a shop whose radios answer others sets them (below).
inline constexpr std::uint8_t RADIO_WAKE_CHAR = 0x05;
inline constexpr std::uint8_t RADIO_READY_CHAR = 0x06;

// Environment variables that override the two bytes, as hexadecimal ("05", "0x05", "5").
inline constexpr const char* RADIO_WAKE_ENV = "RVX_WAKE";
inline constexpr const char* RADIO_READY_ENV = "RVX_READY";

struct WireBytes {
  std::uint8_t wake = RADIO_WAKE_CHAR;
  std::uint8_t ready = RADIO_READY_CHAR;
  bool operator==(const WireBytes&) const = default;
};

// A byte that can serve as wake or ready character: not a character of a command or of
// an answer (the hexadecimal digits, "G", line ends), so neither side mistakes it.
constexpr bool wire_byte_usable(std::uint8_t b) {
  const bool hex = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F');
  return !hex && b != 'G' && b != '\r' && b != '\n';
}

// One byte written in hexadecimal: one or two digits, optionally after "0x" or "0X", or
// followed by "h". nullopt for anything else.
inline std::optional<std::uint8_t> parse_wire_byte(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
  else if (!text.empty() && (text.back() == 'h' || text.back() == 'H')) text.remove_suffix(1);
  if (text.empty() || text.size() > 2) return std::nullopt;
  unsigned value = 0;
  for (const char c : text) {
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return std::nullopt;
    value = value * 16 + d;
  }
  return static_cast<std::uint8_t>(value);
}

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
    const auto value = parse_wire_byte(text);
    if (!value) {
      error = std::string(from) + ": not a hexadecimal byte: " + text;
      return false;
    }
    if (!wire_byte_usable(*value)) {
      error = std::string(from) + ": " + text +
              " is a character of the commands (a hex digit, G or a line end)";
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
