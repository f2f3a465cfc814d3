// Drives the window layer with arbitrary operations and arguments on the headless screen:
// no write may leave a window's cells, whatever the coordinates, characters or formats.
#include <cstddef>
#include <cstdint>
#include <string>

#include "screen/backend/headless.h"
#include "screen/keyboard.h"
#include "screen/message_box.h"
#include "screen/window.h"

namespace {

// Turns the fuzz bytes into arguments. Once the bytes run out, byte() gives 0 instead of failing,
// so an operation cut short still runs with complete arguments.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  bool empty() const { return pos >= size; }
  int byte() { return pos < size ? data[pos++] : 0; }
  // Uses two bytes: a signed value and a flag that triples it, for a range of -384 to 381. That
  // reaches far past an 80 by 25 screen on both sides.
  int coord() { return static_cast<std::int8_t>(byte()) * ((byte() & 1) != 0 ? 1 : 3); }
  // Gives at most 99 characters. Zero bytes are consumed but dropped, because callers pass the
  // result on as a C string, which would end there.
  std::string text() {
    std::string s;
    for (int n = byte() % 100; n > 0 && !empty(); --n) {
      const int c = byte();
      if (c != 0) s += static_cast<char>(c);
    }
    return s;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HeadlessOptions options;
  // The first byte picks start-up mode 0 to 7, so Input starts reading at position 1. With no data
  // at all, position 1 is already past the end and the loop never runs.
  options.startup_mode = size > 0 ? data[0] % 8 : 3;
  options.keep_snapshots = false;
  HeadlessScreen screen(options);
  if (!screen.started()) return 0;
  Input in{data, size, 1};
  // Declared after screen, so the windows are destroyed before the screen they belong to.
  WindowPtr windows[4];
  while (!in.empty()) {
    const int op = in.byte() % 16;
    WindowPtr& w = windows[in.byte() % 4];
    // An empty slot falls back to the screen image, which gives the operation a target even before
    // the first window is made.
    Window* target = w ? w.get() : screen_image;
    switch (op) {
      case 0: {
        const int rows = in.coord(), cols = in.coord();
        // A refused size gives null and leaves the slot empty, so later operations on it go to
        // screen_image.
        w.reset(win_new(rows, cols, in.coord(), in.coord()));
        break;
      }
      case 1: w.reset(); break;
      case 2: win_move(target, in.coord(), in.coord()); break;
      case 3: win_putc(target, in.byte()); break;
      case 4: win_puts(target, in.text().c_str()); break;
      case 5: win_printf(target, "%s%d", in.text().c_str(), in.coord()); break;
      case 6: {
        const int row = in.coord(), col = in.coord();
        win_print_at(target, static_cast<std::uint8_t>(in.byte()), row, col, "%s", in.text().c_str());
        break;
      }
      case 7: {
        const int row = in.coord(), col = in.coord();
        win_puts_at(target, static_cast<std::uint8_t>(in.byte()), row, col, in.text().c_str());
        break;
      }
      case 8: win_clear_eol(target); break;
      case 9: win_clear(target); break;
      case 10: {
        const auto attr = static_cast<std::uint8_t>(in.byte());
        const int style = in.byte(), top = in.coord(), bottom = in.coord(), left = in.coord();
        win_box(target, attr, style, top, bottom, left, in.coord());
        break;
      }
      case 11: win_overlay(target, windows[in.byte() % 4] ? windows[in.byte() % 4].get() : screen_backup); break;
      case 12: win_refresh(target); break;
      case 13: {
        std::string first = in.text(), second = in.text();
        // The key is queued before the call, so it is already waiting if the box reads one.
        screen.push_char(in.byte());
        // The third argument runs from -1 to 4, and the second text is null about half the time.
        message_box(static_cast<std::uint16_t>(in.byte()), first.c_str(), in.byte() % 6 - 1,
                    (in.byte() & 1) != 0 ? second.c_str() : nullptr);
        break;
      }
      case 14: {
        // A caller may leave the cursor anywhere; writing must still stay inside.
        target->cur_row = static_cast<std::int16_t>(in.coord());
        target->cur_col = static_cast<std::int16_t>(in.coord());
        win_putc(target, in.byte());
        break;
      }
      default:
        if ((in.byte() & 1) != 0)
          screen.push_ext(in.byte());
        else
          screen.push_char(in.byte());
        key_read();
        break;
    }
  }
  return 0;
}
