// printf-style formatting into a std::string of whatever length the text needs. The format
// is checked against its arguments at compile time, so it must be a literal of the program.
#pragma once

#include <string>

std::string text_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Upper case of an ASCII letter; any other character as it is, whatever the locale.
constexpr char ascii_upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}
