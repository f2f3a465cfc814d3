/*
 * Answers the crash handler's requests with direct system calls and the helpers of
 * platform/crash_signals.h.
 */
#include "link/backend/crash_hooks.h"

#include <errno.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include "platform/crash_signals.h"

long crash_thread_id() { return static_cast<long>(::syscall(SYS_gettid)); }

void crash_wait_for_the_end() {
  // pause() returns once a signal has been handled, so only the loop keeps the thread here.
  for (;;) ::pause();
}

void crash_drain(int handle, long long deadline_ns) {
  int queued = 0;
  // A failing ioctl ends the wait at once, just as an empty queue does.
  while (::ioctl(handle, TIOCOUTQ, &queued) == 0 && queued > 0 && crash_now_ns() < deadline_ns)
    crash_sleep_ns(1'000'000);
}

bool crash_send(int handle, const char* text, std::size_t length, long long deadline_ns) {
  return crash_write_all(handle, text, length, deadline_ns);
}

const char* crash_program_name() { return program_invocation_short_name; }

int crash_error_output() { return STDERR_FILENO; }
