// The console screen of the Windows build, alone: starts the console back end, shows a
// framed window of PC cells, reads keys until Esc and, once the console is given back,
// prints each key as the programs get it (a character, or "ext" and its scan code). Its
// handlers are given to the window layer as a program's are, so that Ctrl+C and the
// console's close event can be seen to reach them.
//   console_probe RESULT_FILE   (standard output stays the console)
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "screen/pc_keys.h"
#include "screen/screen_backend.h"
#include "screen/window.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;
volatile std::sig_atomic_t terminated = 0;
void on_interrupt(int) { interrupted = 1; }
void on_termination(int) { terminated = 1; }

void put(std::array<std::uint8_t, 4000>& cells, int row, int col, std::uint8_t ch, std::uint8_t attr) {
  const auto i = static_cast<std::size_t>((row * 80 + col) * 2);
  cells[i] = ch;
  cells[i + 1] = attr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: console_probe RESULT_FILE\n", stderr);
    return 2;
  }
  ui_set_interrupt_handler(on_interrupt);
  ui_set_termination_handler(on_termination);
  ScreenBackend* console = screen_terminal_backend();
  StartupDisplay found;
  if (!console->start(found)) return 1;
  std::array<std::uint8_t, 4000> cells{};
  const std::uint8_t frame = 0x1F;  // bright white on blue
  for (int c = 1; c < 39; ++c) {
    put(cells, 2, c, 0xCD, frame);
    put(cells, 6, c, 0xCD, frame);
  }
  for (int r = 3; r < 6; ++r) {
    put(cells, r, 0, 0xBA, frame);
    put(cells, r, 39, 0xBA, frame);
    for (int c = 1; c < 39; ++c) put(cells, r, c, ' ', frame);
  }
  put(cells, 2, 0, 0xC9, frame);
  put(cells, 2, 39, 0xBB, frame);
  put(cells, 6, 0, 0xC8, frame);
  put(cells, 6, 39, 0xBC, frame);
  const char* text = "Console probe: keys, Esc ends";
  for (std::size_t i = 0; i < std::strlen(text); ++i)
    put(cells, 4, 2 + static_cast<int>(i), static_cast<std::uint8_t>(text[i]), frame);
  put(cells, 4, 33, 0x07, frame);  // the bar glyphs
  put(cells, 4, 34, 0x1E, frame);
  console->present(cells, 25, 80, 4, 36);
  int rows = 0, cols = 0;
  console->display_size(rows, cols);
  std::vector<int> keys;
  for (;;) {
    const int key = console->read_key();
    keys.push_back(key);
    if (key == CH_ESC || key == CH_CTRL_C || keys.size() > 64) break;
  }
  console->stop();
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) return 1;
  std::fprintf(out, "size: %dx%d\n", cols, rows);
  for (const int k : keys) {
    if (k & PC_EXTENDED) std::fprintf(out, "key: ext %d\n", k & 0xFF);
    else std::fprintf(out, "key: %d\n", k);
  }
  std::fprintf(out, "interrupted: %d\n", static_cast<int>(interrupted));
  return std::fclose(out) == 0 ? 0 : 1;
}
