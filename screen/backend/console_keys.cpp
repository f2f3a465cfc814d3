#include "screen/backend/console_keys.h"

#include "screen/backend/terminal_keys.h"
#include "screen/cp437.h"
#include "screen/pc_keys.h"
#include "screen/screen_backend.h"

namespace {

namespace vk = console_vk;
namespace st = console_state;

constexpr int ext_key(int scan) { return PC_EXTENDED | scan; }

enum class Mods { none, shift, ctrl, alt, other };

// Which one modifier is held. AltGr (the right Alt, which the console reports as Ctrl and
// Alt together) types the character it gives and is not Ctrl+Alt here.
Mods modifiers(const ConsoleKeyEvent& e) {
  const bool shift = (e.control_state & st::SHIFT) != 0;
  const bool ctrl = (e.control_state & (st::LEFT_CTRL | st::RIGHT_CTRL)) != 0;
  const bool alt = (e.control_state & (st::LEFT_ALT | st::RIGHT_ALT)) != 0;
  const int held = int{shift} + int{ctrl} + int{alt};
  if (held == 0) return Mods::none;
  if (held > 1) return Mods::other;
  return shift ? Mods::shift : ctrl ? Mods::ctrl : Mods::alt;
}

bool is_altgr(const ConsoleKeyEvent& e) {
  return (e.control_state & st::RIGHT_ALT) != 0 &&
         (e.control_state & (st::LEFT_CTRL | st::RIGHT_CTRL)) != 0 && e.character >= 0x20;
}

int function_key(int index, Mods m) {
  switch (m) {
    case Mods::none: return ext_key(SCAN_F1 + index);
    case Mods::shift: return ext_key(SCAN_SHIFT_F1 + index);
    case Mods::ctrl: return ext_key(SCAN_CTRL_F1 + index);
    case Mods::alt: return ext_key(SCAN_ALT_F1 + index);
    default: return -1;
  }
}

// The cursor block and the keypad without Num Lock. Shift with them is the key itself, as on
// the PC (and as the keypad's Shift turns Num Lock off for the key).
int cursor_key(std::uint16_t key, Mods m) {
  if (m == Mods::none || m == Mods::shift) {
    switch (key) {
      case vk::UP: return ext_key(SCAN_UP);
      case vk::DOWN: return ext_key(SCAN_DOWN);
      case vk::LEFT: return ext_key(SCAN_LEFT);
      case vk::RIGHT: return ext_key(SCAN_RIGHT);
      case vk::HOME: return ext_key(SCAN_HOME);
      case vk::END: return ext_key(SCAN_END);
      case vk::PRIOR: return ext_key(SCAN_PGUP);
      case vk::NEXT: return ext_key(SCAN_PGDN);
      case vk::INSERT: return ext_key(SCAN_INS);
      case vk::DELETE_KEY: return ext_key(SCAN_DEL);
      default: return -1;
    }
  }
  if (m == Mods::ctrl) {
    switch (key) {
      case vk::LEFT: return ext_key(SCAN_CTRL_LEFT);
      case vk::RIGHT: return ext_key(SCAN_CTRL_RIGHT);
      case vk::HOME: return ext_key(SCAN_CTRL_HOME);
      case vk::END: return ext_key(SCAN_CTRL_END);
      case vk::PRIOR: return ext_key(SCAN_CTRL_PGUP);
      case vk::NEXT: return ext_key(SCAN_CTRL_PGDN);
      default: return -1;
    }
  }
  return -1;
}

bool is_cursor_key(std::uint16_t key) {
  return (key >= vk::PRIOR && key <= vk::DOWN) || key == vk::INSERT || key == vk::DELETE_KEY;
}

}  // namespace

int console_key(const ConsoleKeyEvent& e) {
  if (!e.key_down) return -1;
  const std::uint16_t key = e.virtual_key;
  const Mods m = modifiers(e);
  if (key >= vk::F1 && key <= vk::F10) return function_key(key - vk::F1, m);
  if (key > vk::F10 && key <= vk::F12) return -1;
  // The keypad without Num Lock gives the cursor keys (with it, digits and their characters).
  if (is_cursor_key(key)) return cursor_key(key, m);
  switch (key) {
    case vk::TAB:
      if (m == Mods::none) return CH_TAB;
      return m == Mods::shift ? ext_key(SCAN_SHIFT_TAB) : -1;
    case vk::BACK:
      if (m == Mods::none || m == Mods::shift) return CH_BACKSPACE;
      return m == Mods::ctrl ? CH_CTRL_BACKSPACE : -1;
    case vk::RETURN:
      if (m == Mods::none || m == Mods::shift) return CH_ENTER;
      return m == Mods::ctrl ? CH_CTRL_ENTER : -1;
    case vk::ESCAPE:
      return m == Mods::none || m == Mods::shift ? CH_ESC : -1;
    case vk::SPACE:
      if (m == Mods::ctrl) return ext_key(SCAN_NUL);
      if (m == Mods::alt || m == Mods::other) return -1;
      return ' ';
    case vk::SHIFT: case vk::CONTROL: case vk::MENU:
      return -1;
    default:
      break;
  }
  const bool ctrl = (e.control_state & (st::LEFT_CTRL | st::RIGHT_CTRL)) != 0;
  const bool alt = (e.control_state & (st::LEFT_ALT | st::RIGHT_ALT)) != 0;
  if (ctrl && !alt && key == '2') return ext_key(SCAN_NUL);  // Ctrl+@
  if (m == Mods::alt) {
    // Alt with a letter, a digit or the punctuation of the letter rows. The console gives
    // letters and digits as their virtual keys, whatever the layout's Shift and Caps Lock.
    int c = e.character;
    if (key >= vk::KEY_A && key < vk::KEY_A + 26) c = 'a' + (key - vk::KEY_A);
    if (key >= vk::KEY_0 && key < vk::KEY_0 + 10) c = '0' + (key - vk::KEY_0);
    if (c <= 0 || c >= 0x80) return -1;
    const int scan = pc_alt_scan(static_cast<std::uint8_t>(c));
    return scan >= 0 ? ext_key(scan) : -1;
  }
  if (m == Mods::other && !is_altgr(e)) {
    // Shift+Ctrl with a letter is the letter's control character, as with Ctrl alone.
    return !alt && e.character > 0 && e.character < 0x20 ? e.character : -1;
  }
  if (e.character == 0) return -1;  // a key without a character (Windows key, Caps Lock)
  if (e.character < 0x80) return e.character;
  if (e.character >= 0xD800 && e.character <= 0xDFFF) return -1;  // half of a character
  return unicode_to_cp437(e.character);
}
