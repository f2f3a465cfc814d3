// Drives the window layer with arbitrary operations and arguments on the headless screen:
// no write may leave a window's cells, whatever the coordinates, characters or formats.
// Every argument is taken from the input into a local before the call, so the input is
// read in the order written here whatever order the compiler evaluates arguments in.
#include <cstddef>
#include <cstdint>
#include <string>

#include "screen/backend/headless.h"
#include "screen/keyboard.h"
#include "screen/message_box.h"
#include "screen/window.h"

namespace {

// Reads past the end answer 0 instead of failing, so an operation cut short by the end of the
// input still gets all its arguments.
struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos = 0;
  bool empty() const { return pos >= size; }
  int byte() { return pos < size ? data[pos++] : 0; }
  // Uses two bytes: a signed value, then a scale of 1 if the second byte is odd, else 3. Bytes 100
  // and 0 give 300; the range is -384 to 381, well outside a 25 x 80 screen on each side.
  int coord() {
    const int value = static_cast<std::int8_t>(byte());
    const int scale = (byte() & 1) != 0 ? 1 : 3;
    return value * scale;
  }
  // At most 99 characters. Zero bytes use up the length but are left out, as they would end the C
  // string: 3, 65, 0, 66 gives "AB".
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
  options.startup_mode = size > 0 ? data[0] % 8 : 3;
  options.keep_snapshots = false;
  HeadlessScreen screen(options);
  if (!screen.started()) return 0;
  // Starts at 1 because byte 0 has already chosen the display mode; with no input at all it is
  // empty at once.
  Input in{data, size, 1};
  WindowPtr windows[4];
  while (!in.empty()) {
    const int op = in.byte() % 16;
    WindowPtr& w = windows[in.byte() % 4];
    // An empty slot sends the operation to screen_image itself, so the full-screen image is
    // written to directly as well.
    Window* target = w ? w.get() : screen_image;
    switch (op) {
      case 0: {
        const int rows = in.coord();
        const int cols = in.coord();
        const int row = in.coord();
        const int col = in.coord();
        // Frees the slot's former window; refused sizes give null and leave the slot empty.
        w.reset(win_new(rows, cols, row, col));
        break;
      }
      case 1: w.reset(); break;
      case 2: {
        const int row = in.coord();
        const int col = in.coord();
        win_move(target, row, col);
        break;
      }
      case 3: win_putc(target, in.byte()); break;
      case 4: win_puts(target, in.text().c_str()); break;
      case 5: {
        const std::string text = in.text();
        const int number = in.coord();
        // The input's text is an argument, not the format, so a '%' in it is printed and does not
        // ask for further arguments.
        win_printf(target, "%s%d", text.c_str(), number);
        break;
      }
      case 6:
      case 7: {
        const int row = in.coord();
        const int col = in.coord();
        const auto attr = static_cast<std::uint8_t>(in.byte());
        const std::string text = in.text();
        if (op == 6) win_print_at(target, attr, row, col, "%s", text.c_str());
        else win_puts_at(target, attr, row, col, text.c_str());
        break;
      }
      case 8: win_clear_eol(target); break;
      case 9: win_clear(target); break;
      case 10: {
        const auto attr = static_cast<std::uint8_t>(in.byte());
        const int style = in.byte();
        const int top = in.coord();
        const int bottom = in.coord();
        const int left = in.coord();
        const int right = in.coord();
        win_box(target, attr, style, top, bottom, left, right);
        break;
      }
      case 11: {
        // May pick the same slot as the source, which reaches win_overlay's case of a window
        // copied onto itself.
        const WindowPtr& other = windows[in.byte() % 4];
        win_overlay(target, other ? other.get() : screen_backup);
        break;
      }
      case 12: win_refresh(target); break;
      case 13: {
        const std::string first = in.text();
        const std::string second = in.text();
        // Queued before the box opens, so that a wait for a key has one to take.
        screen.push_char(in.byte());
        const auto attr = static_cast<std::uint16_t>(in.byte());
        // Gives -1 to 4.
        const int wait = in.byte() % 6 - 1;
        const bool two_lines = (in.byte() & 1) != 0;
        message_box(attr, first.c_str(), wait, two_lines ? second.c_str() : nullptr);
        break;
      }
      case 14: {
        // A caller may leave the cursor anywhere; writing must still stay inside.
        const int row = in.coord();
        const int col = in.coord();
        target->cur_row = static_cast<std::int16_t>(row);
        target->cur_col = static_cast<std::int16_t>(col);
        win_putc(target, in.byte());
        break;
      }
      // Operation 15: queues one plain or extended key, then reads through the keyboard layer.
      default: {
        const bool extended = (in.byte() & 1) != 0;
        const int key = in.byte();
        if (extended) screen.push_ext(key);
        else screen.push_char(key);
        key_read();
        break;
      }
    }
  }
  return 0;
}
