/*
 * Breaks a time into local calendar fields.
 */
#include "platform/local_time.h"

std::tm to_local_time(std::time_t when) {
  std::tm out{};
  // A failed call leaves -1 in out's fields; return zeros instead.
  if (::localtime_s(&out, &when) != 0) return std::tm{};
  return out;
}
