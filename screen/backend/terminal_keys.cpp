#include "screen/backend/terminal_keys.h"

#include <array>
#include <string_view>

#include "screen/cp437.h"
#include "screen/pc_keys.h"
#include "screen/screen_backend.h"

namespace {

constexpr std::uint8_t ESC = 0x1B;
constexpr std::uint8_t DEL = 0x7F;

constexpr int ext(int scan) { return PC_EXTENDED | scan; }

DecodedKey key(int pc, std::size_t length) { return {KeyStatus::key, pc, length}; }
DecodedKey ignored(std::size_t length) { return {KeyStatus::ignored, 0, length}; }
constexpr DecodedKey INCOMPLETE{KeyStatus::incomplete, 0, 0};

// Keys that a sequence names before its modifiers are applied.
enum class Base {
  none, up, down, left, right, home, end, pgup, pgdn, ins, del, begin, back_tab,
  f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12, f_other,
};

int fkey_index(Base b) { return static_cast<int>(b) - static_cast<int>(Base::f1); }
bool is_fkey(Base b) { return b >= Base::f1 && b <= Base::f_other; }

// xterm's modifier parameter: 1 + (Shift 1, Alt 2, Ctrl 4); rxvt's final characters say the same.
constexpr int MOD_NONE = 1, MOD_SHIFT = 2, MOD_ALT = 3, MOD_CTRL = 5;

// The PC key of a terminal key with modifiers, or -1 when the PC keyboard has no such key.
int pc_key(Base base, int modifier) {
  if (is_fkey(base)) {
    const int i = fkey_index(base);
    if (i >= 10) return -1;  // F11, F12 and beyond
    switch (modifier) {
      case MOD_NONE: return ext(SCAN_F1 + i);
      case MOD_SHIFT: return ext(SCAN_SHIFT_F1 + i);
      case MOD_CTRL: return ext(SCAN_CTRL_F1 + i);
      case MOD_ALT: return ext(SCAN_ALT_F1 + i);
      default: return -1;
    }
  }
  if (modifier == MOD_NONE) {
    switch (base) {
      case Base::up: return ext(SCAN_UP);
      case Base::down: return ext(SCAN_DOWN);
      case Base::left: return ext(SCAN_LEFT);
      case Base::right: return ext(SCAN_RIGHT);
      case Base::home: return ext(SCAN_HOME);
      case Base::end: return ext(SCAN_END);
      case Base::pgup: return ext(SCAN_PGUP);
      case Base::pgdn: return ext(SCAN_PGDN);
      case Base::ins: return ext(SCAN_INS);
      case Base::del: return ext(SCAN_DEL);
      case Base::back_tab: return ext(SCAN_SHIFT_TAB);
      default: return -1;
    }
  }
  if (modifier == MOD_CTRL) {
    switch (base) {
      case Base::left: return ext(SCAN_CTRL_LEFT);
      case Base::right: return ext(SCAN_CTRL_RIGHT);
      case Base::home: return ext(SCAN_CTRL_HOME);
      case Base::end: return ext(SCAN_CTRL_END);
      case Base::pgup: return ext(SCAN_CTRL_PGUP);
      case Base::pgdn: return ext(SCAN_CTRL_PGDN);
      default: return -1;
    }
  }
  return -1;
}

// The number in "CSI n ~".
Base tilde_key(int n) {
  switch (n) {
    case 1: case 7: return Base::home;  // 7: rxvt
    case 2: return Base::ins;
    case 3: return Base::del;
    case 4: case 8: return Base::end;
    case 5: return Base::pgup;
    case 6: return Base::pgdn;
    case 11: return Base::f1;
    case 12: return Base::f2;
    case 13: return Base::f3;
    case 14: return Base::f4;
    case 15: return Base::f5;
    case 17: return Base::f6;
    case 18: return Base::f7;
    case 19: return Base::f8;
    case 20: return Base::f9;
    case 21: return Base::f10;
    case 23: return Base::f11;
    case 24: return Base::f12;
    case 25: case 26: case 28: case 29: case 31: case 32: case 33: case 34: return Base::f_other;
    default: return Base::none;
  }
}

// The letter that ends "CSI A", "SS3 P" and the like.
Base letter_key(std::uint8_t final) {
  switch (final) {
    case 'A': return Base::up;
    case 'B': return Base::down;
    case 'C': return Base::right;
    case 'D': return Base::left;
    case 'H': return Base::home;
    case 'F': return Base::end;
    case 'E': case 'G': return Base::begin;  // keypad 5 without Num Lock
    case 'P': return Base::f1;
    case 'Q': return Base::f2;
    case 'R': return Base::f3;
    case 'S': return Base::f4;
    case 'Z': return Base::back_tab;
    default: return Base::none;
  }
}

// The character of a numeric keypad key in application mode ("SS3 p" is keypad 0), or -1.
int keypad_char(std::uint8_t final) {
  if (final >= 'p' && final <= 'y') return '0' + (final - 'p');
  switch (final) {
    case 'j': return '*';
    case 'k': return '+';
    case 'l': return ',';  // the VT keypad's comma
    case 'm': return '-';
    case 'n': return '.';
    case 'o': return '/';
    case 'M': return CH_ENTER;
    case 'X': return '=';
    case 'I': return CH_TAB;
    default: return -1;
  }
}

bool is_keypad_final(std::uint8_t final) { return keypad_char(final) >= 0; }

// The parts of a control sequence: parameter numbers, a private marker, the final byte.
struct Sequence {
  std::array<int, 4> params{};
  int count = 0;      // parameters given
  bool marker = false;  // '<', '=', '>' or '?' first: a report, not a key
  std::uint8_t final = 0;
  std::size_t length = 0;
};

int param(const Sequence& s, int i, int absent) {
  if (i < 0 || i >= s.count || i >= static_cast<int>(s.params.size())) return absent;
  const int v = s.params[static_cast<std::size_t>(i)];
  return v > 0 ? v : absent;
}

// More parameters than any key sends: not a key.
bool too_many(const Sequence& s) { return s.count > static_cast<int>(s.params.size()); }

// Reads parameters and the final byte from `start`; INCOMPLETE, ignored (malformed) or a
// key with status key and length filled (the caller interprets the Sequence).
DecodedKey scan_sequence(std::span<const std::uint8_t> in, std::size_t start, bool more,
                         Sequence& s) {
  std::size_t i = start;
  int current = -1;
  for (;; ++i) {
    if (i >= in.size()) return more ? INCOMPLETE : ignored(in.size());
    const std::uint8_t b = in[i];
    if (b >= '0' && b <= '9') {
      if (current < 0) current = 0;
      if (current < 100000) current = current * 10 + (b - '0');
    } else if (b == ';' || b == ':') {
      if (s.count < static_cast<int>(s.params.size())) s.params[static_cast<std::size_t>(s.count)] = current;
      ++s.count;
      current = -1;
    } else if (b >= 0x3C && b <= 0x3F) {
      s.marker = true;
    } else if (b == '$' || (b >= 0x40 && b <= 0x7E)) {
      // '$' ends rxvt's Shift sequences ("\E[2$"); as an intermediate byte it comes only in
      // replies to requests this program never sends.
      if (current >= 0 || s.count > 0) {
        if (s.count < static_cast<int>(s.params.size())) s.params[static_cast<std::size_t>(s.count)] = current;
        ++s.count;
      }
      s.final = b;
      s.length = i + 1;
      return key(0, i + 1);
    } else if (b >= 0x20 && b <= 0x2F) {
      // other intermediate bytes: keep reading to the final byte
    } else {
      return ignored(i);  // a control character cuts the sequence short
    }
  }
}

DecodedKey from_base(Base base, int modifier, std::size_t length) {
  const int pc = pc_key(base, modifier);
  return pc >= 0 ? key(pc, length) : ignored(length);
}

// A typed character with modifiers reported by the terminal ("CSI 27;m;c~", "CSI c;m u").
DecodedKey other_key(int code, int modifier, std::size_t length) {
  if (modifier != MOD_NONE && modifier != MOD_SHIFT) return ignored(length);
  if (code == CH_ENTER || code == CH_TAB || code == CH_ESC || code == CH_BACKSPACE) {
    if (modifier == MOD_SHIFT) return code == CH_TAB ? key(ext(SCAN_SHIFT_TAB), length) : ignored(length);
    return key(code, length);
  }
  if (code == DEL) return modifier == MOD_NONE ? key(CH_BACKSPACE, length) : ignored(length);
  const int pc = unicode_to_cp437(static_cast<char32_t>(code));
  return pc >= 0 ? key(pc, length) : ignored(length);
}

// "ESC [ ..." from offset 0 (or an Alt prefix's offset).
DecodedKey decode_csi(std::span<const std::uint8_t> in, std::size_t at, bool more) {
  const std::size_t body = at + 2;
  if (body < in.size() && in[body] == '[') {  // the Linux console's F1 to F5: "ESC [ [ A"
    if (body + 1 >= in.size()) return more ? INCOMPLETE : ignored(in.size());
    const std::uint8_t f = in[body + 1];
    const std::size_t length = body + 2;
    if (f >= 'A' && f <= 'E') return key(ext(SCAN_F1 + (f - 'A')), length);
    return ignored(length);
  }
  Sequence s;
  const DecodedKey scanned = scan_sequence(in, body, more, s);
  if (scanned.status != KeyStatus::key) return scanned;
  const std::size_t length = s.length;
  if (s.final == 'M' && s.count == 0 && !s.marker) {  // an old-style mouse report: 3 bytes follow
    if (length + 3 > in.size()) return more ? INCOMPLETE : ignored(in.size());
    return ignored(length + 3);
  }
  if (s.marker || too_many(s)) return ignored(length);
  switch (s.final) {
    case '~': case '^': case '$': case '@': {
      const int n = param(s, 0, 0);
      if (n == 27 && s.final == '~') return other_key(param(s, 2, 0), param(s, 1, MOD_NONE), length);
      int modifier = param(s, 1, MOD_NONE);
      if (s.final == '^') modifier = s.count > 1 ? -1 : MOD_CTRL;  // rxvt: Ctrl
      if (s.final == '$') modifier = s.count > 1 ? -1 : MOD_SHIFT;  // rxvt: Shift
      if (s.final == '@') modifier = -1;                            // rxvt: Ctrl+Shift
      return from_base(tilde_key(n), modifier, length);
    }
    case 'u':
      return other_key(param(s, 0, 0), param(s, 1, MOD_NONE), length);
    case 'a': case 'b': case 'c': case 'd':  // rxvt: Shift+arrows
      return ignored(length);
    default: break;
  }
  const Base base = letter_key(s.final);
  if (base == Base::none) return ignored(length);
  // "CSI 1;5D" (xterm) and the older "CSI 5D"; a plain key has no parameters.
  int modifier = MOD_NONE;
  if (s.count >= 2) modifier = param(s, 1, MOD_NONE);
  else if (s.count == 1) modifier = param(s, 0, MOD_NONE);
  if (base == Base::back_tab && modifier != MOD_NONE) return ignored(length);
  return from_base(base, modifier, length);
}

// "ESC O ...": cursor and function keys in application mode, and the numeric keypad.
DecodedKey decode_ss3(std::span<const std::uint8_t> in, std::size_t at, bool more) {
  Sequence s;
  const DecodedKey scanned = scan_sequence(in, at + 2, more, s);
  if (scanned.status != KeyStatus::key) return scanned;
  const std::size_t length = s.length;
  if (s.marker || too_many(s)) return ignored(length);
  // "SS3 5A" (old xterm), "SS3 1;2P": the modifier is the last parameter.
  const int modifier = s.count > 0 ? param(s, s.count - 1, MOD_NONE) : MOD_NONE;
  if (const int ch = keypad_char(s.final); ch >= 0) {
    if (modifier == MOD_NONE || (modifier == MOD_SHIFT && ch != CH_ENTER && ch != CH_TAB))
      return key(ch, length);
    return ignored(length);
  }
  if (s.final == 'a' || s.final == 'b') return ignored(length);  // rxvt: Ctrl+Up, Ctrl+Down
  if (s.final == 'c') return from_base(Base::right, MOD_CTRL, length);  // rxvt: Ctrl+Right
  if (s.final == 'd') return from_base(Base::left, MOD_CTRL, length);
  const Base base = letter_key(s.final);
  if (base == Base::none || base == Base::back_tab) return ignored(length);
  return from_base(base, modifier, length);
}

// Bytes in one UTF-8 character with this first byte, 0 when it cannot start one.
std::size_t utf8_length(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

// A character from 80h up at `at`: its code point, or an error (ignored, incomplete).
DecodedKey decode_text(std::span<const std::uint8_t> in, std::size_t at, bool utf8, bool more,
                       char32_t& code) {
  const std::uint8_t b = in[at];
  if (!utf8) {
    code = b;  // Latin-1
    return key(0, at + 1);
  }
  const std::size_t n = utf8_length(b);
  if (n == 0) return ignored(at + 1);
  char32_t u = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if (at + k >= in.size()) return more ? INCOMPLETE : ignored(in.size());
    const std::uint8_t c = in[at + k];
    if ((c & 0xC0) != 0x80) return ignored(at + k);
    u = (u << 6) | (c & 0x3F);
  }
  // Overlong and surrogate forms are not characters.
  if ((n == 3 && u < 0x800) || (n == 4 && (u < 0x10000 || u > 0x10FFFF)) || (u >= 0xD800 && u <= 0xDFFF))
    return ignored(at + n);
  code = u;
  return key(0, at + n);
}


// What the common grammar makes of the input, before the terminal description is asked.
DecodedKey decode_grammar(std::span<const std::uint8_t> in, const TerminalKeyCaps& caps, bool more) {
  const std::uint8_t b = in[0];
  if (b == 0) return key(ext(SCAN_NUL), 1);  // Ctrl+Space, Ctrl+@
  if (b == DEL) return key(CH_BACKSPACE, 1);  // most terminals send DEL for Backspace
  if (b < 0x80 && b != ESC) return key(b, 1);
  if (b >= 0x80) {
    char32_t code = 0;
    const DecodedKey d = decode_text(in, 0, caps.utf8, more, code);
    if (d.status != KeyStatus::key) return d;
    const int pc = unicode_to_cp437(code);
    return pc >= 0 ? key(pc, d.length) : ignored(d.length);
  }
  // Esc: alone, the start of a sequence, or the Alt key.
  if (in.size() == 1) return more ? INCOMPLETE : key(CH_ESC, 1);
  const std::uint8_t c = in[1];
  if (c == '[') return decode_csi(in, 0, more);
  if (c == 'O') {
    // Alt+Shift+O is Esc O too: a key only when nothing follows it.
    if (in.size() == 2 && !more) return key(ext(SCAN_ALT_Q + 8), 2);
    return decode_ss3(in, 0, more);
  }
  if (c == ESC) {
    // Alt with a key that sends a sequence (Alt+Up as "ESC ESC [ A"), or Alt+Esc.
    if (in.size() == 2) return more ? INCOMPLETE : ignored(2);
    if (in[2] == '[' || in[2] == 'O') {
      const auto inner = in.subspan(1);
      const DecodedKey d = inner[1] == '[' ? decode_csi(inner, 0, more) : decode_ss3(inner, 0, more);
      if (d.status == KeyStatus::incomplete) return d;
      return ignored(1 + d.length);
    }
    return ignored(2);
  }
  if (c >= 0x80) {  // Alt with a character the PC has no Alt code for
    char32_t code = 0;
    const DecodedKey d = decode_text(in, 1, caps.utf8, more, code);
    if (d.status == KeyStatus::incomplete) return d;
    return ignored(d.length);
  }
  if (const int scan = pc_alt_scan(c); scan >= 0) return key(ext(scan), 2);
  // Alt+Enter, Alt+Tab, Alt+Backspace, Alt+Space, Alt with a control or other character.
  return ignored(2);
}

}  // namespace

