#include "screen/backend/terminal.h"

#include <gtest/gtest.h>

#include "screen/pc_keys.h"

namespace {

constexpr int ext(int scan) { return PC_EXTENDED | scan; }

// Sequences that tmux does not send but other terminals do (the Linux console, rxvt, older
// xterms), and the Alt keys that share their scan codes with characters.
TEST(TerminalKeys, SequencesOfOtherTerminals) {
  const struct {
    const char* sequence;
    int key;
  } cases[] = {
      {"\033[[A", ext(SCAN_F1)},          {"\033[[E", ext(SCAN_F1 + 4)},
      {"\033[11~", ext(SCAN_F1)},         {"\033[21~", ext(SCAN_F1 + 9)},
      {"\033O2P", ext(SCAN_SHIFT_F1)},    {"\033[1;2S", ext(SCAN_SHIFT_F1 + 3)},
      {"\033[21;2~", ext(SCAN_SHIFT_F1 + 9)}, {"\033[20;5~", ext(SCAN_CTRL_F1 + 8)},
      {"\033[1;5D", ext(SCAN_CTRL_LEFT)}, {"\033[5C", ext(SCAN_CTRL_RIGHT)},
      {"\033Od", ext(SCAN_CTRL_LEFT)},    {"\033Oc", ext(SCAN_CTRL_RIGHT)},
      {"\033[1~", ext(SCAN_HOME)},        {"\033[7~", ext(SCAN_HOME)},
      {"\033[4~", ext(SCAN_END)},         {"\033[8^", ext(SCAN_CTRL_END)},
      {"\033OA", ext(SCAN_UP)},           {"\033[Z", ext(SCAN_SHIFT_TAB)},
      {"\033x", ext(45)},                 {"\033X", ext(45)},
      {"\033o", ext(24)},                 {"\033]", ext(27)},
      {"\033\\", ext(43)},                {"\0331", ext(120)},
      // Prefixes of the terminal's own sequences stay undefined.
      {"\033[", -1},                      {"\033O", -1},
      {"\033", -1},                       {"", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(terminal_key_for_sequence(c.sequence), c.key) << c.sequence + 1;
  EXPECT_EQ(terminal_key_for_sequence(nullptr), -1);
}

}  // namespace
