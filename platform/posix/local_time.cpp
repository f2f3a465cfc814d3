/*
 * Breaks a time into local calendar fields, zeroed when localtime_r fails.
 */
#include "platform/local_time.h"

std::tm to_local_time(std::time_t when) {
  std::tm tm{};
  if (::localtime_r(&when, &tm) == nullptr) tm = {};
  return tm;
}
