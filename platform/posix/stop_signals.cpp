/*
 * Lists the signals besides SIGINT that end a process by default, and installs handlers for them.
 * SIGINT is set by a call of its own, so catching both takes two calls. Handlers hold for the
 * whole process, while StopSignalsDeferred only blocks a few signals and then restores the earlier
 * mask.
 */
#include "platform/stop_signals.h"

#include <csignal>
#include <cstring>
#include <vector>

namespace {

const std::vector<int>& signal_list() {
  static const std::vector<int> list = [] {
    std::vector<int> l = {SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE,
                          SIGVTALRM, SIGPROF, SIGIO, SIGPWR, SIGSTKFLT, SIGXCPU, SIGXFSZ};
    // SIGRTMIN is a run-time value in glibc, hence the loop.
    for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) l.push_back(s);
    return l;
  }();
  return list;
}

}  // namespace

std::span<const int> stop_signals() { return signal_list(); }

bool is_stop_signal(int sig) {
  for (const int s : signal_list())
    if (s == sig) return true;
  return false;
}

void catch_stop_signals(void (*handler)(int)) {
  for (const int sig : signal_list()) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0) continue;
    // A signal already ignored, as SIGHUP is under nohup or SIGPIPE after ignore_broken_pipe,
    // stays ignored.
    if (old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = handler != nullptr ? handler : SIG_DFL;
    sigemptyset(&sa.sa_mask);
    // Without SA_RESTART, a blocking call that a handler interrupts can fail with EINTR.
    sa.sa_flags = 0;
    ::sigaction(sig, &sa, nullptr);
  }
}

void ignore_broken_pipe() {
  struct sigaction sa {};
  sa.sa_handler = SIG_IGN;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGPIPE, &sa, nullptr);
}

std::string stop_signal_name(int sig) {
  if (sig == SIGINT) return "Ctrl+C";
  // With SIGRTMIN at 34, signal 37 gives SIGRTMIN+3.
  if (sig >= SIGRTMIN && sig <= SIGRTMAX)
    return sig == SIGRTMIN ? "SIGRTMIN" : "SIGRTMIN+" + std::to_string(sig - SIGRTMIN);
  if (const char* abbrev = ::sigabbrev_np(sig)) return std::string("SIG") + abbrev;
  return "signal " + std::to_string(sig);
}

void catch_interrupt(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler != nullptr ? handler : SIG_DFL;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
}

StopSignalsDeferred::StopSignalsDeferred() {
  static_assert(sizeof(sigset_t) <= sizeof before_);
  sigset_t stops;
  sigemptyset(&stops);
  for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, s);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &stops, &before);
  std::memcpy(before_, &before, sizeof before);
}

// A signal held back meanwhile arrives here, unless it was already blocked before the constructor
// ran.
StopSignalsDeferred::~StopSignalsDeferred() {
  sigset_t before;
  std::memcpy(&before, before_, sizeof before);
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

void note_stop_request_and_interrupt(int sig) {
  // Noted first, because an unblocked SIGINT is handled before raise returns.
  note_stop_request(sig);
  std::raise(SIGINT);
}

// A POSIX handler never waits for the program's exit path: the program ends by itself.
void stop_request_served() {}
