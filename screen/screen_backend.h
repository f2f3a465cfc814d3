// The display and keyboard behind the window layer. The window layer only writes cells into
// screen_image; a back end shows them (a terminal through ncursesw, or an in-memory grid for
// tests) and supplies key presses in the PC's character and scan-code form.
#pragma once

#include <array>
#include <cstdint>
#include <span>

// A key as the PC keyboard delivers it: a character 0 to 255, or an extended key carried as
// PC_EXTENDED plus its scan code (get_char hands it out as 0 followed by the scan code).
inline constexpr int PC_EXTENDED = 0x100;

// What the display showed when the screen was started.
struct StartupDisplay {
  int mode = 3;          // display mode found (3: 80x25 colour text, 7: monochrome)
  int page = 0;          // active display page
  int cursor_row = 0;    // cursor position
  int cursor_col = 0;
  int cursor_start = 6;  // cursor shape: first and last scan line
  int cursor_end = 7;
  std::array<std::uint8_t, 4000> cells{};  // 25 x 80 character/attribute pairs
};

class ScreenBackend {
 public:
  virtual ~ScreenBackend() = default;
  // Takes over the display; fills what it found there. false when no display can be used
  // (the back end has then told the user why).
  virtual bool start(StartupDisplay& found) = 0;
  // Gives the display back as it was found.
  virtual void stop() = 0;
  virtual void set_mode(int mode) = 0;
  virtual void select_page(int page) = 0;
  // Shows rows x cols cells (character, attribute pairs, row-major) and puts the cursor at
  // screen row, column (positions outside the grid hide it).
  virtual void present(std::span<const std::uint8_t> cells, int rows, int cols,
                       int cursor_row, int cursor_col) = 0;
  virtual void set_cursor(int row, int col) = 0;
  // Cursor shape by scan lines; a first line with bit 5 set hides the cursor.
  virtual void set_cursor_shape(int start_line, int end_line) = 0;
  // Waits for a key: a character 0 to 255 or PC_EXTENDED | scan code.
  virtual int read_key() = 0;
  // Throws away every key typed so far and not yet read (type-ahead), so that the next
  // read_key waits for a key pressed from now on.
  virtual void discard_typeahead() = 0;
  // Waits until the whole screen can be seen (a terminal smaller than the screen shows a
  // message meanwhile); false when the wait was given up (Ctrl+C, the terminal gone).
  virtual bool wait_visible() { return true; }
  // True while no key can come any more (the program is stopping, the terminal has gone,
  // a test's script has run out): read_key then answers Esc at once, so nothing may wait
  // for a key that would mend what it refused.
  virtual bool input_ended() { return false; }
  // The size of the display as it is now, in rows and columns: a terminal's own, which may
  // be larger (or smaller) than the screen's 25 x 80.
  virtual void display_size(int& rows, int& cols) {
    rows = 25;
    cols = 80;
  }
  virtual void beep() = 0;
};

// Installs a back end for the next screen_start (tests install the headless one); null
// goes back to the terminal back end.
void screen_install_backend(ScreenBackend* backend);
// The back end in use: the installed one, else the terminal's when the program links it.
ScreenBackend* screen_backend();
// The back end of the running screen, null before screen_start and after screen_stop.
ScreenBackend* screen_active_backend();

// Defined by the terminal back end library (screen_terminal: ncursesw on Linux, the console
// on Windows); a program without it has no terminal. Only the window layer's reference is
// weak: a definition that saw a weak declaration would be weak itself, which a Windows
// executable does not bind as Linux does.
ScreenBackend* screen_terminal_backend();
