// Text windows composed in a screen image. A window is a rectangle of character cells with
// its own cursor; nothing reaches the display until a window is refreshed, which copies it
// into screen_image and shows the whole of screen_image.
#pragma once

#include <cstdint>
#include <memory>

#include "common/text.h"

// Cell attributes used by the programs (PC text attribute: bits 0-3 foreground, 4-6
// background, 7 blink).
inline constexpr std::uint8_t ATTR_GREEN = 0x02;
inline constexpr std::uint8_t ATTR_CYAN = 0x03;
inline constexpr std::uint8_t ATTR_RED = 0x04;
inline constexpr std::uint8_t ATTR_BROWN = 0x06;
inline constexpr std::uint8_t ATTR_NORMAL = 0x07;
inline constexpr std::uint8_t ATTR_LIGHT_CYAN = 0x0B;
inline constexpr std::uint8_t ATTR_YELLOW = 0x0E;
inline constexpr std::uint8_t ATTR_BRIGHT_WHITE = 0x0F;
inline constexpr std::uint8_t ATTR_BLACK_ON_CYAN = 0x30;
inline constexpr std::uint8_t ATTR_WHITE_ON_RED = 0x4F;
inline constexpr std::uint8_t ATTR_REVERSE = 0x70;

// Frame styles of win_box.
inline constexpr int BOX_SINGLE = 0;
inline constexpr int BOX_DOUBLE = 1;

// Display mode of a monochrome display; attributes with a background become reverse video.
inline constexpr int MONO_MODE = 7;

// Output limits of the formatting writes (characters, without the terminating zero).
inline constexpr int WIN_PRINTF_MAX = 399;
inline constexpr int WIN_PRINT_AT_MAX = 159;

struct Window {
  std::int16_t top;       // screen row of window row 0
  std::int16_t left;      // screen column of window column 0
  std::int16_t rows;
  std::int16_t cols;
  std::int16_t cur_row;   // cursor, window-relative
  std::int16_t cur_col;
  std::uint8_t keep_cells;   // 0; when set, win_delete leaves the cell buffer alone
  std::uint8_t attr;         // attribute of ordinary characters
  std::uint8_t bg_attr;      // attribute of blanks from clearing, erasing and tabbing
  std::uint8_t* cells;       // rows x cols (character, attribute) pairs, row-major

  std::uint8_t& ch_at(int r, int c) { return cells[(r * cols + c) * 2]; }
  std::uint8_t& attr_at(int r, int c) { return cells[(r * cols + c) * 2 + 1]; }
  std::uint8_t ch_at(int r, int c) const { return cells[(r * cols + c) * 2]; }
  std::uint8_t attr_at(int r, int c) const { return cells[(r * cols + c) * 2 + 1]; }
};

// What the display showed at start-up: 25 x 80 cells, cursor position and shape.
struct StartupScreen {
  std::uint8_t cells[4000];
  int cursor_row;
  int cursor_col;
  int cursor_start;
  int cursor_end;
};

extern int screen_rows;   // 25 once started
extern int screen_cols;   // 40 in display modes 0 and 1, else 80
extern int video_mode;    // display mode in use
extern std::uint8_t default_attr;     // attr of new windows
extern std::uint8_t default_bg_attr;  // bg_attr of new windows
extern Window* screen_image;   // what the display is meant to show
extern Window* screen_backup;  // the screen kept under popups
extern StartupScreen startup_screen;
extern Window* title_window;   // 5 x 81 at 0,0
extern Window* keybar_window;  // 3 x 80 at 22,0

// Screen start-up and shut-down. Statuses: non-zero success, 0 failure.
int ui_start();
int ui_stop();
int screen_start();
int screen_stop();
// Waits until the whole screen can be seen: on a terminal smaller than the screen it shows
// a message until the terminal is made large enough, and keys typed meanwhile are not taken.
// 1 at once when the screen is visible (or not started); 0 when Ctrl+C (a program's own
// handler took it) or a lost terminal ended the wait.
int ui_wait_visible();

// What SIGINT (Ctrl+C) does. By default it gives the terminal back and ends the program; a
// handler set here is called instead, with the screen up or not (from the signal, so it must
// only set a flag of type volatile std::sig_atomic_t or a lock-free std::atomic). A Ctrl+C
// taken while the program waits for a key also ends that wait with the character Ctrl+C
// (03h), so the program can look at its flag. Null puts the default back.
using InterruptHandler = void (*)(int);
void ui_set_interrupt_handler(InterruptHandler handler);
InterruptHandler ui_interrupt_handler();
// The same for SIGTERM, SIGHUP and every other stop signal (platform/stop_signals.h: SIGUSR1,
// SIGALRM, ...): by default they give the terminal back and end the program; a handler set
// here is called instead (with the signal's number), so that a program in the middle of a
// radio session can end it cleanly. A wait for a key ends as for Ctrl+C.
void ui_set_termination_handler(InterruptHandler handler);
InterruptHandler ui_termination_handler();

Window* win_new(int rows, int cols, int top, int left);
Window* win_new_rect(int top, int bottom, int left, int right);
int win_delete(Window* w);
int win_clear(Window* w);
int win_move(Window* w, int row, int col);
int win_putc(Window* w, int ch);
int win_puts(Window* w, const char* text);
int win_printf(Window* w, const char* format, ...) RVX_PRINTF(2, 3);
int win_print_at(Window* w, std::uint8_t attr, int row, int col, const char* format, ...)
    RVX_PRINTF(5, 6);
// win_print_at for a text that is not a format: written as it is ('%' shows as '%'),
// cut to the same 159 characters.
int win_puts_at(Window* w, std::uint8_t attr, int row, int col, const char* text);
int win_set_attr(Window* w, std::uint8_t attr);
int win_clear_eol(Window* w);
int win_overlay(const Window* src, Window* dst);
int win_refresh(Window* w);
// A screen drawn at the display's own size (which may exceed 25 x 80): the display's rows
// and columns now (25 x 80 before the screen starts), and the whole display shown from `w`,
// which must be placed at 0,0; it stands apart from screen_image, which the next
// win_refresh shows again.
void screen_display_size(int& rows, int& cols);
int win_show(Window* w);
int win_box(Window* w, std::uint8_t attr, int style, int top, int bottom, int left, int right);

// Cursor shape by scan lines (1..7 a block, 7..7 an underline); kept until changed.
void video_set_cursor_shape(int start_line, int end_line);

// Owns a window and deletes it when it goes out of scope.
struct WindowDeleter {
  void operator()(Window* w) const { win_delete(w); }
};
using WindowPtr = std::unique_ptr<Window, WindowDeleter>;
