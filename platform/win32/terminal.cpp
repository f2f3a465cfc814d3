// The console as the programs' terminal: a stream is one when its handle is a console's
// (GetConsoleMode answers), its width is the console window's, and what was typed ahead is
// in the console's input buffer.
#include "platform/terminal.h"

#include <windows.h>

#include <io.h>

namespace {

HANDLE console_of(std::FILE* stream) {
  if (stream == nullptr) return INVALID_HANDLE_VALUE;
  const int fd = ::_fileno(stream);
  if (fd < 0) return INVALID_HANDLE_VALUE;
  const HANDLE h = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  DWORD mode = 0;
  return h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) ? h : INVALID_HANDLE_VALUE;
}

// The console's own input or output buffer, as the stream's terminal has both sides.
class ConsoleSide {
 public:
  ConsoleSide(std::FILE* stream, const wchar_t* name, DWORD access) {
    if (console_of(stream) == INVALID_HANDLE_VALUE) return;
    h_ = ::CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  }
  ~ConsoleSide() {
    if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
  }
  ConsoleSide(const ConsoleSide&) = delete;
  ConsoleSide& operator=(const ConsoleSide&) = delete;
  HANDLE get() const { return h_; }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

}  // namespace

bool is_terminal(std::FILE* stream) { return console_of(stream) != INVALID_HANDLE_VALUE; }

std::optional<int> terminal_columns(std::FILE* stream) {
  const ConsoleSide output(stream, L"CONOUT$", GENERIC_READ | GENERIC_WRITE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (output.get() == INVALID_HANDLE_VALUE || !::GetConsoleScreenBufferInfo(output.get(), &info)) return std::nullopt;
  const int columns = info.srWindow.Right - info.srWindow.Left + 1;
  return columns > 0 ? std::optional<int>(columns) : std::nullopt;
}

void discard_terminal_input(std::FILE* stream) {
  const ConsoleSide input(stream, L"CONIN$", GENERIC_READ | GENERIC_WRITE);
  if (input.get() != INVALID_HANDLE_VALUE) ::FlushConsoleInputBuffer(input.get());
}
