// The process's one request to stop, the same on every system.
#include "platform/stop_signals.h"

namespace {
StopRequest g_stop_request;  // reached by the signal handlers
}  // namespace

StopRequest& stop_request() { return g_stop_request; }

void note_stop_request(int sig) {
  int none = 0;
  g_stop_request.signal.compare_exchange_strong(none, sig);
  g_stop_request.asked.store(true);
}
