/*
 * Composes text in memory as character and attribute pairs and hands whole grids of them to a
 * display back end. Text and frame pieces reach a window through win_putc, which keeps the cursor
 * and the writes inside the cell buffer; win_refresh then copies the window into screen_image and
 * presents that image, while win_show presents a window directly. screen_start has to succeed
 * before either shows anything, because both depend on the active back end it records. ui_start
 * adds the title and key bar windows on top of that, and ui_stop takes everything down in the
 * opposite order.
 */
#include "screen/window.h"

#include "platform/stop_signals.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "screen/keyboard.h"
#include "screen/screen_backend.h"

// The one display of the process and what the window layer knows of it; every program
// and screen draws into these, from ui_start to the end of the program.
int screen_rows = 25;
int screen_cols = 80;
int video_mode = 3;
std::uint8_t default_attr = ATTR_NORMAL;
std::uint8_t default_bg_attr = ATTR_NORMAL;
// Non-null also means "screen started": screen_start refuses to run while it is set, and
// screen_stop and win_refresh do nothing without it.
Window* screen_image = nullptr;
Window* screen_backup = nullptr;
StartupScreen startup_screen{};
Window* title_window = nullptr;
Window* keybar_window = nullptr;

namespace {

// The display's back end: the process has one terminal (or one test display).
ScreenBackend* installed_backend = nullptr;
ScreenBackend* active_backend = nullptr;  // the one screen_start took
// What screen_stop must put back on that display.
int startup_mode = 3;
// Tells the failure path of screen_start whether startup_mode has to be set again.
bool mode_changed = false;
// The program's signal handlers, called from the terminal's own (signals are per process).
InterruptHandler interrupt_handler = nullptr;
InterruptHandler termination_handler = nullptr;

// Window keeps positions and sizes in 16 bits, so this limit makes the casts in win_new lossless.
// It also keeps cell offsets within a 32-bit int: 32767 * 32767 * 2 = 2147352578.
constexpr int MAX_DIM = 32767;

// Blanks take bg_attr, not attr, so the colour chosen for text does not spread into erased areas.
// There is no range check here; callers pass a position inside the window.
void put_blank(Window* w, int r, int c) {
  w->ch_at(r, c) = ' ';
  w->attr_at(r, c) = w->bg_attr;
}

bool inside(const Window* w, int r, int c) {
  return r >= 0 && r < w->rows && c >= 0 && c < w->cols;
}

// Newline step: erase the rest of the row and go to the start of the next one; windows never
// scroll, so past the last row the cursor stays on it.
void newline(Window* w) {
  // win_clear_eol leaves the cursor column at cols, so the column is reset only after it.
  win_clear_eol(w);
  int r = w->cur_row + 1;
  if (r >= w->rows) r = w->rows - 1;
  w->cur_row = static_cast<std::int16_t>(r);
  w->cur_col = 0;
}

// A cursor that callers set outside the window is brought back in before anything is
// written at it, so no write can leave the cell buffer.
void clamp_cursor(Window* w) {
  if (w->cur_row < 0) w->cur_row = 0;
  if (w->cur_row >= w->rows) w->cur_row = static_cast<std::int16_t>(w->rows - 1);
  // The column gets no upper limit on purpose: cols or more means "past the end of the row", which
  // win_putc resolves by a newline before it stores a character.
  if (w->cur_col < 0) w->cur_col = 0;
}

// Stops at the right edge even when count is larger, and leaves the cursor just after the last
// blank.
void blanks_from_cursor(Window* w, int count) {
  for (int i = 0; i < count && w->cur_col < w->cols; ++i) {
    put_blank(w, w->cur_row, w->cur_col);
    ++w->cur_col;
  }
}

// Without a running screen the request is dropped, not remembered for the next start.
void put_cursor_shape(int start_line, int end_line) {
  if (active_backend != nullptr) active_backend->set_cursor_shape(start_line, end_line);
}

}  // namespace

// Only the pointer is kept, so the caller must keep the object alive while it is installed or
// running. A running screen stays with the back end it started on.
void screen_install_backend(ScreenBackend* backend) { installed_backend = backend; }

