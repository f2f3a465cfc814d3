// The console's control events as the stop requests, handed to the handler the way the
// system's control thread hands them.
#include "platform/stop_signals.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include "child_process.h"
#include "win32_util.h"

namespace {

std::atomic<int> g_interrupts{0};
std::atomic<int> g_interrupt_signal{0};
std::atomic<int> g_stop_signal{0};  // the last stop handed to the program
std::atomic<int> g_stops{0};
void count_interrupt(int sig) {
  g_interrupt_signal = sig;
  ++g_interrupts;
}
void note_stop(int sig) {
  g_stop_signal = sig;
  ++g_stops;
}

struct Caught {
  Caught() {
    g_interrupts = 0;
    g_interrupt_signal = 0;
    g_stop_signal = 0;
    g_stops = 0;
    catch_interrupt(count_interrupt);
    catch_stop_signals(note_stop);
  }
  ~Caught() {
    catch_interrupt(nullptr);
    catch_stop_signals(nullptr);
  }
};

TEST(Win32StopSignals, EachEventReachesItsHandlerAsItsSignal) {
  const struct {
    DWORD event;
    int sig;
    const char* name;
  } cases[] = {
      {CTRL_C_EVENT, SIGINT, "Ctrl+C"},
      {CTRL_BREAK_EVENT, SIGBREAK, "Ctrl+Break"},
      {CTRL_CLOSE_EVENT, SIGNAL_CONSOLE_CLOSE, "the console's close"},
      {CTRL_LOGOFF_EVENT, SIGNAL_LOGOFF, "the user's log-off"},
      {CTRL_SHUTDOWN_EVENT, SIGNAL_SHUTDOWN, "the system's shut-down"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(signal_of_console_event(c.event), c.sig);
    EXPECT_EQ(stop_signal_name(c.sig), c.name);
    EXPECT_EQ(is_stop_signal(c.sig), c.sig != SIGINT);
  }
  for (const int sig : stop_signals()) EXPECT_NE(stop_signal_name(sig).rfind("signal ", 0), 0u) << sig;
  EXPECT_TRUE(is_stop_signal(SIGTERM));
  EXPECT_FALSE(is_stop_signal(SIGSEGV));

  {
    const Caught caught;
    EXPECT_TRUE(deliver_console_event(CTRL_C_EVENT));
    EXPECT_EQ(g_interrupt_signal, SIGINT);
    EXPECT_EQ(g_stop_signal, 0);
    EXPECT_TRUE(deliver_console_event(CTRL_BREAK_EVENT));
    EXPECT_EQ(g_stop_signal, SIGBREAK);
    EXPECT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(g_stop_signal, SIGTERM);
    EXPECT_EQ(std::raise(SIGTERM), 0) << "the runtime's default came back after one";
    note_stop_request_and_interrupt(SIGBREAK);
    EXPECT_EQ(g_interrupts, 2) << "the Ctrl+C path of a stop";
  }
  // Without handlers the system's default follows: the program ends.
  EXPECT_FALSE(deliver_console_event(CTRL_C_EVENT));
  EXPECT_FALSE(deliver_console_event(CTRL_BREAK_EVENT));
}

// Ctrl+C and the stops asked for while a file is written reach the program once it is
// whole. The console's close waits with them (the system would end the program when its
// handler returns), and then waits for the program's exit path.
TEST(Win32StopSignals, AStopWhileDeferredComesWhenTheDeferralEnds) {
  const Caught caught;
  std::atomic<bool> close_returned{false};
  std::thread closer;
  {
    const StopSignalsDeferred deferred;
    EXPECT_TRUE(deliver_console_event(CTRL_C_EVENT));
    EXPECT_TRUE(deliver_console_event(CTRL_BREAK_EVENT));
    closer = std::thread([&] {
      EXPECT_TRUE(deliver_console_event(CTRL_CLOSE_EVENT));
      close_returned = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(g_interrupts, 0);
    EXPECT_EQ(g_stop_signal, 0);
  }
  // Each of them, in the order of their numbers, by the thread that ended the deferral.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (g_stops < 2 && std::chrono::steady_clock::now() < deadline)  // a slow closer thread
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(g_interrupts, 1);
  EXPECT_EQ(g_stops, 2);
  EXPECT_EQ(g_stop_signal, SIGNAL_CONSOLE_CLOSE);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(close_returned) << "the system would end the program before its exit path";
  stop_request_served();
  closer.join();
  EXPECT_TRUE(close_returned);
}

}  // namespace

namespace {

// The console's own Ctrl+C reaches the handler the program gave (on a console; a program
// started by a test runner has none).
TEST(Win32StopSignals, TheConsolesCtrlCReachesTheProgram) {
  const HANDLE keys = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  const bool console = keys != INVALID_HANDLE_VALUE && ::GetConsoleMode(keys, &mode);
  if (keys != INVALID_HANDLE_VALUE) ::CloseHandle(keys);
  if (!console) GTEST_SKIP() << "no console";
  const Caught caught;
  ASSERT_TRUE(::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (g_interrupts == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(g_interrupts, 1);
  EXPECT_EQ(g_interrupt_signal, SIGINT);
}

}  // namespace

namespace {

// The child: the console closes; the program sees the stop, runs its exit path and ends
// with its own status while the handler still holds the system back.
TEST(Win32StopSignals, DISABLED_ClosedProgram) {
  HANDLE report = nullptr;
  if (!child_case(report)) GTEST_SKIP();
  catch_stop_signals(note_stop_request);
  std::thread([report] {
    deliver_console_event(CTRL_CLOSE_EVENT);
    child_report(report, ", the handler let go");
  }).detach();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!stop_request().asked && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  child_report(report, stop_signal_name(stop_request().signal));
  std::exit(7);
}

// The handler's wait after the console's close keeps the program alive, never its exit.
TEST(Win32StopSignals, AProgramEndsByItselfWhileTheCloseWaits) {
  const auto start = std::chrono::steady_clock::now();
  ChildRun child = start_child(L"Win32StopSignals.DISABLED_ClosedProgram", L"1");
  const auto [report, code] = finish_child(child);
  EXPECT_EQ(report, "the console's close");
  EXPECT_EQ(code, 7u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(STOP_EXIT_WAIT_MS / 2));
}

}  // namespace
