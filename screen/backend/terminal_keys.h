// Terminal input as PC keys: the bytes a terminal sends for a key press, decoded into the
// character or extended key (PC_EXTENDED | scan code) that the PC keyboard gives for it.
// Plain code without a terminal, so that every sequence can be checked by a table.
//
// A key that the PC keyboard does not have (Ctrl+Del, Alt+Down, F11, keypad 5 without Num
// Lock, Alt+Enter, a mouse report) is decoded and dropped whole, never read as another key
// or as an Esc followed by characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// Sequences that a terminal description names for its keys and that the common grammar
// would read otherwise (the Linux console's Shift+F1 is its F11, "\E[23~"; its Shift+Tab is
// Esc Tab). Checked before the grammar's meaning of a sequence.
struct TerminalKeyCaps {
  struct Entry {
    std::string sequence;
    int pc_key;
  };
  std::vector<Entry> keys;
  bool utf8 = true;  // bytes 80h and up are UTF-8; otherwise Latin-1
};

// The key table of a terminal description: `capability(name)` gives the string capability
// (kf1, kcbt, ...) or null when the description has none.
TerminalKeyCaps terminal_key_caps(const std::function<const char*(const char*)>& capability,
                                  bool utf8);

enum class KeyStatus {
  key,         // `key` is the PC key; `length` bytes were used
  ignored,     // `length` bytes were a key the PC does not have
  incomplete,  // the bytes so far begin a longer sequence: wait for more
};

struct DecodedKey {
  KeyStatus status;
  int key;             // PC character, or PC_EXTENDED | scan code (status key only)
  std::size_t length;  // bytes used; 0 only when incomplete
};

// Decodes the first key of `input` (which is not empty). With `more_may_follow` a sequence
// that has not ended yet is incomplete; without it (the terminal has been quiet for a while)
// a lone Esc is the Esc key and a sequence cut short is dropped.
DecodedKey decode_terminal_key(std::span<const std::uint8_t> input, const TerminalKeyCaps& caps,
                               bool more_may_follow);

// The scan code of Alt with the character `c` (0 to 127): letters in either case, digits
// and the punctuation of the PC's letter rows; -1 for a character without one. A terminal
// sends the Alt key as Esc and the key.
int pc_alt_scan(std::uint8_t c);
