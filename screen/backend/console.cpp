// The Windows console back end: the screen drawn into a console screen buffer of its own
// (the one the program was started in comes back when it stops) through
// WriteConsoleOutputW, and keys read with ReadConsoleInputW. Cells are code page 437
// characters with PC attributes; the console's character attributes have the PC's layout
// (foreground in bits 0-3, background in 4-6), only the blink bit has no meaning there.
// The console's control events are the platform's stop requests (platform/stop_signals.h):
// while the screen is up they come here, Ctrl+C to the program's interrupt handler as
// SIGINT, Ctrl+Break and the console's close, log-off and shut-down to its termination
// handler under their own numbers, as the signals do on a terminal; a wait for a key ends
// with Ctrl+C.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <vector>

#include "platform/stop_signals.h"
#include "screen/backend/console_keys.h"
#include "screen/cp437.h"
#include "screen/pc_keys.h"
#include "screen/screen_backend.h"
#include "screen/window.h"

namespace {

constexpr int GRID_ROWS = 25;
constexpr int GRID_COLS = 80;

// Set by the console's control events (a thread of their own); the event wakes a wait for a
// key.
std::atomic<bool> waiting_for_key{false};
std::atomic<bool> interrupt_pending{false};
HANDLE interrupt_event = nullptr;

struct KeyWait {
  KeyWait() {
    interrupt_pending = false;
    if (interrupt_event != nullptr) ::ResetEvent(interrupt_event);
    waiting_for_key = true;
  }
  ~KeyWait() { waiting_for_key = false; }
  KeyWait(const KeyWait&) = delete;
  KeyWait& operator=(const KeyWait&) = delete;
};

class ConsoleDisplay final : public ScreenBackend {
 public:
  bool start(StartupDisplay& found) override;
  void stop() override;
  void set_mode(int /*mode*/) override {}
  void select_page(int /*page*/) override {}
  void present(std::span<const std::uint8_t> cells, int rows, int cols, int cursor_row,
               int cursor_col) override;
  void set_cursor(int row, int col) override;
  void set_cursor_shape(int start_line, int end_line) override;
  int read_key() override;
  void discard_typeahead() override;
  bool input_ended() override { return input_errors_ > 0; }
  void beep() override {
    if (running_) ::MessageBeep(MB_OK);
  }
  void display_size(int& rows, int& cols) override;
  void end_at_exit() { stop(); }

 private:
  void size_buffer();
  void show_cursor();
  void draw();