ScreenBackend* screen_active_backend() { return active_backend; }

// The terminal back end when the program links one (screen_terminal), else null.
ScreenBackend* screen_terminal_backend() __attribute__((weak));

ScreenBackend* screen_backend() {
  if (active_backend != nullptr) return active_backend;
  if (installed_backend != nullptr) return installed_backend;
  // A weak function that no library defines has a null address, so the address is tested before
  // the call.
  if (screen_terminal_backend != nullptr) return screen_terminal_backend();
  return nullptr;
}

void ui_set_interrupt_handler(InterruptHandler handler) {
  interrupt_handler = handler;
  // While the screen is up its back end owns SIGINT and calls the handler; otherwise the
  // handler is the signal's own.
  if (active_backend == nullptr) {
    catch_interrupt(handler);
  }
}
InterruptHandler ui_interrupt_handler() { return interrupt_handler; }

void ui_set_termination_handler(InterruptHandler handler) {
  termination_handler = handler;
  // With a screen up only the stored pointer changes here; ui_termination_handler hands it out.
  if (active_backend == nullptr) catch_stop_signals(handler);
}
InterruptHandler ui_termination_handler() { return termination_handler; }

// A size below 1 means "up to the screen's edge": on a 25-row screen, rows 0 at top 22 gives 3
// rows, and at top 25 nothing is left, so the result is null. The caller owns the window and frees
// it with win_delete.
Window* win_new(int rows, int cols, int top, int left) {
  if (rows < 1) rows = screen_rows - top;
  if (cols < 1) cols = screen_cols - left;
  // Checked before the casts to 16 bits below. Negative positions are accepted, since win_overlay
  // clips whatever lies off the screen.
  if (rows < 1 || cols < 1 || rows > MAX_DIM || cols > MAX_DIM || top < -MAX_DIM ||
      top > MAX_DIM || left < -MAX_DIM || left > MAX_DIM)
    return nullptr;
  auto* w = new (std::nothrow) Window{};
  if (w == nullptr) return nullptr;
  const std::size_t bytes = static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols) * 2 + 100;
  w->cells = new (std::nothrow) std::uint8_t[bytes]();
  if (w->cells == nullptr) {
    delete w;
    return nullptr;
  }
  w->top = static_cast<std::int16_t>(top);
  w->left = static_cast<std::int16_t>(left);
  w->rows = static_cast<std::int16_t>(rows);
  w->cols = static_cast<std::int16_t>(cols);
  w->keep_cells = 0;
  w->attr = default_attr;
  w->bg_attr = default_bg_attr;
  // Comes last because clearing uses the buffer, the sizes and bg_attr; it also homes the cursor.
  win_clear(w);
  return w;
}

// Both edges are inclusive: top 5 and bottom 7 make 3 rows. Reversed edges are refused here, since
// win_new would take a size below 1 as "up to the screen's edge".
Window* win_new_rect(int top, int bottom, int left, int right) {
  if (bottom < top || right < left) return nullptr;
  return win_new(bottom - top + 1, right - left + 1, top, left);
}

// Null is accepted and answers 0, so clean-up code can call it for windows that were never
// created.
int win_delete(Window* w) {
  if (w == nullptr) return 0;
  if (w->keep_cells == 0) delete[] w->cells;
  delete w;
  return 1;
}

int win_clear(Window* w) {
  if (w == nullptr) return 0;
  for (int r = 0; r < w->rows; ++r)
    for (int c = 0; c < w->cols; ++c) put_blank(w, r, c);
  w->cur_row = 0;
  w->cur_col = 0;
  return 1;
}

// A position outside the window is refused and the cursor stays where it was; callers that ignore
// the result go on writing there.
int win_move(Window* w, int row, int col) {
  if (w == nullptr || !inside(w, row, col)) return 0;
  w->cur_row = static_cast<std::int16_t>(row);
  w->cur_col = static_cast<std::int16_t>(col);
  return 1;
}