TerminalKeyCaps terminal_key_caps(const std::function<const char*(const char*)>& capability,
                                  bool utf8) {
  TerminalKeyCaps caps;
  caps.utf8 = utf8;
  auto add = [&caps](const char* text, int pc) {
    if (text == nullptr || text[0] != ESC || text[1] == '\0') return;
    const std::string s(text);
    // The numeric keypad in application mode gives its characters whatever a description
    // calls those sequences (vt100 names keypad keys as F5 to F10).
    if (s.size() == 3 && s[1] == 'O' && is_keypad_final(static_cast<std::uint8_t>(s[2]))) return;
    for (const auto& e : caps.keys)
      if (e.sequence == s) return;  // the first name of a sequence holds
    caps.keys.push_back({s, pc});
  };
  for (int i = 0; i < 10; ++i) add(capability(("kf" + std::to_string(i + 1)).c_str()), ext(SCAN_F1 + i));
  // Terminals that number Shift+F1 to Shift+F10 as F11 to F20 (the Linux console, vt220,
  // rxvt) describe kf13 as another "CSI n ~" key; xterm's kf13 is "CSI 1;2P", which the
  // grammar already reads as Shift+F1.
  const char* kf13 = capability("kf13");
  if (kf13 != nullptr && std::string_view(kf13).find(';') == std::string_view::npos &&
      std::string_view(kf13).starts_with("\033[") && std::string_view(kf13).ends_with("~")) {
    for (int i = 0; i < 10; ++i)
      add(capability(("kf" + std::to_string(i + 11)).c_str()), ext(SCAN_SHIFT_F1 + i));
  }
  add(capability("kcbt"), ext(SCAN_SHIFT_TAB));  // the Linux console: Esc Tab
  return caps;
}

