// What the crash guard (backend/crash_guard.cpp) asks of the operating system from inside
// the crash handler, one small set per system (crash_hooks_posix.cpp, crash_hooks_win32.cpp).
// Every hook is safe there: no allocation, no lock, no stdio.
#pragma once

#include <cstddef>

// The calling thread, never 0.
long crash_thread_id();
// Ends nothing and never returns: a thread that may no longer touch a port waits here for
// the crash handler to end the program.
[[noreturn]] void crash_wait_for_the_end();
// Waits until the device `handle` (SerialDevice::descriptor) holds no more output, or the
// monotonic time `deadline_ns` (crash_now_ns).
void crash_drain(int handle, long long deadline_ns);
// Writes `text` to the device `handle`; false when it refused or the time ran out.
bool crash_send(int handle, const char* text, std::size_t length, long long deadline_ns);
// The program's name for the crash's lines, and where they go (standard error).
const char* crash_program_name();
int crash_error_output();
