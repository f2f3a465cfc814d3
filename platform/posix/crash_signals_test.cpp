#include "platform/crash_signals.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "../testing/crash_test_support.h"

namespace {

// Each step writes its letter to this pipe, so the parent sees which ran and in what order.
int g_report_fd = -1;
void radios_step(int) { (void)!::write(g_report_fd, "r", 1); }
void terminal_step(int) { (void)!::write(g_report_fd, "t", 1); }
void report_step(int) { (void)!::write(g_report_fd, "p", 1); }

struct Ending {
  std::string steps;  // the letters the steps wrote
  int status = 0;     // as waitpid gives it
};

// Runs `crash` in a child with the three steps registered (the last stage first, so the
// order comes from the stages, not from the registration), no core file written.
template <typename F>
Ending in_child(F crash) {
  int report[2];
  EXPECT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    g_report_fd = report[1];
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    on_crash(CrashStep::report, report_step);
    on_crash(CrashStep::restore_terminal, terminal_step);
    on_crash(CrashStep::end_radio_sessions, radios_step);
    on_crash(CrashStep::end_radio_sessions, radios_step);  // once, however often registered
    crash();
    ::_exit(0);
  }
  ::close(report[1]);
  Ending e;
  char buf[16];
  for (ssize_t n; (n = ::read(report[0], buf, sizeof buf)) > 0;) e.steps.append(buf, static_cast<std::size_t>(n));
  ::close(report[0]);
  ::waitpid(child, &e.status, 0);
  return e;
}

// The program ends as the signal would have ended it. A sanitizer's own handler, put back
// before the signal is raised again, reports the fault and ends it its own way instead.
bool ended_by(const Ending& e, int sig) {
  if (WIFSIGNALED(e.status) && WTERMSIG(e.status) == sig) return true;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return !(WIFEXITED(e.status) && WEXITSTATUS(e.status) == 0);
#else
  return false;
#endif
}


}  // namespace

TEST(CrashSignals, StepsRunInTheirOrderThenTheSignalEndsTheProgram) {
  for (const int sig : crash_signals()) {
    SCOPED_TRACE(crash_signal_name(sig));
    const Ending e = in_child([sig] { ::raise(sig); });
    EXPECT_EQ(e.steps, "rtp");
    EXPECT_TRUE(ended_by(e, sig)) << e.status;
  }
}

// A stack overflow leaves no stack to run a handler on: the steps run on a stack of their
// own.
TEST(CrashSignals, AStackOverflowStillRunsTheSteps) {
  const Ending e = in_child([] { g_depth_sink = recurse(0); });
  EXPECT_EQ(e.steps, "rtp");
  EXPECT_TRUE(ended_by(e, SIGSEGV)) << e.status;
}

TEST(CrashSignals, NamesAndLinesNeedNoAllocation) {
  EXPECT_STREQ(crash_signal_name(SIGSEGV), "SIGSEGV");
  EXPECT_STREQ(crash_signal_name(SIGSYS), "SIGSYS");
  EXPECT_FALSE(is_crash_signal(SIGTERM));
  CrashLine line;
  line.add("blocks: ").add(0L).add(", ").add(64L).add(", ").add(-7L);
  EXPECT_STREQ(line.text(), "blocks: 0, 64, -7");
  CrashLine full;
  for (int i = 0; i < 100; ++i) full.add("0123456789");
  EXPECT_LT(full.size(), 1000u) << "cut to its room";
}
