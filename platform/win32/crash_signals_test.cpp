// A crash on Windows, in a child process (this test program again, told what to do by its
// environment): the steps run in their order, then the program ends as the crash would
// have, with the exception's code or abort's status.
#include "platform/crash_signals.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../testing/crash_test_support.h"
#include "child_process.h"

namespace {

// Each step writes its letter to the parent's pipe; the report step adds the signal's name.
HANDLE g_report = INVALID_HANDLE_VALUE;
void put(const char* text) { child_report(g_report, text); }
void radios_step(int) { put("r"); }
void terminal_step(int) { put("t"); }
void report_step(int sig) {
  put("p");
  put(crash_signal_name(sig));
}

volatile int g_zero = 0, g_one = 1;
volatile int* volatile g_nowhere = nullptr;

struct Crash {
  const char* name;
  void (*crash)();
  const char* signal;
  DWORD exit_code;
  bool under_wine = true;  // Wine leaves an overflowing thread one page and no guarantee
};
const Crash CRASHES[] = {
    {"abort", [] { std::abort(); }, "SIGABRT", 3},
    {"null write", [] { *g_nowhere = 1; }, "SIGSEGV", 0xC0000005},
    {"division by zero", [] { g_depth_sink = g_one / g_zero; }, "SIGFPE", 0xC0000094},
    {"illegal instruction", [] { __builtin_trap(); }, "SIGILL", 0xC000001D},
    {"stack overflow", [] { g_depth_sink = recurse(0); }, "SIGSEGV", 0xC00000FD, false},
};

// The system's last say on a crash: the process ends with the exception's code. Without
// it Wine starts its debugger, which prints pages.
LONG WINAPI end_with_the_code(EXCEPTION_POINTERS*) { return EXCEPTION_EXECUTE_HANDLER; }

// What the child does: the steps registered (the last stage first, so the order comes from
// the stages), no crash dialog or debugger, then the crash.
TEST(Win32CrashSignals, DISABLED_Child) {
  const std::optional<std::wstring> which_case = child_case(g_report);
  if (!which_case) GTEST_SKIP();
  const std::size_t which = std::wcstoul(which_case->c_str(), nullptr, 10);
  ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  ::SetUnhandledExceptionFilter(end_with_the_code);
  on_crash(CrashStep::report, report_step);
  on_crash(CrashStep::restore_terminal, terminal_step);
  on_crash(CrashStep::end_radio_sessions, radios_step);
  on_crash(CrashStep::end_radio_sessions, radios_step);  // once, however often registered
  CRASHES[which].crash();
}

bool under_wine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

TEST(Win32CrashSignals, StepsRunInTheirOrderThenTheCrashEndsTheProgram) {
  std::vector<std::size_t> cases;
  for (std::size_t i = 0; i < std::size(CRASHES); ++i)
    if (CRASHES[i].under_wine || !under_wine()) cases.push_back(i);
  std::vector<ChildRun> children;
  for (const std::size_t i : cases)
    children.push_back(start_child(L"Win32CrashSignals.DISABLED_Child", std::to_wstring(i)));
  for (std::size_t k = 0; k < children.size(); ++k) {
    const std::size_t i = cases[k];
    SCOPED_TRACE(CRASHES[i].name);
    const auto [steps, code] = finish_child(children[k]);
    EXPECT_EQ(steps, std::string("rtp") + CRASHES[i].signal);
    EXPECT_EQ(code, CRASHES[i].exit_code) << std::hex << code;
  }
}

TEST(Win32CrashSignals, NamesAndWrites) {
  EXPECT_STREQ(crash_signal_name(SIGSEGV), "SIGSEGV");
  EXPECT_TRUE(is_crash_signal(SIGABRT));
  EXPECT_FALSE(is_crash_signal(SIGTERM));
  // A line to a pipe arrives whole.
  HANDLE read_end = nullptr, write_end = nullptr;
  ASSERT_TRUE(::CreatePipe(&read_end, &write_end, nullptr, 0));
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(write_end), 0);
  CrashLine line;
  line.add("blocks: ").add(12L);
  line.write_to(fd);
  ::_close(fd);
  char got[32] = {};
  DWORD n = 0;
  ASSERT_TRUE(::ReadFile(read_end, got, sizeof got - 1, &n, nullptr));
  EXPECT_STREQ(got, "blocks: 12\n");
  ::CloseHandle(read_end);
  const long long before = crash_now_ns();
  crash_sleep_ns(2'000'000);
  EXPECT_GE(crash_now_ns() - before, 1'000'000);
}

}  // namespace
