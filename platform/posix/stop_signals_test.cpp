#include "platform/stop_signals.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

namespace {

// Whether the signal's default action ends a process: a child raises it and is watched.
bool default_ends_process(int sig) {
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    ::signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFSIGNALED(status);
}

TEST(StopSignals, EverySignalThatWouldEndTheProgramIsAStopRequestOrACrash) {
  const int crashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS, SIGABRT};
  for (int sig = 1; sig <= SIGRTMAX; ++sig) {
    // Not catchable, or they stop rather than end the process.
    if (sig == SIGKILL || sig == SIGSTOP || sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU) continue;
    if (sig == SIGINT) continue;  // taken on its own as Ctrl+C
    SCOPED_TRACE(stop_signal_name(sig));
    bool crash = false;
    for (const int c : crashes) crash = crash || c == sig;
    EXPECT_EQ(is_stop_signal(sig), default_ends_process(sig) && !crash);
  }
}

TEST(StopSignals, NamesSayWhichSignal) {
  const struct {
    int sig;
    const char* name;
  } cases[] = {{SIGINT, "Ctrl+C"},     {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},
               {SIGUSR1, "SIGUSR1"},   {SIGALRM, "SIGALRM"}, {SIGRTMIN, "SIGRTMIN"},
               {SIGRTMIN + 2, "SIGRTMIN+2"}};
  for (const auto& c : cases) EXPECT_EQ(stop_signal_name(c.sig), c.name);
}

volatile std::sig_atomic_t caught = 0;
void note(int sig) { caught = sig; }

TEST(StopSignals, CatchingLeavesAnIgnoredSignalIgnored) {
  ::signal(SIGUSR2, SIG_IGN);
  catch_stop_signals(note);
  struct sigaction now {};
  ::sigaction(SIGUSR2, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_IGN);
  ::raise(SIGUSR1);
  EXPECT_EQ(caught, SIGUSR1);
  catch_stop_signals(nullptr);
  ::sigaction(SIGUSR1, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  ::signal(SIGUSR2, SIG_DFL);
}

volatile std::sig_atomic_t interrupts = 0;
void count_interrupt(int) { interrupts = interrupts + 1; }

// Ctrl+C and the usual stops asked for while a file is written arrive once it is whole,
// each of them, and not before.
TEST(StopSignals, AStopWhileDeferredComesWhenTheDeferralEnds) {
  catch_interrupt(count_interrupt);
  catch_stop_signals(note);
  caught = 0;
  {
    const StopSignalsDeferred deferred;
    ::raise(SIGINT);
    ::raise(SIGTERM);
    EXPECT_EQ(interrupts, 0);
    EXPECT_EQ(caught, 0);
  }
  EXPECT_EQ(interrupts, 1);
  EXPECT_EQ(caught, SIGTERM);
  catch_stop_signals(nullptr);
  catch_interrupt(nullptr);
  struct sigaction now {};
  ::sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
