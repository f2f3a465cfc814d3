// Screen probe: draws every PC glyph and every attribute, and shows the key code of each key
// pressed, so a terminal can be checked by eye or by a test.
//   screen_probe           glyphs, attributes and key echo; b also beeps, q quits
//   screen_probe --bench   no echo: '1' changes one cell, 'm' shows a message box, q quits
//   --catch-interrupt      Ctrl+C only sets a flag (shown with the next key)
//   --abort                ends through abort() once the screen is drawn (restore on a crash)
//   --no-stop              q ends without ui_stop, as maint does (restore at exit)
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "screen/backend/terminal.h"
#include "screen/keyboard.h"
#include "screen/message_box.h"
#include "screen/window.h"

namespace {

// Draws two 16 by 16 tables into the shared screen_image window and then reads keys until q,
// either echoing each key's code (run_probe) or making a few fixed screen changes (run_bench).
// main reads all options before ui_start, so a bad argument ends the program while the terminal is
// still untouched. The loops change cells in the window first and call win_refresh once for the
// whole batch. The flag here is all the signal handler shares with them: volatile sig_atomic_t is
// a type a handler may write, and as nothing clears it, later key lines go on showing it.
volatile std::sig_atomic_t interrupted = 0;
void note_interrupt(int) { interrupted = 1; }

const char* key_name(int code) {
  static const struct {
    int code;
    const char* name;
  } names[] = {
      {KEY_LEFT, "LEFT"},        {KEY_FIELD_START, "FIELD_START"}, {KEY_RIGHT, "RIGHT"},
      {KEY_TEXT_END, "TEXT_END"}, {KEY_UP, "UP"},                   {KEY_DOWN, "DOWN"},
      {KEY_INSERT, "INSERT"},    {KEY_BACKSPACE, "BACKSPACE"},     {KEY_DELETE, "DELETE"},
      {KEY_CLEAR, "CLEAR"},      {KEY_HOME, "HOME"},               {KEY_END, "END"},
      {KEY_PGUP, "PGUP"},        {KEY_PGDN, "PGDN"},               {KEY_BACKTAB, "BACKTAB"},
      {KEY_F1, "F1"},            {KEY_F2, "F2"},                   {KEY_F3, "F3"},
      {KEY_F4, "F4"},            {KEY_F5, "F5"},                   {KEY_F6, "F6"},
      {KEY_F7, "F7"},            {KEY_F8, "F8"},                   {KEY_BACK, "BACK"},
      {KEY_CTRL_E, "CTRL_E"},    {KEY_FIELD_HELP, "FIELD_HELP"},   {KEY_TAB, "TAB"},
      {KEY_WINDOW_HELP, "WINDOW_HELP"}, {KEY_ENTER, "ENTER"},      {KEY_NONE, "none"},
  };
  // The table is searched before the range test below, so a code with its own row keeps that name
  // even if it is also a character.
  for (const auto& n : names)
    if (n.code == code) return n.name;
  // Printable ASCII runs from 20h to 7Eh: 'b' (62h) gives "char", while 7Fh, larger and negative
  // codes give "?".
  return code >= 0x20 && code < 0x7F ? "char" : "?";
}

void draw_tables(Window* w) {
  win_clear(w);
  win_puts_at(w, ATTR_BRIGHT_WHITE, 0, 0, "Screen probe: glyphs 00-FF (left), attributes 00-FF (right); q quits");
  static const char hex[] = "0123456789ABCDEF";
  // High digit hi goes to row 2 + hi, so both tables fill rows 2 to 17, under the digit header on
  // row 1 and above the box on row 19.
  for (int hi = 0; hi < 16; ++hi) {
    win_set_attr(w, ATTR_CYAN);
    win_move(w, 2 + hi, 0);
    win_putc(w, hex[hi]);
    win_putc(w, '_');
    w->attr = ATTR_NORMAL;
    // Glyphs stand in every second column, 3 to 33, so that line-drawing glyphs do not run into
    // each other. A5h, for example, lands on row 12, column 13.
    for (int lo = 0; lo < 16; ++lo) {
      // Cells are set directly: win_putc would treat 08h, 09h, 0Ah and 0Dh as controls.
      w->ch_at(2 + hi, 3 + 2 * lo) = static_cast<std::uint8_t>(hi * 16 + lo);
      w->attr_at(2 + hi, 3 + 2 * lo) = ATTR_NORMAL;
    }
    for (int lo = 0; lo < 16; ++lo) {
      // Each attribute shows its own number in itself, in two adjoining cells from column 40 on:
      // 4Eh is the text 4E on row 6, columns 68 and 69.
      const int a = hi * 16 + lo;
      w->ch_at(2 + hi, 40 + 2 * lo) = static_cast<std::uint8_t>(hex[hi]);
      w->ch_at(2 + hi, 41 + 2 * lo) = static_cast<std::uint8_t>(hex[lo]);
      w->attr_at(2 + hi, 40 + 2 * lo) = static_cast<std::uint8_t>(a);
      w->attr_at(2 + hi, 41 + 2 * lo) = static_cast<std::uint8_t>(a);
    }
  }
  win_set_attr(w, ATTR_CYAN);
  // A digit and a space repeat the two-column step of the glyphs, so each digit stands over its
  // column. The attribute cells need no header.
  win_move(w, 1, 3);
  for (int lo = 0; lo < 16; ++lo) {
    win_putc(w, hex[lo]);
    win_putc(w, ' ');
  }
  // The border leaves rows 20 to 22 for the prompt, the key line and the history; run_probe writes
  // to these same rows.
  win_box(w, ATTR_GREEN, BOX_DOUBLE, 19, 23, 0, 79);
  win_puts_at(w, ATTR_YELLOW, 20, 2, "Press keys; their codes show here.");
  win_puts_at(w, ATTR_CYAN, 24, 0, terminal_description().c_str());
}

int run_probe() {
  draw_tables(screen_image);
  win_refresh(screen_image);
  std::string history;
  for (int count = 1;; ++count) {
    // A first value of 0 announces a two-part key whose scan code follows. Both parts must be read
    // here, or the scan code would be taken for the next key.
    const int first = get_char();
    const int scan = first == 0 ? get_char() : 0;
    const int code = key_translate(first, scan);
    char pc[16];
    if (first == 0)
      std::snprintf(pc, sizeof pc, "0 %d", scan);
    else
      std::snprintf(pc, sizeof pc, "%d", first);
    win_move(screen_image, 21, 2);
    win_set_attr(screen_image, ATTR_BRIGHT_WHITE);
    win_printf(screen_image, "KEY %d: code=%d pc=%s name=%s%s", count, code, pc, key_name(code),
               interrupted ? " interrupted" : "");
    win_set_attr(screen_image, ATTR_NORMAL);
    // A shorter line would otherwise leave the tail of a longer one behind it.
    win_clear_eol(screen_image);
    // The newest code goes in front: 98 followed by 113 reads "113 98 ".
    history = std::to_string(code) + " " + history;
    // From column 2, 70 characters end at column 71, inside the right border at 79. The cut falls
    // on the oldest codes and may split one.
    if (history.size() > 70) history.resize(70);
    win_move(screen_image, 22, 2);
    win_printf(screen_image, "%s", history.c_str());
    win_clear_eol(screen_image);
    // Clearing to the end of the line also wipes the right border on rows 21 and 22, so the box is
    // drawn again before the refresh.
    win_box(screen_image, ATTR_GREEN, BOX_DOUBLE, 19, 23, 0, 79);
    win_move(screen_image, 21, 2);
    win_refresh(screen_image);
    // Both tests come after the refresh, so b and q are echoed like other keys before they take
    // effect.
    if (first == 'b') beep();
    if (first == 'q') return 0;
  }
}

int run_bench() {
  draw_tables(screen_image);
  win_refresh(screen_image);
  bool toggled = false;
  for (;;) {
    const int ch = get_char();
    if (ch == 'q') return 0;
    if (ch == '1') {
      toggled = !toggled;
      // Alternating between '#' and a blank makes each press a real change of this one cell.
      screen_image->ch_at(24, 40) = toggled ? '#' : ' ';
      win_refresh(screen_image);
    } else if (ch == 'm') {
      // No win_refresh follows, because it would paint the window over the box; 'r' does that on
      // request.
      message_box(ATTR_YELLOW, "Reading the radio's memory", MSG_STANDBY, "Block 12 of 64");
    } else if (ch == 'r') {
      win_refresh(screen_image);  // paints over the box again
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool bench = false, abort_after_start = false, stop = true;
  for (int i = 1; i < argc; ++i) {
    // Arguments are handled from left to right, so --help or --version after other valid options
    // still prints its text and ends before the screen starts.
    if (std::strcmp(argv[i], "--help") == 0) {
      std::printf("usage: screen_probe [--bench] [--catch-interrupt] [--abort] [--no-stop]\n"
                  "Draws every glyph and attribute and shows the key code of each key;\n"
                  "b also beeps, q quits.\n"
                  "--bench: no echo; '1' changes one cell, 'm' shows a message box, 'r' redraws.\n"
                  "--catch-interrupt: Ctrl+C sets a flag instead of ending the program.\n"
                  "--abort: end through abort() once drawn (checks the terminal is restored).\n"
                  "--no-stop: q ends the program without shutting the screen down.\n");
      return 0;
    }
    if (std::strcmp(argv[i], "--version") == 0) {
      std::printf("screen_probe %s\n", RVX_VERSION);
      return 0;
    }
    if (std::strcmp(argv[i], "--bench") == 0) {
      bench = true;
      continue;
    }
    if (std::strcmp(argv[i], "--catch-interrupt") == 0) {
      ui_set_interrupt_handler(note_interrupt);
      continue;
    }
    if (std::strcmp(argv[i], "--no-stop") == 0) {
      stop = false;
      continue;
    }
    if (std::strcmp(argv[i], "--abort") == 0) {
      abort_after_start = true;
      continue;
    }
    std::fprintf(stderr, "screen_probe: unknown argument %s (try --help)\n", argv[i]);
    return 2;
  }
  // Zero means the screen did not start, so there is nothing to draw on and ui_stop is not called.
  if (ui_start() == 0) return 1;
  if (abort_after_start) {
    draw_tables(screen_image);
    win_refresh(screen_image);
    // abort() runs neither exit handlers nor destructors, so this path shows whether the terminal
    // is restored without them. It takes precedence over --bench and --no-stop.
    std::abort();
  }
  const int status = bench ? run_bench() : run_probe();
  if (stop) ui_stop();
  return status;
}