DecodedKey decode_terminal_key(std::span<const std::uint8_t> input, const TerminalKeyCaps& caps,
                               bool more_may_follow) {
  if (input.empty()) return more_may_follow ? INCOMPLETE : ignored(0);
  const DecodedKey d = decode_grammar(input, caps, more_may_follow);
  if (d.status == KeyStatus::incomplete || input[0] != ESC) return d;
  const std::string_view seq(reinterpret_cast<const char*>(input.data()), d.length);
  for (const auto& e : caps.keys)
    if (e.sequence == seq) return key(e.pc_key, d.length);
  return d;
}

int pc_alt_scan(std::uint8_t c) {
  static constexpr std::string_view rows[] = {"qwertyuiop[]", "asdfghjkl;'`", "zxcvbnm,./",
                                              "1234567890-="};
  static constexpr int first[] = {SCAN_ALT_Q, SCAN_ALT_A, SCAN_ALT_Z, SCAN_ALT_1};
  if (c >= 'A' && c <= 'Z') c = static_cast<std::uint8_t>(c - 'A' + 'a');
  if (c == '\\') return SCAN_ALT_BACKSLASH;
  for (std::size_t r = 0; r < std::size(rows); ++r)
    if (const auto p = rows[r].find(static_cast<char>(c)); p != std::string_view::npos)
      return first[r] + static_cast<int>(p);
  return -1;
}
