// A screen without a terminal: an in-memory 25-row grid, a scripted key queue and a count
// of beeps, so tests can drive whole screens and check what they show.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "screen/screen_backend.h"

struct HeadlessOptions {
  int startup_mode = 3;  // display mode found at start-up (7: monochrome)
  int startup_page = 0;
  // Shown on the display before the screen starts (rows of text in attribute 07h);
  // screen_stop puts it back.
  std::vector<std::string> startup_text;
  bool start_ui = true;  // ui_start in the constructor, ui_stop in the destructor
  bool keep_snapshots = true;  // snapshots() holds every refresh (off: a fuzz target's speed)
  // The terminal's size as the display reports it; a screen drawn at the terminal's size
  // (the fleet's) is shown and read back at that size.
  int terminal_rows = 25;
  int terminal_cols = 80;
};

class HeadlessDisplay;

// While it lives, the headless back end is installed and (unless told otherwise) the screen
// is started with ui_start; the destructor stops it with ui_stop and key_map is back to its
// defaults.
class HeadlessScreen {
 public:
  HeadlessScreen();
  explicit HeadlessScreen(const HeadlessOptions& options);
  ~HeadlessScreen();
  HeadlessScreen(const HeadlessScreen&) = delete;
  HeadlessScreen& operator=(const HeadlessScreen&) = delete;

  bool started() const { return started_; }
  // ui_stop now (the destructor then leaves it); its result.
  int stop();

  // Key queue. key_read on an empty queue returns Esc at once and counts an underrun; the
  // input then counts as ended (key_input_ended), as a stopping program's does.
  void push_keys(std::string_view chars);  // plain characters, in order
  // A key that gives this key code: the one that gives it by default, else a function key
  // that key_map gives it, else a spare Ctrl+F or Shift+F key that is given the code.
  void push_key(int code);
  void push_char(int ch);                  // one PC character 0 to 255
  void push_ext(int scan);                 // one extended key: 0 then its scan code
  // Keys typed ahead: queued as the others are, but a discard of type-ahead drops those at
  // the front of the queue (typed before it); a program that reads without discarding gets
  // them in order like any key.
  void type_ahead(std::string_view chars);
  void type_ahead_key(int code);
  std::size_t keys_pending() const;
  int key_underruns() const;
  int typeahead_discarded() const;  // keys dropped by the program's discards

  // The display as last refreshed, PC characters (00h shown as a blank).
  std::string text() const;  // the rows last shown (25 but for a screen at the terminal's size), '\n'-joined
  std::string row(int r) const;
  std::string cells(int r, int c, int n) const;  // n characters of row r from column c
  std::uint8_t ch(int row, int col) const;
  std::uint8_t attr(int row, int col) const;
  int cursor_row() const;
  int cursor_col() const;
  bool cursor_visible() const;
  int cursor_start_line() const;
  int cursor_end_line() const;
  int beeps() const;
  int refreshes() const;
  const std::vector<std::string>& snapshots() const;  // text() after every refresh
  int mode() const;        // the display mode the display is in now
  int page() const;        // the display page shown
  int mode_sets() const;   // how often the mode was set

 private:
  std::unique_ptr<HeadlessDisplay> display_;
  bool started_ = false;
};