int win_putc(Window* w, int ch) {
  if (w == nullptr) return 0;
  clamp_cursor(w);
  // Brings negative or large values into one byte: -1 becomes 255.
  ch &= 0xFF;
  switch (ch) {
    case '\r':
      w->cur_col = 0;
      return 1;
    case '\n':  // texts carry no line feeds; one ends the row like a wrap
      newline(w);
      return 1;
    case '\b':
      // After win_clear_eol the column equals cols, so a backspace blanks the last column; a
      // column beyond that is first pulled back to cols.
      if (w->cur_col > w->cols) w->cur_col = w->cols;
      if (w->cur_col > 0) {
        --w->cur_col;
        put_blank(w, w->cur_row, w->cur_col);
      }
      return 1;
    case '\t': {
      // Distance to the next multiple of 8: 3 from column 5, a full 8 from column 8.
      const int d = 8 - (w->cur_col % 8);
      if (w->cur_col + d < w->cols) {
        blanks_from_cursor(w, d);
        return 1;
      }
      newline(w);
      // A tab that reaches the edge moves to the next row and is repeated there, unless it began
      // on a tab stop. At column 75 of 80, d is 5: the row's rest is erased and the cursor ends at
      // column 5 of the next row.
      if (d == 8) return 1;
      // The window is too narrow for the repeated blanks; this 0 makes win_puts stop.
      if (d >= w->cols) return 0;
      blanks_from_cursor(w, d);
      return 1;
    }
    default:
      // The cursor stands past the last column only after win_clear_eol: the character
      // then goes to the start of the next row.
      if (w->cur_col >= w->cols) newline(w);
      w->ch_at(w->cur_row, w->cur_col) = static_cast<std::uint8_t>(ch);
      w->attr_at(w->cur_row, w->cur_col) = w->attr;
      ++w->cur_col;
      // The wrap happens at once. The column equals cols, so newline erases nothing of the full
      // row; on the last row the cursor returns to its column 0 and further text overwrites that
      // row.
      if (w->cur_col >= w->cols) newline(w);
      return 1;
  }
}

int win_puts(Window* w, const char* text) {
  if (w == nullptr) return 0;
  if (text == nullptr) return 1;
  int status = 1;
  for (const char* p = text; *p != '\0'; ++p) {
    status = win_putc(w, static_cast<unsigned char>(*p));
    if (status == 0) break;
  }
  return status;
}

int win_printf(Window* w, const char* format, ...) {
  if (w == nullptr || format == nullptr) return 0;
  char buffer[WIN_PRINTF_MAX + 1];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  // After a formatting error the buffer's content is not relied on; an empty text is written
  // instead.
  if (n < 0) buffer[0] = '\0';
  return win_puts(w, buffer);
}

int win_puts_at(Window* w, std::uint8_t attr, int row, int col, const char* text) {
  if (w == nullptr) return 0;
  char buffer[WIN_PRINT_AT_MAX + 1];
  std::snprintf(buffer, sizeof buffer, "%s", text != nullptr ? text : "");
  win_set_attr(w, attr);
  win_move(w, row, col);  // refused: the text goes at the current cursor
  const int status = win_puts(w, buffer);
  // The colour holds for this text only: a later win_putc stores attribute 0 until win_set_attr is
  // called again.
  w->attr = 0;
  return status;
}

int win_print_at(Window* w, std::uint8_t attr, int row, int col, const char* format, ...) {
  if (w == nullptr || format == nullptr) return 0;
  char buffer[WIN_PRINT_AT_MAX + 1];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) buffer[0] = '\0';
  win_set_attr(w, attr);
  win_move(w, row, col);
  const int status = win_puts(w, buffer);
  w->attr = 0;
  return status;
}

// On a monochrome display any background bit turns the attribute into reverse video: 0x4F becomes
// 0x70, while 0x0F is kept. The attribute stored is returned, so 0 can also mean that attribute 0
// was set.
int win_set_attr(Window* w, std::uint8_t attr) {
  if (w == nullptr) return 0;
  if (video_mode == MONO_MODE && (attr & 0x70) != 0) attr = ATTR_REVERSE;
  w->attr = attr;
  return attr;
}

