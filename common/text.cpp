/*
 * Formats text of whatever length and fits it for places with narrow limits: one message line, a
 * terminal, a column of fixed width. The two name functions deal with control characters, one by
 * quoting the name, the other by replacing them. The fitting functions count bytes and share one
 * mark for left-out text; wrap_words hands its last permitted line to fit_words, which passes a
 * text that is too long on to shorten.
 */
#include "common/text.h"

#include <cstdarg>
#include <cstdio>

std::string text_printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list again;
  va_copy(again, args);
  // The first call only measures. It uses up args, so the call that writes needs its own copy,
  // again.
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text;
  if (n > 0) {
    // vsnprintf also writes a terminating zero, so the string is one byte longer during the call
    // and then cut back: "ab" needs 3 bytes and ends with size 2. A length of 0 or an error, which
    // is negative, gives an empty string.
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
    // As a signed char, a byte of a UTF-8 letter would be negative and count as below 0x20.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) plain = false;
  }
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
  // Bytes 80 to C1 cannot start a sequence and get 0. Those from F5 up get 3 here and are refused
  // on the next line.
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
    out += b < 0xA0 ? '?' : static_cast<char>(b);  // a raw C1 byte acts on an 8-bit terminal
    ++i;
  }
  return out;
}

namespace {

constexpr std::string_view MORE_MARK = "...";

// `text` shortened to `width` with the mark: cut after the last whole word that leaves room
// for it (and without the punctuation or blank that ended that word).
std::string shorten(std::string_view text, std::size_t width) {
  if (width <= MORE_MARK.size()) return std::string(MORE_MARK.substr(0, width));
  const std::size_t room = width - MORE_MARK.size();
  std::size_t cut = room;
  // One character beyond room is searched too, so that a word ending exactly at room stays whole.
  // With width 18 room is 15, the blank after "partly written:" is at 15, and the loop below takes
  // off the colon: "partly written...".
  const std::size_t space = text.substr(0, room + 1).rfind(' ');
  if (space != std::string_view::npos && space > 0) cut = space;
  while (cut > 0 && std::string_view(" ;,:").find(text[cut - 1]) != std::string_view::npos) --cut;
  if (cut == 0) cut = room;
  return std::string(text.substr(0, cut)) + std::string(MORE_MARK);
}

}  // namespace

std::vector<std::string> wrap_words(std::string_view text, std::size_t width,
                                    std::size_t max_lines) {
  std::vector<std::string> lines;
  // With width 0 nothing would be cut off the text and the loop would not end.
  if (width == 0) return lines;
  while (!text.empty()) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.empty()) break;
    if (max_lines > 0 && lines.size() + 1 == max_lines) {
      lines.push_back(fit_words(text, width));
      break;
    }
    if (text.size() <= width) {
      lines.emplace_back(text);
      break;
    }
    std::size_t cut = text.substr(0, width + 1).rfind(' ');
    if (cut == std::string_view::npos || cut == 0) cut = width;
    std::string_view line = text.substr(0, cut);
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    lines.emplace_back(line);
    text.remove_prefix(cut);
  }
  return lines;
}

std::string fit_words(std::string_view text, std::size_t width) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() <= width) return std::string(text);
  return shorten(text, width);
}

std::string keep_end(std::string_view text, std::size_t width) {
  if (text.size() <= width) return std::string(text);
  if (width <= MORE_MARK.size()) return std::string(MORE_MARK.substr(0, width));
  // The end may begin inside a character; skipping its continuation bytes makes the result shorter
  // than width rather than broken.
  std::size_t start = text.size() - (width - MORE_MARK.size());
  while (start < text.size() && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
  return std::string(MORE_MARK) + std::string(text.substr(start));
}
