// The console's control events as the stop requests: one handler routine (its own thread,
// which the system starts for each event) hands each event to the program's handler as
// the signal number it stands for. Ctrl+C is SIGINT; Ctrl+Break (SIGBREAK), the console's
// close, the user's log-off and the system's shut-down are the stop signals, and so is
// SIGTERM, which only the program itself can raise here.
#include "platform/stop_signals.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include "win32_util.h"

namespace {

constexpr int STOP_SIGNALS[] = {SIGBREAK, SIGNAL_CONSOLE_CLOSE, SIGNAL_LOGOFF, SIGNAL_SHUTDOWN, SIGTERM};

std::atomic<void (*)(int)> g_interrupt_handler{nullptr};
std::atomic<void (*)(int)> g_stop_handler{nullptr};

// The deferral of StopSignalsDeferred, for the whole process: the events come on a thread
// of their own, so a per-thread mask would not hold them.
std::mutex g_mutex;
std::condition_variable g_delivered;
int g_deferred = 0;
unsigned g_pending = 0;  // a bit per console event waiting for the deferral to end

// Set once the program has done what a stop must do before the system ends it.
HANDLE served_event() {
  static const HANDLE event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  return event;
}

bool ends_process(DWORD event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

// Ends the program as the system does when no handler takes an event.
[[noreturn]] void end_as_the_event_would() { ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT)); }

// Calls the program's handler for `sig`; false when there is none (the default action).
bool deliver(int sig) {
  void (*handler)(int) = sig == SIGINT ? g_interrupt_handler.load() : g_stop_handler.load();
  if (handler == nullptr) return false;
  handler(sig);
  return true;
}

// SIGTERM raised inside the program: the runtime puts the default back before each call.
void on_runtime_sigterm(int sig) {
  std::signal(SIGTERM, on_runtime_sigterm);
  if (!deliver(sig)) end_as_the_event_would();
}

BOOL WINAPI on_console_event(DWORD event) { return deliver_console_event(event) ? TRUE : FALSE; }

void install_once() {
  static const bool installed = [] {
    served_event();
    return ::SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
  }();
  (void)installed;
}

}  // namespace

int signal_of_console_event(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT: return SIGINT;
    case CTRL_BREAK_EVENT: return SIGBREAK;
    case CTRL_CLOSE_EVENT: return SIGNAL_CONSOLE_CLOSE;
    case CTRL_LOGOFF_EVENT: return SIGNAL_LOGOFF;
    case CTRL_SHUTDOWN_EVENT: return SIGNAL_SHUTDOWN;
  }
  return 0;
}

bool deliver_console_event(unsigned long event) {
  const int sig = signal_of_console_event(event);
  if (sig == 0) return false;
  std::unique_lock lock(g_mutex);
  if (g_deferred > 0) {
    const unsigned bit = 1u << event;
    g_pending |= bit;
    if (!ends_process(event)) return true;  // it comes when the deferral ends
    // The system ends the program when this returns: the file is finished first, and the
    // deferral's end hands the event to the program.
    g_delivered.wait_for(lock, std::chrono::milliseconds(STOP_EXIT_WAIT_MS),
                         [bit] { return (g_pending & bit) == 0; });
    lock.unlock();
  } else {
    lock.unlock();
    if (!deliver(sig)) return false;
  }
  // The program ends by itself once its exit path is done (the process then goes, this
  // thread with it); the wait only keeps the system from ending it earlier.
  if (ends_process(event)) ::WaitForSingleObject(served_event(), STOP_EXIT_WAIT_MS);
  return true;
}

void stop_request_served() { ::SetEvent(served_event()); }

std::span<const int> stop_signals() { return STOP_SIGNALS; }

bool is_stop_signal(int sig) {
  for (const int s : STOP_SIGNALS)
    if (s == sig) return true;
  return false;
}

void catch_stop_signals(void (*handler)(int)) {
  g_stop_handler = handler;
  std::signal(SIGTERM, handler != nullptr ? on_runtime_sigterm : SIG_DFL);
  install_once();
}

void catch_interrupt(void (*handler)(int)) {
  g_interrupt_handler = handler;
  install_once();
}

// Nothing to do: a write to a pipe whose reader went away fails with EPIPE here anyway.
void ignore_broken_pipe() {}

std::string stop_signal_name(int sig) {
  switch (sig) {
    case SIGINT: return "Ctrl+C";
    case SIGBREAK: return "Ctrl+Break";
    case SIGNAL_CONSOLE_CLOSE: return "the console's close";
    case SIGNAL_LOGOFF: return "the user's log-off";
    case SIGNAL_SHUTDOWN: return "the system's shut-down";
    case SIGTERM: return "SIGTERM";
  }
  return "signal " + std::to_string(sig);
}

StopSignalsDeferred::StopSignalsDeferred() : before_{} {
  const std::lock_guard lock(g_mutex);
  ++g_deferred;
}

StopSignalsDeferred::~StopSignalsDeferred() {
  unsigned pending = 0;
  {
    const std::lock_guard lock(g_mutex);
    if (--g_deferred == 0) {
      pending = g_pending;
      g_pending = 0;
    }
  }
  // In the order of the events' numbers, Ctrl+C first, as a POSIX system hands the lower
  // signals first; one without a handler ends the program, as it would have at once.
  for (unsigned long event = 0; event < 32; ++event) {
    if ((pending & (1u << event)) == 0) continue;
    if (!deliver(signal_of_console_event(event))) end_as_the_event_would();
  }
  if (pending != 0) g_delivered.notify_all();
}

void note_stop_request_and_interrupt(int sig) {
  note_stop_request(sig);
  // The program's Ctrl+C path, as a raised SIGINT reaches it on POSIX.
  if (void (*handler)(int) = g_interrupt_handler.load()) handler(SIGINT);
}

void remove_temporary_and_end(int) {
  remove_temporary_now();
  end_as_the_event_would();
}
