// The one-byte wake call the PC sends and the ready answer of a radio that enters
// programming mode, and how a user writes one of them (an option, the environment, rvx.conf).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The radio's firmware fixes both bytes; these are the values of the radios the suite was
// made for, and a shop whose radios answer others sets them.
inline constexpr std::uint8_t RADIO_WAKE_CHAR = 0x05;
inline constexpr std::uint8_t RADIO_READY_CHAR = 0x06;

// Environment variables that override the two bytes, as hexadecimal ("05", "0x05", "5").
inline constexpr const char* RADIO_WAKE_ENV = "RVX_WAKE";
inline constexpr const char* RADIO_READY_ENV = "RVX_READY";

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

// A wake or ready byte as a user wrote it; nullopt, with the reason in `why`, for text that
// is not a byte or a byte that cannot serve.
inline std::optional<std::uint8_t> wire_byte_from_text(std::string_view text, std::string& why) {
  const auto value = parse_wire_byte(text);
  if (!value) {
    why = "not a hexadecimal byte: " + std::string(text) + " (for example 05, 0x05 or 05h)";
    return std::nullopt;
  }
  if (!wire_byte_usable(*value)) {
    why = std::string(text) + " is a character of the commands (a hex digit, G or a line end)";
    return std::nullopt;
  }
  return value;
}
