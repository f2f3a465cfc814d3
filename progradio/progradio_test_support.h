// What the tests of the programming run share.
#pragma once

#include <ctime>

// The moment the tests' runs take as "now" for the programmed date: 22 December 2026, 10:00.
inline std::tm fixed_time() {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 22;
  t.tm_hour = 10;
  return t;
}
