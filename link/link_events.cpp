#include "link/link_events.h"

#include <cstdio>

namespace {
// Process-wide like the terminal: the events of the session in progress, else stderr.
LinkEvents* g_events = nullptr;
}  // namespace

void StderrLinkEvents::message(const char* text, int, const char* second) {
  if (second != nullptr && second[0] != '\0') std::fprintf(stderr, "%s %s\n", text, second);
  else std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
}

void link_set_events(LinkEvents* events) { g_events = events; }

LinkEvents& link_events() {
  static StderrLinkEvents standard_error;
  return g_events != nullptr ? *g_events : standard_error;
}

LinkEventsScope::LinkEventsScope(LinkEvents* events) : before_(g_events) {
  if (events != nullptr) g_events = events;
}
LinkEventsScope::~LinkEventsScope() { g_events = before_; }

void link_message(const char* text, int wait, const char* second) {
  link_events().message(text, wait, second);
}
