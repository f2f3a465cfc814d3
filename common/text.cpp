/*
 * Formats text and makes file names fit to show: one function quotes a name so that it can be
 * pasted back, the other replaces control characters and cannot be reversed.
 */
#include "common/text.h"

#include <cstdarg>
#include <cstdio>

std::string text_printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  // The measuring pass uses up args, so the writing pass needs its own copy.
  std::va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    // One more for the null that vsnprintf writes, cut off again below.
    text.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(text.data(), text.size(), format, again);
    text.resize(static_cast<std::size_t>(n));
  }
  va_end(again);
  return text;
}

std::string name_for_line(std::string_view name) {
  bool plain = true;
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) plain = false;
  }
  // Quotes and backslashes alone do not cause quoting; they are escaped only once a control
  // character has.
  if (plain) return std::string(name);
  std::string out = "$'";
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      default:
        if (c < 0x20 || c == 0x7F) out += text_printf("\\x%02X", static_cast<unsigned>(c));
        else out += ch;
    }
  }
  out += '\'';
  return out;
}

namespace {

// Length of the UTF-8 sequence that starts at `s[i]`, 0 when none valid starts there.
std::size_t utf8_length(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // Bytes from 0xF5 up get 3 here and are refused on the next line; 0x80 to 0xC1 get 0, as none of
  // them starts a valid sequence.
  const std::size_t n = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 && b < 0xE0 ? 2 : 0;
  if (n == 0 || b >= 0xF5 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

}  // namespace

std::string visible_file_name(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    const auto b = static_cast<unsigned char>(name[i]);
    if (b < 0x80) {
      out += b < 0x20 || b == 0x7F ? '?' : static_cast<char>(b);
      ++i;
      continue;
    }
    if (const std::size_t n = utf8_length(name, i); n != 0) {
      // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
      const bool c1 = n == 2 && b == 0xC2 && static_cast<unsigned char>(name[i + 1]) < 0xA0;
      if (c1) out += '?';
      else out.append(name.substr(i, n));
      i += n;
      continue;
    }
    // Reached when no valid sequence starts here: 0x9B becomes '?', while a Latin-1 0xE9 stays.
    out += b < 0xA0 ? '?' : static_cast<char>(b);  // a raw C1 byte acts on an 8-bit terminal
    ++i;
  }
  return out;
}
