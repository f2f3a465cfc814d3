#include "screen/keyboard.h"

#include "screen/screen_backend.h"

const std::array<std::int8_t, KEYMAP_SIZE> KEY_MAP_DEFAULTS = {
    KEY_CLEAR, 0, KEY_CTRL_E, KEY_TAB, KEY_LEFT,           // 0-4
    KEY_FIELD_START, KEY_RIGHT, KEY_TEXT_END, KEY_UP, KEY_ENTER,  // 5-9
    KEY_DOWN, 0, KEY_INSERT, KEY_BACKSPACE, KEY_DELETE,    // 10-14
    0, KEY_CLEAR, KEY_HOME, KEY_END, 0,                    // 15-19
    KEY_PGUP, KEY_PGDN, 0, 0, KEY_BACKTAB,                 // 20-24
    0, 0, 0, 0, 0,                                         // 25-29
    KEY_F1, KEY_F2, KEY_F3, KEY_F4, KEY_F5,                // 30-34
    KEY_F6, KEY_F7, KEY_F8, KEY_FIELD_HELP, KEY_BACK,      // 35-39
    0, 0, 0, 0, 0, 0, 0, 0, KEY_WINDOW_HELP, 0,            // 40-49
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                          // 50-59
};

// The keyboard's translation table: one keyboard per process, changed only for a stretch of
// a screen through KeyMapChange.
std::array<std::int8_t, KEYMAP_SIZE> key_map = KEY_MAP_DEFAULTS;

namespace {

// The second half of an extended key read from the one keyboard, until get_char hands it out.
int pending_scan = -1;

}  // namespace

int get_char() {
  if (pending_scan >= 0) {
    const int scan = pending_scan;
    pending_scan = -1;
    return scan;
  }
  ScreenBackend* backend = screen_active_backend();
  if (backend == nullptr) return CH_ESC;  // no keyboard: behave as if the user backed out
  const int key = backend->read_key();
  // F1 (scan code 59) thus comes out as 0 on this call and 59 on the next, without a second
  // backend read.
  if (key & PC_EXTENDED) {
    pending_scan = key & 0xFF;
    return 0;
  }
  return key & 0xFF;
}

int key_map_entry(int ch) {
  switch (ch) {
    case CH_CTRL_BACKSPACE: return 0;
    case CH_CTRL_Z: return 1;
    case CH_CTRL_E: return 2;
    case CH_TAB: return 3;
    case SCAN_LEFT: return 4;
    case SCAN_CTRL_LEFT: return 5;
    case SCAN_RIGHT: return 6;
    case SCAN_CTRL_RIGHT: return 7;
    case SCAN_UP: return 8;
    case CH_ENTER: return 9;
    case SCAN_DOWN: return 10;
    case SCAN_INS: return 12;
    case CH_BACKSPACE: return 13;
    case SCAN_DEL: return 14;
    case CH_CTRL_X: return 16;
    case SCAN_HOME: return 17;
    case SCAN_END: return 18;
    case SCAN_CTRL_END: return 19;
    case SCAN_PGUP: return 20;
    case SCAN_PGDN: return 21;
    case '+': return KEYMAP_PLUS;
    case '-': return KEYMAP_MINUS;
    case CH_CTRL_O: return 24;  // also Shift+Tab's scan code 15
    // Reached by scan code 42 only, since key_translate returns a typed '*' (also 42) before the
    // lookup.
    case 42: return 25;
    case SCAN_CTRL_PRTSC: return 26;
    case CH_ESC: return KEYMAP_F10;
    default: break;
  }
  // Scan code 68 gives 30 + (68 - 59) = 39, the entry Esc also selects.
  if (ch >= SCAN_F1 && ch < SCAN_F1 + 10) return KEYMAP_F1 + (ch - SCAN_F1);
  if (ch >= SCAN_SHIFT_F1 && ch < SCAN_SHIFT_F1 + 10) return KEYMAP_SHIFT_F1 + (ch - SCAN_SHIFT_F1);
  if (ch >= SCAN_CTRL_F1 && ch < SCAN_CTRL_F1 + 10) return KEYMAP_CTRL_F1 + (ch - SCAN_CTRL_F1);
  return -1;
}

int key_read() {
  const int ch = get_char();
  if (ch >= 0x20 && ch < 0x7F && ch != '+' && ch != '-') return ch;
  return key_translate(ch, ch == 0 ? get_char() : 0);
}

int key_translate(int first, int scan) {
  // Tests first and not scan: F7's scan code 65 must reach the table instead of coming back as
  // 'A'.
  if (first >= 0x20 && first < 0x7F && first != '+' && first != '-') return first;
  const int ch = first == 0 ? scan : first;
  const int entry = key_map_entry(ch);
  if (entry < 0) return KEY_NONE;
  const int code = key_map[static_cast<std::size_t>(entry)];
  // A 0 here means "not remapped", so the character itself is returned; in other entries 0 stays
  // KEY_NONE.
  if ((entry == KEYMAP_PLUS || entry == KEYMAP_MINUS) && code == 0) return ch;
  return code;
}

void key_discard_typeahead() {
  // Without this, a leftover 59 from F1 would later be read as a typed ';'.
  pending_scan = -1;
  if (ScreenBackend* backend = screen_active_backend()) backend->discard_typeahead();
}

bool key_input_ended() {
  if (pending_scan >= 0) return false;
  ScreenBackend* backend = screen_active_backend();
  return backend == nullptr || backend->input_ended();
}

void beep() {
  if (ScreenBackend* backend = screen_active_backend()) backend->beep();
}

KeyMapChange& KeyMapChange::set(int entry, int code) {
  if (entry < 0 || entry >= KEYMAP_SIZE) return *this;
  const auto at = static_cast<std::size_t>(entry);
  // Only the first set of an entry records its old code, so setting it twice still restores the
  // original.
  if (!changed_[at]) {
    before_[at] = key_map[at];
    changed_[at] = true;
  }
  key_map[at] = static_cast<std::int8_t>(code);
  return *this;
}

KeyMapChange& KeyMapChange::function_key_defaults() {
  for (int entry = KEYMAP_F1; entry <= KEYMAP_F10; ++entry)
    set(entry, KEY_MAP_DEFAULTS[static_cast<std::size_t>(entry)]);
  return *this;
}

void KeyMapChange::restore() {
  for (std::size_t at = 0; at < before_.size(); ++at)
    if (changed_[at]) key_map[at] = before_[at];
  // Makes the destructor's later restore do nothing, which keeps codes written to key_map in
  // between.
  changed_.reset();
}

// A KeyMapChange still alive will write its remembered codes over these defaults when it ends.
void key_map_reset() {
  key_map = KEY_MAP_DEFAULTS;
  pending_scan = -1;
}

void key_map_reset_input() { pending_scan = -1; }
