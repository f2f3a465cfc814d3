// The signals that ask a program to stop: every signal whose default action ends the
// process and that a program can catch, less SIGINT (Ctrl+C, which the programs take on its
// own) and the faults a crash raises (platform/crash_signals.h). A program in the middle of a
// radio session takes each of them as it takes SIGTERM: noted, the command in progress
// finished, the session ended with "G9".
//
// On Windows the console's control events stand for the signals: Ctrl+C is SIGINT, and
// Ctrl+Break (SIGBREAK), the console's close, the user's log-off and the system's shut-down
// are the stop signals (with SIGTERM, which only the program itself raises there). Their
// handler runs on a thread of its own that the system starts for each event, so a handler
// must be as careful as a signal handler: atomics only.
#pragma once

#include <atomic>
#include <span>
#include <string>

// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF, SIGIO,
// SIGPWR, SIGSTKFLT, SIGXCPU, SIGXFSZ and the real-time signals (on Windows the numbers of
// the console's events but Ctrl+C, and SIGTERM). Safe to call from a signal handler once it
// has been called outside one (the list is built on the first call).
std::span<const int> stop_signals();
bool is_stop_signal(int sig);

// Installs `handler` for every stop signal, without SA_RESTART, so that a wait sees the
// signal; a signal the program was started to ignore (nohup, a background job) stays
// ignored (on Windows, a program started with Ctrl+C ignored never sees one). Null puts the
// default action back.
void catch_stop_signals(void (*handler)(int));

// SIGPIPE ignored, for a program that talks to a radio (progradio, maint, radioimage): a
// reader of its output that went away (progradio --batch | head) makes a write fail with
// EPIPE instead of ending the program in the middle of a radio session. Called before the
// stop signals are caught, so that SIGPIPE stays ignored.
void ignore_broken_pipe();

// Installs `handler` for SIGINT (Ctrl+C) without SA_RESTART, as catch_stop_signals does for
// the others; null puts the default action back.
void catch_interrupt(void (*handler)(int));

// While one lives, Ctrl+C and the usual requests to stop (SIGTERM, SIGHUP, SIGQUIT) wait:
// a stop asked for while a file is written comes once it is whole. The signals that
// waited are delivered when it ends (on Windows every console event waits, for the whole
// process, and is handed to the program's handler by the thread that ends the deferral).
class StopSignalsDeferred {
 public:
  StopSignalsDeferred();
  ~StopSignalsDeferred();
  StopSignalsDeferred(const StopSignalsDeferred&) = delete;
  StopSignalsDeferred& operator=(const StopSignalsDeferred&) = delete;

 private:
  unsigned char before_[128];  // the signal mask before, as the system keeps it
};

// How a message names what stopped a program: "Ctrl+C" for SIGINT, else "SIGTERM",
// "SIGUSR1", "SIGRTMIN+2" and so on; on Windows "Ctrl+Break", "the console's close", "the
// user's log-off" and "the system's shut-down".
std::string stop_signal_name(int sig);

// The process's one request to stop: whether a stop was asked for and the first signal that
// asked. The signal handlers set it, and a handler reaches nothing but what lives for the
// whole process; the programs hand `asked` to their sessions and screens and name `signal`
// when they end.
struct StopRequest {
  std::atomic<bool> asked{false};
  std::atomic<int> signal{0};  // 0 until a signal asks
};
StopRequest& stop_request();

// A handler for Ctrl+C and the stop signals: notes the request (the first signal is kept).
void note_stop_request(int sig);
// The same, then SIGINT raised, so that a screen that waits for a key ends the wait through
// its own Ctrl+C path (the handler of the stop signals of maint and persedit's editor). On
// Windows the Ctrl+C path is the handler given to catch_interrupt, which this calls.
void note_stop_request_and_interrupt(int sig);

// Windows ends the program as soon as the handler of the console's close, a log-off or a
// shut-down returns, and at the latest a few seconds after the event (about 5 s for a
// close) whatever the handler does. The handler therefore notes the request and then waits
// (ten seconds at most) while the program runs its exit path: the command in progress
// finished, the session ended with "G9", the port closed, the program's own exit. A program
// that ends normally needs nothing more (its exit takes the waiting handler with it). A
// program that has served the stop but would not end by itself at once (it shows a result
// for a while) calls this to let the system end it now. Nothing happens elsewhere.
void stop_request_served();