int win_clear_eol(Window* w) {
  if (w == nullptr) return 0;
  clamp_cursor(w);
  for (int c = w->cur_col; c < w->cols; ++c) put_blank(w, w->cur_row, c);
  w->cur_col = w->cols;
  return 1;
}

// Both rectangles are in screen coordinates and only their intersection is copied. The 5 x 81
// title window on an 80-column image loses its last column; windows that do not meet count as
// success.
int win_overlay(const Window* src, Window* dst) {
  if (src == nullptr || dst == nullptr) return 0;
  if (src == dst) return 1;
  const int top = src->top > dst->top ? src->top : dst->top;
  const int left = src->left > dst->left ? src->left : dst->left;
  const int src_bottom = src->top + src->rows, dst_bottom = dst->top + dst->rows;
  const int src_right = src->left + src->cols, dst_right = dst->left + dst->cols;
  const int bottom = src_bottom < dst_bottom ? src_bottom : dst_bottom;  // exclusive
  const int right = src_right < dst_right ? src_right : dst_right;       // exclusive
  if (top >= bottom || left >= right) return 1;
  const auto width = static_cast<std::size_t>(right - left) * 2;
  // Copied row by row because the two windows may differ in width, so each needs its own row
  // offset.
  for (int r = top; r < bottom; ++r)
    std::memcpy(dst->cells + ((r - dst->top) * dst->cols + (left - dst->left)) * 2,
                src->cells + ((r - src->top) * src->cols + (left - src->left)) * 2, width);
  return 1;
}

int win_refresh(Window* w) {
  if (w == nullptr || screen_image == nullptr || active_backend == nullptr) return 0;
  win_overlay(w, screen_image);
  const auto size = static_cast<std::size_t>(screen_image->rows * screen_image->cols * 2);
  // The back end wants the cursor in screen coordinates: row 1 of a window placed at row 22 is
  // sent as 23.
  active_backend->present(std::span<const std::uint8_t>(screen_image->cells, size),
                          screen_image->rows, screen_image->cols, w->top + w->cur_row,
                          w->left + w->cur_col);
  return 1;
}

void screen_display_size(int& rows, int& cols) {
  rows = screen_rows;
  cols = screen_cols;
  if (active_backend != nullptr) active_backend->display_size(rows, cols);
}

int win_show(Window* w) {
  if (w == nullptr || active_backend == nullptr || w->top != 0 || w->left != 0) return 0;
  const auto size = static_cast<std::size_t>(w->rows * w->cols * 2);
  active_backend->present(std::span<const std::uint8_t>(w->cells, size), w->rows, w->cols,
                          w->cur_row, w->cur_col);
  return 1;
}

