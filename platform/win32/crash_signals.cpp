// A crash on Windows: a processor fault the program does not handle reaches the process's
// unhandled-exception filter (SetUnhandledExceptionFilter), abort() and std::terminate the
// runtime's SIGABRT. Both run the same steps as on POSIX, under the signal number the
// fault stands for, and then let the crash go on as it would have: the filter hands the
// exception to the filter before it and then to the system (which ends the process with
// the exception's code, and writes its crash report), SIGABRT is raised again with the
// handler from before (the runtime's default ends the program with status 3).
//
// The filter runs on the thread that faulted, on its own stack: after a stack overflow it
// has the room the thread's stack guarantee keeps (SetThreadStackGuarantee), which every
// thread that may fault asks for (crash_signal_stack_for_this_thread), as the alternate
// signal stack gives it on POSIX.
#include "platform/crash_signals.h"

#include <windows.h>

#include <io.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <iterator>
#include <mutex>

#include "../detail/shared.h"

namespace {

// The runtime numbers SIGTRAP and SIGBUS only for POSIX programs; they are the same.
constexpr int CRASH_SIGTRAP = 5;
constexpr int CRASH_SIGBUS = 10;

constexpr int CRASH_SIGNALS[] = {SIGABRT, SIGSEGV, CRASH_SIGBUS, SIGFPE, SIGILL, CRASH_SIGTRAP};
constexpr const char* CRASH_NAMES[] = {"SIGABRT", "SIGSEGV", "SIGBUS", "SIGFPE", "SIGILL", "SIGTRAP"};
static_assert(std::size(CRASH_SIGNALS) == std::size(CRASH_NAMES));

// The room a thread's stack keeps for the filter after an overflow.
constexpr ULONG STACK_GUARANTEE = 64 * 1024;


LPTOP_LEVEL_EXCEPTION_FILTER g_previous_filter = nullptr;
void (*g_previous_abort)(int) = SIG_DFL;

// The thread that crashed first; 0 while no crash has begun.
std::atomic<DWORD> g_crashing_thread{0};


int signal_of_exception(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED:
    case EXCEPTION_GUARD_PAGE:
      return SIGSEGV;
    case EXCEPTION_IN_PAGE_ERROR:
    case EXCEPTION_DATATYPE_MISALIGNMENT:
      return CRASH_SIGBUS;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW:
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_OVERFLOW:
    case EXCEPTION_FLT_UNDERFLOW:
    case EXCEPTION_FLT_INEXACT_RESULT:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_FLT_DENORMAL_OPERAND:
    case EXCEPTION_FLT_STACK_CHECK:
      return SIGFPE;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
      return SIGILL;
    case EXCEPTION_BREAKPOINT:
    case EXCEPTION_SINGLE_STEP:
      return CRASH_SIGTRAP;
  }
  return SIGABRT;  // any other exception nobody handles ends the program abnormally
}

// Runs the steps once for the whole process; false when they must not run (a step of this
// thread faulted). A second thread that crashes meanwhile waits for the first to end it.
bool run_steps(int sig) {
  const DWORD self = ::GetCurrentThreadId();
  DWORD none = 0;
  if (!g_crashing_thread.compare_exchange_strong(none, self)) {
    if (none == self) return false;
    for (;;) ::Sleep(INFINITE);
  }
  const DWORD saved_error = ::GetLastError();
  const int saved_errno = errno;
  run_crash_steps(sig);
  errno = saved_errno;
  ::SetLastError(saved_error);
  return true;
}

LONG WINAPI on_unhandled_exception(EXCEPTION_POINTERS* info) {
  const DWORD code = info != nullptr && info->ExceptionRecord != nullptr ? info->ExceptionRecord->ExceptionCode : 0;
  (void)run_steps(signal_of_exception(code));
  return g_previous_filter != nullptr ? g_previous_filter(info) : EXCEPTION_CONTINUE_SEARCH;
}

void on_abort(int sig) {
  (void)run_steps(sig);
  std::signal(SIGABRT, g_previous_abort == SIG_IGN || g_previous_abort == SIG_ERR ? SIG_DFL : g_previous_abort);
  std::raise(SIGABRT);
}

}  // namespace

void install_crash_handlers() {
  g_previous_filter = ::SetUnhandledExceptionFilter(on_unhandled_exception);
  g_previous_abort = std::signal(SIGABRT, on_abort);
  // A program started to ignore SIGABRT keeps ignoring it.
  if (g_previous_abort == SIG_IGN) std::signal(SIGABRT, SIG_IGN);
}

CrashSignalTable crash_signal_table() { return {CRASH_SIGNALS, CRASH_NAMES}; }

void crash_signal_stack_for_this_thread() {
  ULONG guarantee = 0;
  if (::SetThreadStackGuarantee(&guarantee) && guarantee >= STACK_GUARANTEE) return;
  guarantee = STACK_GUARANTEE;
  ::SetThreadStackGuarantee(&guarantee);
}

long long crash_now_ns() {
  static const long long frequency = [] {
    LARGE_INTEGER f{};
    ::QueryPerformanceFrequency(&f);
    return f.QuadPart > 0 ? f.QuadPart : 1;
  }();
  LARGE_INTEGER now{};
  ::QueryPerformanceCounter(&now);
  return now.QuadPart / frequency * 1'000'000'000LL + now.QuadPart % frequency * 1'000'000'000LL / frequency;
}

void crash_sleep_ns(long long ns) {
  if (ns <= 0) return;
  ::Sleep(static_cast<DWORD>(std::min<long long>((ns + 999'999) / 1'000'000, 0xFFFFFFFELL)));
}

// The descriptor's handle, written with an OVERLAPPED so that a handle opened for
// overlapped I/O (a serial port) waits no longer than the deadline; a file is written at
// its end (the offset of all ones), a console, a pipe or a device where they are.
bool crash_write_all(int fd, const char* text, std::size_t length, long long deadline_ns) {
  const HANDLE h = fd < 0 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  if (h == INVALID_HANDLE_VALUE) return false;
  const HANDLE done_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (done_event == nullptr) return false;
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < length) {
    OVERLAPPED o{};
    o.Offset = o.OffsetHigh = 0xFFFFFFFFu;
    o.hEvent = done_event;
    ::ResetEvent(done_event);
    DWORD put = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(length - done, 1u << 20));
    if (!::WriteFile(h, text + done, want, &put, &o)) {
      if (::GetLastError() != ERROR_IO_PENDING) {
        ok = false;
        break;
      }
      const long long left = deadline_ns - crash_now_ns();
      const DWORD wait_ms = left <= 0 ? 0 : static_cast<DWORD>(std::max(1LL, left / 1'000'000LL));
      if (::WaitForSingleObject(done_event, wait_ms) != WAIT_OBJECT_0) {
        ::CancelIoEx(h, &o);
        ok = false;
      }
      put = 0;
      if (!::GetOverlappedResult(h, &o, &put, TRUE)) ok = false;
    }
    done += put;
    if (put == 0 && ok) {
      if (crash_now_ns() >= deadline_ns) ok = false;
      else crash_sleep_ns(1'000'000);
    }
  }
  ::CloseHandle(done_event);
  return ok && done == length;
}
