// The PC character set (code page 437) as Unicode, for showing cells on a terminal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The glyph the PC shows for a character (00h shows as a blank).
char32_t cp437_to_unicode(std::uint8_t ch);
// The PC character of a typed Unicode character 20h and up, or -1 when it has none.
int unicode_to_cp437(char32_t u);
// A text of PC characters as UTF-8.
std::string cp437_to_utf8(std::string_view text);
