#include "platform/crash_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "../detail/shared.h"

namespace {

constexpr int CRASH_SIGNALS[] = {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};
constexpr const char* CRASH_NAMES[] = {"SIGABRT", "SIGSEGV", "SIGBUS", "SIGFPE",
                                       "SIGILL",  "SIGTRAP", "SIGSYS"};
static_assert(std::size(CRASH_SIGNALS) == std::size(CRASH_NAMES));


// What each crash signal did before the handler was installed, put back before the
// signal is raised again (a sanitizer's own handler then reports the fault).
struct sigaction g_previous[NSIG];

// The thread that runs the steps; 0 while no crash has begun.
std::atomic<long> g_crashing_thread{0};

long this_thread_id() { return static_cast<long>(::syscall(SYS_gettid)); }

// Ends the program as `sig` would have: the disposition from before, else the default, and
// the signal again. A fault of the processor (a bad address, a division by zero) comes back
// by itself when the handler returns to the instruction; any other is raised, and arrives
// as soon as the handler returns.
void end_by(int sig, const siginfo_t* info) {
  struct sigaction previous = g_previous[sig];
  if (previous.sa_handler == SIG_IGN) {
    previous = {};
    previous.sa_handler = SIG_DFL;
    sigemptyset(&previous.sa_mask);
  }
  ::sigaction(sig, &previous, nullptr);
  const bool refaults = info != nullptr && info->si_code > 0 &&
                        (sig == SIGSEGV || sig == SIGBUS || sig == SIGFPE || sig == SIGILL);
  if (!refaults) ::raise(sig);
}

void on_crash_signal(int sig, siginfo_t* info, void*) {
  const long self = this_thread_id();
  long none = 0;
  if (!g_crashing_thread.compare_exchange_strong(none, self)) {
    // A step faulted: end at once. Another thread's crash ends the program meanwhile.
    if (none == self) {
      end_by(sig, info);
      return;
    }
    for (;;) ::pause();
  }
  const int saved_errno = errno;
  run_crash_steps(sig);
  errno = saved_errno;
  end_by(sig, info);
}

}  // namespace

void install_crash_handlers() {
  for (const int sig : CRASH_SIGNALS) {
    if (::sigaction(sig, nullptr, &g_previous[sig]) != 0) continue;
    if (g_previous[sig].sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_sigaction = on_crash_signal;
    sigfillset(&sa.sa_mask);  // nothing else runs in the middle of the steps
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigaction(sig, &sa, nullptr);
  }
}

namespace {

// The alternate stack of a thread, given back when it ends.
struct AltStack {
  void* memory = nullptr;
  ~AltStack() {
    if (memory == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    std::free(memory);
  }
};
thread_local AltStack t_alt_stack;

}  // namespace

CrashSignalTable crash_signal_table() { return {CRASH_SIGNALS, CRASH_NAMES}; }

void crash_signal_stack_for_this_thread() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
  // Room for the steps on top of what the system asks for.
  const std::size_t size = std::max<std::size_t>(static_cast<std::size_t>(SIGSTKSZ), 16384) + 65536;
  void* memory = std::malloc(size);
  if (memory == nullptr) return;
  stack_t stack{};
  stack.ss_sp = memory;
  stack.ss_size = size;
  if (::sigaltstack(&stack, nullptr) != 0) {
    std::free(memory);
    return;
  }
  t_alt_stack.memory = memory;
}

long long crash_now_ns() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

void crash_sleep_ns(long long ns) {
  if (ns <= 0) return;
  timespec left{static_cast<time_t>(ns / 1'000'000'000LL), static_cast<long>(ns % 1'000'000'000LL)};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

bool crash_write_all(int fd, const char* text, std::size_t length, long long deadline_ns) {
  std::size_t done = 0;
  while (done < length) {
    const ssize_t n = ::write(fd, text + done, length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) return false;
    const long long left = deadline_ns - crash_now_ns();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, static_cast<int>(std::max(1LL, left / 1'000'000LL))) < 0 && errno != EINTR)
      return false;
  }
  return true;
}
