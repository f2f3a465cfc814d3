// The faults of a crash: SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP and SIGSYS. After
// one the program's state cannot be trusted, yet a few things must still be given back to
// the world before it ends: a radio left in programming mode, the user's terminal. Each
// piece that holds one of them registers a step; the one handler runs the steps in their
// order and then ends the program the way the signal would have ended it (its default
// action, so the core dump is kept).
//
// A step runs inside a signal handler: it may use only what is safe there (write(2),
// clock_gettime, nanosleep, tcsetattr, lock-free atomics, memory prepared beforehand) and
// never malloc, a lock or stdio.
//
// On Windows a crash is an exception nobody handles (the unhandled-exception filter, on the
// thread that faulted) or the runtime's SIGABRT (abort, std::terminate): the faults stand
// for SIGSEGV (a bad address, a stack overflow), SIGBUS, SIGFPE, SIGILL and SIGTRAP, any
// other exception for SIGABRT; there is no SIGSYS. A step keeps to the same rules there
// (WriteFile, Sleep, lock-free atomics), and the crash then goes on to the system, which
// ends the program with the exception's code and keeps its crash report.
#pragma once

#include <cstddef>
#include <span>

std::span<const int> crash_signals();
bool is_crash_signal(int sig);

// When a step runs: the radios first (each wants its pause and "G9" as soon as possible),
// then the terminal, then the lines that say what happened, which a restored terminal
// shows.
enum class CrashStep { end_radio_sessions, restore_terminal, report };

// Adds `step` to what a crash runs (once per function), and installs the handler on the
// first call, with an alternate signal stack for the calling thread so that a stack
// overflow still runs the steps (on Windows the thread's stack guarantee). A crash signal
// the program was started to ignore stays ignored. Safe to call from any thread.
void on_crash(CrashStep when, void (*step)(int sig));

// Gives the calling thread an alternate signal stack when it has none; it is given back
// when the thread ends (on Windows: a stack guarantee of 64 KiB). Every thread that may fault calls it once (a session's port does).
void crash_signal_stack_for_this_thread();

// "SIGSEGV", "SIGABRT" and so on; safe inside a handler.
const char* crash_signal_name(int sig);

// A line built inside a handler: fixed room, no allocation; what does not fit is cut.
class CrashLine {
 public:
  CrashLine& add(const char* text);
  CrashLine& add(const char* text, std::size_t length);
  CrashLine& add(long number);
  // Writes the line and a line end to `fd` (crash_write_all).
  void write_to(int fd);
  const char* text() const { return text_; }
  std::size_t size() const { return size_; }

 private:
  char text_[320] = {};
  std::size_t size_ = 0;
};

// Writes all of `text` to `fd` with write(2) (on Windows WriteFile on the descriptor's
// handle, overlapped where the handle is, a file at its end), retrying an interrupted or
// partial write and waiting for a descriptor that takes no more for now, until the
// monotonic time `deadline_ns` (crash_now_ns). False when the descriptor refuses it or the time is up.
bool crash_write_all(int fd, const char* text, std::size_t length, long long deadline_ns);

// Monotonic nanoseconds (clock_gettime), and a sleep that goes on after a signal, for steps.
long long crash_now_ns();
void crash_sleep_ns(long long ns);
