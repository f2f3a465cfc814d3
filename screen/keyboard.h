// Keyboard input: every key press becomes one key code through the writable table key_map.
// Printable characters stay as they are; editing, movement and function keys become small
// negative codes that forms, the field editor and the help viewer act on.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "screen/pc_keys.h"

inline constexpr int KEY_NONE = 0;
inline constexpr int KEY_LEFT = -95;
inline constexpr int KEY_FIELD_START = -94;
inline constexpr int KEY_RIGHT = -93;
inline constexpr int KEY_TEXT_END = -92;
inline constexpr int KEY_UP = -91;
inline constexpr int KEY_DOWN = -89;
inline constexpr int KEY_INSERT = -87;
inline constexpr int KEY_BACKSPACE = -86;
inline constexpr int KEY_DELETE = -85;
inline constexpr int KEY_CLEAR = -83;
inline constexpr int KEY_HOME = -82;
inline constexpr int KEY_END = -81;
inline constexpr int KEY_PGUP = -79;
inline constexpr int KEY_PGDN = -78;
inline constexpr int KEY_BACKTAB = -75;
inline constexpr int KEY_F1 = -70;
inline constexpr int KEY_F2 = -69;
inline constexpr int KEY_F3 = -68;
inline constexpr int KEY_F4 = -67;
inline constexpr int KEY_F5 = -66;
inline constexpr int KEY_F6 = -65;
inline constexpr int KEY_F7 = -64;
inline constexpr int KEY_F8 = -63;
inline constexpr int KEY_F9 = -62;
inline constexpr int KEY_F10 = -61;
inline constexpr int KEY_BACK = -40;
inline constexpr int KEY_CTRL_E = -38;
inline constexpr int KEY_FIELD_HELP = -37;
inline constexpr int KEY_TAB = -34;
inline constexpr int KEY_WINDOW_HELP = -30;
inline constexpr int KEY_ENTER = 30;

// Entries of key_map with a meaning of their own.
inline constexpr int KEYMAP_SIZE = 60;
inline constexpr int KEYMAP_PLUS = 22;
inline constexpr int KEYMAP_MINUS = 23;
inline constexpr int KEYMAP_F1 = 30;        // F1 to F10: 30 to 39 (Esc shares 39)
inline constexpr int KEYMAP_F2 = 31;
inline constexpr int KEYMAP_F3 = 32;
inline constexpr int KEYMAP_F5 = 34;
inline constexpr int KEYMAP_F10 = 39;
inline constexpr int KEYMAP_SHIFT_F1 = 40;  // Shift+F1 to Shift+F10: 40 to 49
inline constexpr int KEYMAP_CTRL_F1 = 50;   // Ctrl+F1 to Ctrl+F10: 50 to 59

extern std::array<std::int8_t, KEYMAP_SIZE> key_map;
// The table as the program starts with it.
extern const std::array<std::int8_t, KEYMAP_SIZE> KEY_MAP_DEFAULTS;

// Waits for a key; its character 0 to 255, an extended key as 0 and then its scan code.
int get_char();
// Waits for a key and returns its key code.
int key_read();
// The key code of what get_char delivered: first, and when first is 0 the scan code that
// followed it (key_read is get_char followed by this).
int key_translate(int first, int scan);
// The key_map entry that a character or scan code selects, or -1 when it has none.
int key_map_entry(int ch);
// Forgets every key typed before now and not yet read. Called once a question that can lead
// to a write is shown, so that only a key pressed while it can be seen answers it.
void key_discard_typeahead();
// True while no key can come any more (see ScreenBackend::input_ended; also without a
// screen): every read answers Esc.
bool key_input_ended();
// A short tone.
void beep();
// A change of key_map for one stretch of a screen (a window, a run of a form): every entry
// set through it gets back the code it had before when the change ends, on every way out,
// so that nested changes unwind in order and nothing is put back by a guessed literal.
class KeyMapChange {
 public:
  KeyMapChange() = default;
  KeyMapChange(const KeyMapChange&) = delete;
  KeyMapChange& operator=(const KeyMapChange&) = delete;
  ~KeyMapChange() { restore(); }

  // Entry `entry` (0 to KEYMAP_SIZE - 1) gives `code` until the change ends.
  KeyMapChange& set(int entry, int code);
  // F1 to F10 give their default codes until the change ends.
  KeyMapChange& function_key_defaults();
  // Ends the change early: the entries set through it get back what they had.
  void restore();

 private:
  std::array<std::int8_t, KEYMAP_SIZE> before_{};
  std::bitset<KEYMAP_SIZE> changed_;
};

// Puts key_map back to its defaults (a fresh start of the program).
void key_map_reset();
// Forgets a half-read extended key (the screen starts afresh).
void key_map_reset_input();
