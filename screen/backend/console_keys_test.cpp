/*
 * Table tests for console_key, which turns one console key event into a single PC key number. Each
 * row pairs an event with the number it must give: a plain character code, a scan code tagged as
 * extended, or -1 for no key. The first test holds the events that must give a key, the second
 * those that must be dropped. Rows are built through small helpers that fill in the event, and
 * each row stands alone, so their order does not matter.
 */
#include "screen/backend/console_keys.h"

#include <gtest/gtest.h>

#include "screen/pc_keys.h"
#include "screen/screen_backend.h"

namespace {

// The tag keeps an extended key apart from a plain character whose code equals the scan code.
constexpr int ext(int scan) { return PC_EXTENDED | scan; }
// Negative, so it cannot be mistaken for a character code, not even 0.
constexpr int NONE = -1;

namespace vk = console_vk;
namespace st = console_state;
constexpr std::uint32_t SHIFT = st::SHIFT;
// CTRL and ALT are the left-hand keys; right Ctrl has a row of its own, and right Alt occurs only
// within ALTGR.
constexpr std::uint32_t CTRL = st::LEFT_CTRL;
constexpr std::uint32_t ALT = st::LEFT_ALT;
// The Ctrl bit alone must therefore not turn the key into a control key: Q with '@' and these bits
// gives '@', while X with left Ctrl, left Alt and no character gives nothing.
constexpr std::uint32_t ALTGR = st::RIGHT_ALT | st::LEFT_CTRL;  // as the console reports it

struct Case {
  const char* name;
  ConsoleKeyEvent event;
  int expected;
};

// What the console reports for a key press: its virtual key, its character, the modifiers.
ConsoleKeyEvent press(std::uint16_t key, char16_t character, std::uint32_t state = 0) {
  // The leading true marks a press; rows for releases spell the event out with false.
  return {true, key, character, state};
}
ConsoleKeyEvent cursor(std::uint16_t key, std::uint32_t state = 0) {
  // ENHANCED is added to the caller's modifiers, not put in their place. The keypad 8 row leaves
  // it out and still expects SCAN_UP.
  return press(key, 0, state | st::ENHANCED);
}

// Function keys and Alt codes are counted from the first of their run: F10 is SCAN_F1 + 9, and '='
// is the twelfth key of the row starting at 1, hence SCAN_ALT_1 + 11. Letters run along the
// keyboard row, so X, next to Z, is SCAN_ALT_Z + 1. Accented characters are expected in code page
// 437, where e acute is 0x82.
TEST(ConsoleKey, EveryKeyOfThePcKeyboardWithItsModifiers) {
  const Case cases[] = {
      {"F1", press(vk::F1, 0), ext(SCAN_F1)},
      {"F10", press(vk::F10, 0), ext(SCAN_F1 + 9)},
      {"Shift+F1", press(vk::F1, 0, SHIFT), ext(SCAN_SHIFT_F1)},
      {"Shift+F10", press(vk::F10, 0, SHIFT), ext(SCAN_SHIFT_F1 + 9)},
      {"Ctrl+F5", press(vk::F1 + 4, 0, CTRL), ext(SCAN_CTRL_F1 + 4)},
      {"right Ctrl+F5", press(vk::F1 + 4, 0, st::RIGHT_CTRL), ext(SCAN_CTRL_F1 + 4)},
      {"Alt+F2", press(vk::F1 + 1, 0, ALT), ext(SCAN_ALT_F1 + 1)},
      {"F5 with Num Lock on", press(vk::F1 + 4, 0, st::NUM_LOCK), ext(SCAN_F1 + 4)},
      {"Up", cursor(vk::UP), ext(SCAN_UP)},
      {"Down", cursor(vk::DOWN), ext(SCAN_DOWN)},
      {"Left", cursor(vk::LEFT), ext(SCAN_LEFT)},
      {"Right", cursor(vk::RIGHT), ext(SCAN_RIGHT)},
      {"Home", cursor(vk::HOME), ext(SCAN_HOME)},
      {"End", cursor(vk::END), ext(SCAN_END)},
      {"PgUp", cursor(vk::PRIOR), ext(SCAN_PGUP)},
      {"PgDn", cursor(vk::NEXT), ext(SCAN_PGDN)},
      {"Ins", cursor(vk::INSERT), ext(SCAN_INS)},
      {"Del", cursor(vk::DELETE_KEY), ext(SCAN_DEL)},
      {"keypad 8 without Num Lock", press(vk::UP, 0), ext(SCAN_UP)},
      {"Shift+Up", cursor(vk::UP, SHIFT), ext(SCAN_UP)},
      {"Ctrl+Left", cursor(vk::LEFT, CTRL), ext(SCAN_CTRL_LEFT)},
      {"Ctrl+Right", cursor(vk::RIGHT, CTRL), ext(SCAN_CTRL_RIGHT)},
      {"Ctrl+Home", cursor(vk::HOME, CTRL), ext(SCAN_CTRL_HOME)},
      {"Ctrl+End", cursor(vk::END, CTRL), ext(SCAN_CTRL_END)},
      {"Ctrl+PgUp", cursor(vk::PRIOR, CTRL), ext(SCAN_CTRL_PGUP)},
      {"Ctrl+PgDn", cursor(vk::NEXT, CTRL), ext(SCAN_CTRL_PGDN)},
      {"Tab", press(vk::TAB, '\t'), CH_TAB},
      {"Shift+Tab", press(vk::TAB, '\t', SHIFT), ext(SCAN_SHIFT_TAB)},
      {"Backspace", press(vk::BACK, '\b'), CH_BACKSPACE},
      {"Ctrl+Backspace", press(vk::BACK, 0x7F, CTRL), CH_CTRL_BACKSPACE},
      {"Enter", press(vk::RETURN, '\r'), CH_ENTER},
      {"keypad Enter", press(vk::RETURN, '\r', st::ENHANCED), CH_ENTER},
      {"Ctrl+Enter", press(vk::RETURN, '\n', CTRL), CH_CTRL_ENTER},
      {"Esc", press(vk::ESCAPE, 0x1B), CH_ESC},
      {"Space", press(vk::SPACE, ' '), ' '},
      {"Ctrl+Space", press(vk::SPACE, ' ', CTRL), ext(SCAN_NUL)},
      {"Ctrl+@", press('2', 0, CTRL | SHIFT), ext(SCAN_NUL)},
      {"a", press(vk::KEY_A, 'a'), 'a'},
      {"Shift+A", press(vk::KEY_A, 'A', SHIFT), 'A'},
      {"Ctrl+C (input not processed)", press('C', 3, CTRL), CH_CTRL_C},
      {"Ctrl+X", press('X', 24, CTRL), CH_CTRL_X},
      {"Shift+Ctrl+X", press('X', 24, CTRL | SHIFT), CH_CTRL_X},
      {"Alt+X", press('X', 'x', ALT), ext(SCAN_ALT_Z + 1)},
      {"Alt+Shift+X", press('X', 'X', ALT), ext(SCAN_ALT_Z + 1)},
      {"Alt+Q", press('Q', 'q', ALT), ext(SCAN_ALT_Q)},
      {"Alt+1", press('1', '1', ALT), ext(SCAN_ALT_1)},
      {"Alt+=", press(0xBB, '=', ALT), ext(SCAN_ALT_1 + 11)},
      {"keypad 7 with Num Lock on", press(0x67, '7', st::NUM_LOCK), '7'},
      {"AltGr+Q on a German layout", press('Q', '@', ALTGR), '@'},
      {"e acute", press(0xDE, u'\u00e9'), 0x82},
      {"pound sign", press(0xDE, u'\u00a3'), 0x9C},
  };
  // EXPECT_EQ does not end the test, so one run reports every failing row, by name.
  for (const Case& c : cases) EXPECT_EQ(console_key(c.event), c.expected) << c.name;
}

// Many rows differ from an accepted one only by a modifier: Ctrl+Left gives a key but
// Ctrl+Shift+Left does not, and Shift+Up does but Ctrl+Up does not. A release must give nothing
// even when it carries a character, as the one of 'a' does.
TEST(ConsoleKey, KeysThePcDoesNotHaveAndReleasesAreDropped) {
  const Case cases[] = {
      {"release of F1", {false, vk::F1, 0, 0}, NONE},
      {"release of a", {false, vk::KEY_A, 'a', 0}, NONE},
      {"F11", press(vk::F10 + 1, 0), NONE},
      {"F12", press(vk::F12, 0), NONE},
      {"Shift+Ctrl+F1", press(vk::F1, 0, SHIFT | CTRL), NONE},
      {"Ctrl+Alt+F1", press(vk::F1, 0, CTRL | ALT), NONE},
      {"Ctrl+Up", cursor(vk::UP, CTRL), NONE},
      {"Ctrl+Del", cursor(vk::DELETE_KEY, CTRL), NONE},
      {"Alt+Down", cursor(vk::DOWN, ALT), NONE},
      {"Ctrl+Shift+Left", cursor(vk::LEFT, CTRL | SHIFT), NONE},
      {"Ctrl+Tab", press(vk::TAB, '\t', CTRL), NONE},
      {"Alt+Enter", press(vk::RETURN, '\r', ALT), NONE},
      {"Alt+Esc", press(vk::ESCAPE, 0x1B, ALT), NONE},
      {"Alt+Space", press(vk::SPACE, ' ', ALT), NONE},
      {"Shift alone", press(vk::SHIFT, 0, SHIFT), NONE},
      {"Ctrl alone", press(vk::CONTROL, 0, CTRL), NONE},
      {"Alt alone", press(vk::MENU, 0, ALT), NONE},
      {"Windows key", press(0x5B, 0), NONE},
      {"Alt with a letter the PC has no Alt code for", press(0xDE, u'\u00e9', ALT), NONE},
      {"Ctrl+Alt+X", press('X', 0, CTRL | ALT), NONE},
      {"a character outside the PC's set", press(0, u'\u20ac'), NONE},
      {"half of a surrogate pair", press(0, u'\xd83d'), NONE},
  };
  for (const Case& c : cases) EXPECT_EQ(console_key(c.event), c.expected) << c.name;
}

}  // namespace