  bool running_ = false;
  bool at_exit_registered_ = false;
  HANDLE input_ = INVALID_HANDLE_VALUE;
  HANDLE original_ = INVALID_HANDLE_VALUE;  // the screen buffer found at the start
  HANDLE screen_ = INVALID_HANDLE_VALUE;    // the program's own
  DWORD input_mode_ = 0;
  UINT output_code_page_ = 0;
  std::vector<std::uint8_t> cells_ = std::vector<std::uint8_t>(GRID_ROWS * GRID_COLS * 2);
  int grid_rows_ = GRID_ROWS, grid_cols_ = GRID_COLS;
  int cursor_row_ = 0, cursor_col_ = 0;
  int cursor_start_ = 6, cursor_end_ = 7;
  int input_errors_ = 0;
  std::vector<int> keys_;  // keys read and not yet handed out (a repeat count)
};

ConsoleDisplay the_console;

// A program that ends without shutting the screen down still gets its console back (the
// screen buffer it was started in, and the input modes the shell had set).
void at_exit_restore() { the_console.end_at_exit(); }

// A stop request while the screen is up: the program's handler notes it (the platform holds
// the console's close, log-off and shut-down while the program ends its session). Without
// a handler the request ends the program as it would have, the console given back first.
void on_stop_request(int sig) {
  InterruptHandler h = sig == SIGINT ? ui_interrupt_handler() : ui_termination_handler();
  if (h == nullptr) {
    the_console.end_at_exit();
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
  }
  h(sig);
  if (waiting_for_key) {
    interrupt_pending = true;
    if (interrupt_event != nullptr) ::SetEvent(interrupt_event);
  }
}

bool ConsoleDisplay::start(StartupDisplay& found) {
  if (running_) return false;
  input_ = ::GetStdHandle(STD_INPUT_HANDLE);
  original_ = ::GetStdHandle(STD_OUTPUT_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleMode(input_, &input_mode_) || !::GetConsoleScreenBufferInfo(original_, &info)) {
    std::fputs("The screen needs a console: standard input and output must both be a console window.\n",
               stderr);
    return false;
  }
  screen_ = ::CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (screen_ == INVALID_HANDLE_VALUE) {
    std::fputs("The screen cannot be used: the console has no room for another screen.\n", stderr);
    return false;
  }
  // The cells found: the top of what the window shows, as far as it is text.
  found = StartupDisplay{};
  found.cursor_row = std::clamp<int>(info.dwCursorPosition.Y - info.srWindow.Top, 0, GRID_ROWS - 1);
  found.cursor_col = std::clamp<int>(info.dwCursorPosition.X - info.srWindow.Left, 0, GRID_COLS - 1);
  for (std::size_t i = 0; i < found.cells.size(); i += 2) {
    found.cells[i] = ' ';
    found.cells[i + 1] = 0x07;
  }
  if (interrupt_event == nullptr) interrupt_event = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ::SetConsoleActiveScreenBuffer(screen_);
  size_buffer();
  // Keys one at a time, without echo; Ctrl+C as a control event; size changes as events.
  ::SetConsoleMode(input_, ENABLE_PROCESSED_INPUT | ENABLE_WINDOW_INPUT);
  catch_interrupt(on_stop_request);
  catch_stop_signals(on_stop_request);
  running_ = true;
  if (!at_exit_registered_) at_exit_registered_ = std::atexit(at_exit_restore) == 0;
  input_errors_ = 0;
  keys_.clear();
  std::fill(cells_.begin(), cells_.end(), std::uint8_t{0});
  draw();
  return true;
}

void ConsoleDisplay::stop() {
  if (!running_) return;
  running_ = false;
  ::SetConsoleMode(input_, input_mode_);
  ::SetConsoleActiveScreenBuffer(original_);
  ::CloseHandle(screen_);
  screen_ = INVALID_HANDLE_VALUE;
  // The program's own handlers outlast the screen (none: the system's default again).
  catch_interrupt(ui_interrupt_handler());
  catch_stop_signals(ui_termination_handler());
}

// The program's buffer is the window's size, and at least the screen's 25 x 80 (a smaller
// window scrolls over it).
void ConsoleDisplay::size_buffer() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!::GetConsoleScreenBufferInfo(screen_, &info)) return;
  const SHORT cols = static_cast<SHORT>(info.srWindow.Right - info.srWindow.Left + 1);
  const SHORT rows = static_cast<SHORT>(info.srWindow.Bottom - info.srWindow.Top + 1);
  const COORD size{std::max<SHORT>(cols, GRID_COLS), std::max<SHORT>(rows, GRID_ROWS)};
  ::SetConsoleScreenBufferSize(screen_, size);
}

void ConsoleDisplay::display_size(int& rows, int& cols) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!running_ || !::GetConsoleScreenBufferInfo(screen_, &info)) {
    rows = GRID_ROWS;
    cols = GRID_COLS;
    return;
  }
  rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  cols = info.srWindow.Right - info.srWindow.Left + 1;
}

