/*
 * Hands out the installed clock, or the system clock when none is set.
 */
#include "link/clock.h"

#include <atomic>

namespace {
std::atomic<LinkClock*> current{nullptr};
}  // namespace

void link_set_clock(LinkClock* clock) { current.store(clock); }

LinkClock& link_clock() {
  LinkClock* c = current.load();
  return c != nullptr ? *c : system_link_clock();
}