int win_box(Window* w, std::uint8_t attr, int style, int top, int bottom, int left, int right) {
  if (w == nullptr) return 0;
  struct Pieces {
    int tl, tr, bl, br, h, v;
  };
  static constexpr Pieces single{0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
  static constexpr Pieces dbl{0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
  const Pieces& p = style == BOX_DOUBLE ? dbl : single;
  win_set_attr(w, attr);
  // Horizontal pieces between the corners: left 0 and right 79 give 78.
  const int across = right - left - 1;
  win_move(w, top, left);
  win_putc(w, p.tl);
  for (int i = 0; i < across; ++i) win_putc(w, p.h);
  win_putc(w, p.tr);
  for (int r = top + 1; r < bottom; ++r) {
    win_move(w, r, left);
    win_putc(w, p.v);
  }
  if (right > 0 && right <= 80) {
    for (int r = top + 1; r < bottom; ++r) {
      win_move(w, r, right);
      win_putc(w, p.v);
    }
  }
  win_move(w, bottom, left);
  win_putc(w, p.bl);
  for (int i = 0; i < across; ++i) win_putc(w, p.h);
  win_putc(w, p.br);
  w->attr = 0;
  return 1;
}

void video_set_cursor_shape(int start_line, int end_line) {
  put_cursor_shape(start_line, end_line);
}

int screen_start() {
  if (screen_image != nullptr) return 0;  // already started
  ScreenBackend* backend = screen_backend();
  if (backend == nullptr) {
    std::fputs("The screen cannot be shown: this program was built without a display.\n", stderr);
    return 0;
  }
  default_attr = ATTR_NORMAL;
  default_bg_attr = ATTR_NORMAL;
  StartupDisplay found;
  if (!backend->start(found)) return 0;
  active_backend = backend;
  startup_mode = found.mode;
  video_mode = (found.mode >= 4 && found.mode <= 6) ? 3 : found.mode;
  mode_changed = video_mode != startup_mode;
  if (mode_changed) backend->set_mode(video_mode);
  screen_cols = (video_mode == 0 || video_mode == 1) ? 40 : 80;
  screen_rows = 25;

  // The mode is put back while the back end still runs, then the display is released. The 0
  // returned serves as screen_start's own failure status.
  auto fail = [&] {
    if (mode_changed) backend->set_mode(startup_mode);
    backend->stop();
    active_backend = nullptr;
    return 0;
  };
  // Zero sizes make a full-screen window from screen_rows and screen_cols, which therefore have to
  // be set first.
  screen_image = win_new(0, 0, 0, 0);
  if (screen_image == nullptr) return fail();
  std::memcpy(startup_screen.cells, found.cells.data(), sizeof startup_screen.cells);
  startup_screen.cursor_row = found.cursor_row;
  startup_screen.cursor_col = found.cursor_col;
  startup_screen.cursor_start = found.cursor_start;
  startup_screen.cursor_end = found.cursor_end;
  const auto size = static_cast<std::size_t>(screen_rows * screen_cols * 2);
  std::memcpy(screen_image->cells, startup_screen.cells, size);
  screen_backup = win_new(0, 0, 0, 0);
  if (screen_backup == nullptr) {
    win_delete(screen_image);
    // Left non-null, this would make the next screen_start think the screen is already up.
    screen_image = nullptr;
    return fail();
  }
  std::memcpy(screen_backup->cells, startup_screen.cells, size);
  if (found.page != 0) backend->select_page(0);
  return 1;
}

int screen_stop() {
  if (screen_image == nullptr || active_backend == nullptr) return 0;
  const auto size = static_cast<std::size_t>(screen_rows * screen_cols * 2);
  std::memcpy(screen_image->cells, startup_screen.cells, size);
  // The old picture has to go out while the image and the back end still exist. The cursor is
  // placed afterwards, because this call puts it at the image's own cursor.
  win_refresh(screen_image);
  active_backend->set_cursor_shape(startup_screen.cursor_start, startup_screen.cursor_end);
  active_backend->set_cursor(startup_screen.cursor_row, startup_screen.cursor_col);
  const int backup_deleted = win_delete(screen_backup);
  const int image_deleted = win_delete(screen_image);
  screen_backup = nullptr;
  screen_image = nullptr;
  active_backend->stop();
  active_backend = nullptr;
  return backup_deleted != 0 && image_deleted != 0 ? 1 : 0;
}

int ui_start() {
  key_map_reset_input();
  if (screen_start() == 0) return 0;
  // Created after screen_start, which resets the default attributes that new windows take.
  title_window = win_new(5, 81, 0, 0);
  keybar_window = win_new(3, 80, 22, 0);
  if (title_window == nullptr || keybar_window == nullptr) {
    win_delete(title_window);
    win_delete(keybar_window);
    title_window = keybar_window = nullptr;
    screen_stop();
    return 0;
  }
  return 1;
}

int ui_wait_visible() {
  ScreenBackend* backend = screen_active_backend();
  return backend == nullptr || backend->wait_visible() ? 1 : 0;
}

// The result is that of screen_stop, so it is 0 when no screen was running.
int ui_stop() {
  win_delete(title_window);
  win_delete(keybar_window);
  title_window = keybar_window = nullptr;
  return screen_stop();
}