void ConsoleDisplay::draw() {
  std::vector<CHAR_INFO> out(static_cast<std::size_t>(grid_rows_ * grid_cols_));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::uint8_t ch = cells_[i * 2], attr = cells_[i * 2 + 1];
    out[i].Char.UnicodeChar = static_cast<WCHAR>(ch == 0 ? u' ' : cp437_to_unicode(ch));
    out[i].Attributes = static_cast<WORD>(attr & 0x7F);
  }
  SMALL_RECT area{0, 0, static_cast<SHORT>(grid_cols_ - 1), static_cast<SHORT>(grid_rows_ - 1)};
  ::WriteConsoleOutputW(screen_, out.data(),
                        COORD{static_cast<SHORT>(grid_cols_), static_cast<SHORT>(grid_rows_)},
                        COORD{0, 0}, &area);
  show_cursor();
}

void ConsoleDisplay::present(std::span<const std::uint8_t> cells, int rows, int cols,
                             int cursor_row, int cursor_col) {
  if (!running_ || rows < 1 || cols < 1) return;
  grid_rows_ = rows;
  grid_cols_ = cols;
  cells_.assign(static_cast<std::size_t>(rows * cols * 2), 0);
  std::copy_n(cells.begin(), std::min(cells.size(), cells_.size()), cells_.begin());
  cursor_row_ = cursor_row;
  cursor_col_ = cursor_col;
  draw();
}

void ConsoleDisplay::show_cursor() {
  const bool hidden = (cursor_start_ & 0x20) != 0 || cursor_row_ < 0 || cursor_row_ >= grid_rows_ ||
                      cursor_col_ < 0 || cursor_col_ >= grid_cols_;
  CONSOLE_CURSOR_INFO shape{};
  // Scan lines 0 to 7 of a character cell: a block from the top, an underline at the foot.
  const int lines = std::clamp(cursor_end_ - cursor_start_ + 1, 1, 8);
  shape.dwSize = static_cast<DWORD>(std::clamp(lines * 100 / 8, 1, 100));
  shape.bVisible = hidden ? FALSE : TRUE;
  ::SetConsoleCursorInfo(screen_, &shape);
  if (!hidden)
    ::SetConsoleCursorPosition(screen_, COORD{static_cast<SHORT>(cursor_col_), static_cast<SHORT>(cursor_row_)});
}

void ConsoleDisplay::set_cursor(int row, int col) {
  cursor_row_ = row;
  cursor_col_ = col;
  if (running_) show_cursor();
}

void ConsoleDisplay::set_cursor_shape(int start_line, int end_line) {
  cursor_start_ = start_line;
  cursor_end_ = end_line;
  if (running_) show_cursor();
}

int ConsoleDisplay::read_key() {
  if (!running_) return CH_ESC;
  const KeyWait waiting;
  for (;;) {
    if (interrupt_pending) return CH_CTRL_C;
    if (!keys_.empty()) {
      const int key = keys_.front();
      keys_.erase(keys_.begin());
      return key;
    }
    const HANDLE waits[] = {input_, interrupt_event};
    const DWORD got = ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
    if (got == WAIT_OBJECT_0 + 1) continue;  // the control handler took a Ctrl+C
    INPUT_RECORD records[32];
    DWORD n = 0;
    if (got != WAIT_OBJECT_0 || !::ReadConsoleInputW(input_, records, 32, &n)) {
      ++input_errors_;
      return CH_ESC;
    }
    input_errors_ = 0;
    for (DWORD i = 0; i < n; ++i) {
      const INPUT_RECORD& r = records[i];
      if (r.EventType == WINDOW_BUFFER_SIZE_EVENT) {
        size_buffer();
        draw();
      } else if (r.EventType == KEY_EVENT) {
        const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
        const int key = console_key({k.bKeyDown != FALSE, k.wVirtualKeyCode,
                                     static_cast<char16_t>(k.uChar.UnicodeChar), k.dwControlKeyState});
        if (key < 0) continue;
        for (WORD c = 0; c < std::max<WORD>(k.wRepeatCount, 1); ++c) keys_.push_back(key);
      }
    }
  }
}

void ConsoleDisplay::discard_typeahead() {
  if (!running_) return;
  keys_.clear();
  ::FlushConsoleInputBuffer(input_);
}

}  // namespace

ScreenBackend* screen_terminal_backend() { return &the_console; }
