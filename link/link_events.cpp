/*
 * Prints link messages on standard error, flushing after each; the wait mode is ignored, so
 * nothing pauses here.
 */
#include "link/link_events.h"

#include <cstdio>

void StderrLinkEvents::message(const char* text, int, const char* second) {
  if (second != nullptr && second[0] != '\0') std::fprintf(stderr, "%s %s\n", text, second);
  else std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

LinkEvents& stderr_link_events() {
  static StderrLinkEvents standard_error;
  return standard_error;
}
