// What the tests of the programming run share.
#pragma once

#include <cstdio>
#include <ctime>
#include <string>

// The moment the tests' runs take as "now" for the programmed date: 22 December 2026, 10:00.
inline std::tm fixed_time() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 22;
  t.tm_hour = 10;
  return t;
}

// Everything written so far to a temporary file that stands for standard output or error.
inline std::string file_text(std::FILE* f) {
  std::string text;
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}
