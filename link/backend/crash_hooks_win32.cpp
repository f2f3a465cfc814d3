#include "link/backend/crash_hooks.h"

#include <winsock2.h>
#include <windows.h>

#include <cstring>

#include "platform/crash_signals.h"

namespace {

// The program's name without its folder and ".exe", found when the program starts: the
// handler may not ask the loader, whose lock the crash may have left taken.
struct ProgramName {
  char text[MAX_PATH] = "program";
  ProgramName() {
    char path[MAX_PATH] = {};
    const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return;
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p)
      if (*p == '\\' || *p == '/') name = p + 1;
    std::size_t length = std::strlen(name);
    if (length > 4 && ::lstrcmpiA(name + length - 4, ".exe") == 0) length -= 4;
    if (length == 0) return;
    std::memcpy(text, name, length);
    text[length] = '\0';
  }
};
const ProgramName program_name;

// A COM port's handle, as the device gave it (SerialDevice::descriptor): a kernel handle
// has 32 significant bits.
HANDLE device_handle(int handle) { return ::LongToHandle(handle); }

}  // namespace

long crash_thread_id() { return static_cast<long>(::GetCurrentThreadId()); }

void crash_wait_for_the_end() {
  for (;;) ::Sleep(INFINITE);
}

void crash_drain(int handle, long long deadline_ns) {
  for (;;) {
    COMSTAT st{};
    DWORD errors = 0;
    if (!::ClearCommError(device_handle(handle), &errors, &st) || st.cbOutQue == 0) return;
    if (crash_now_ns() >= deadline_ns) return;
    crash_sleep_ns(1'000'000);
  }
}

// A network port's socket takes the bytes with send (it never blocks: a full socket is
// tried again until the deadline); a COM port's write time-outs (set with its line) bound
// each WriteFile, and a short one goes on with the rest until the deadline.
bool crash_send(int handle, const char* text, std::size_t length, long long deadline_ns) {
  const HANDLE h = device_handle(handle);
  const SOCKET s = reinterpret_cast<SOCKET>(h);
  int type = 0;
  int type_length = sizeof type;
  const bool socket = ::getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type),
                                   &type_length) == 0;
  std::size_t done = 0;
  while (done < length) {
    if (socket) {
      const int n = ::send(s, text + done, static_cast<int>(length - done), 0);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK && crash_now_ns() < deadline_ns) {
        crash_sleep_ns(1'000'000);
      } else {
        return false;
      }
      continue;
    }
    DWORD written = 0;
    if (!::WriteFile(h, text + done, static_cast<DWORD>(length - done), &written, nullptr))
      return false;
    done += written;
    if (done < length && crash_now_ns() >= deadline_ns) return false;
  }
  return true;
}

const char* crash_program_name() { return program_name.text; }

// The C runtime's descriptor of standard error.
int crash_error_output() { return 2; }
